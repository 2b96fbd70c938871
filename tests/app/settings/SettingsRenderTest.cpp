// Pictures of the settings form for a person to look at, in English and
// Czech: the whole form, every data-driven row present, disclosures open.

#include "app/components/GroupedForm.h"
#include "app/components/MetricHelpViews.h"
#include "app/settings/views/SettingsView.h"
#include "DesktopLocale.h"
#include "SettingsFixtures.h"

namespace caldrix::settings {
namespace {

class SettingsRender : public ::testing::Test {
protected:
    ~SettingsRender() override { AppLocalization::shared().setLanguage(AppLanguage::english); }

    // Fans, a warning, ignored findings, actions and a message.
    void fill() {
        CaldrixStore &store = *harness.store;
        store.setSnapshot(
            fanSnapshot(FanAvailability::available, {Fan{0, 2400.9, 6000.0}, Fan{1, 1210, std::nullopt}}));
        store.setHistoryWarning(std::string("Couldn\u2019t save history.json: No space left on device"));
        store.setIgnored(std::map<std::string, Date>{{"cpu:app:editor", Date{1}}, {"duplicate:vite", Date{2}}});
        store.setActions(std::vector<HistoryRecord>{
            HistoryRecord::make(Date{789'316'200}, "Stopped vite", "caldrix-site \u00b7 port 5173"),
            HistoryRecord::make(Date{789'229'800}, "Quit Editor", "Editor")});
        store.setSettingsMessage(
            std::string("Folder access saved. Project metadata will be refreshed on the next sample."));
    }

    // The whole form at the window's width, not only what the window shows.
    void picture(const std::string &name) {
        SettingsView view(*harness.store);
        settle(view);
        view.ignoredFindings()->setExpanded(true);
        view.recentActions()->setExpanded(true);
        drain();
        // Out of the scroll area, which would keep it at the window's height.
        std::unique_ptr<QWidget> content(view.form()->takeWidget());
        int height = content->hasHeightForWidth() ? content->heightForWidth(SettingsView::formWidth)
                                                  : content->sizeHint().height();
        content->resize(SettingsView::formWidth, height);
        settle(*content);
        artwork::writePictures(*content, name, "settings");
    }

    Harness harness;
};

TEST_F(SettingsRender, TheWholeFormInEnglishAndCzech) {
    fill();
    picture("settings-en");
    CzechDesktop czech;
    picture("settings-cs");
}

} // namespace
} // namespace caldrix::settings
