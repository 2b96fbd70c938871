// Pictures of the settings form for a person to look at, in English and
// Czech: the whole form, every data-driven row present, disclosures open.

#include "app/components/GroupedForm.h"
#include "app/components/ImageExport.h"
#include "app/components/MetricHelpViews.h"
#include "app/settings/views/SettingsView.h"
#include "core/base/SystemText.h"
#include "DesktopLocale.h"
#include "PixelChecks.h"
#include "SettingsFixtures.h"

#include <cerrno>

namespace caldrix::settings {
namespace {

class SettingsRender : public ::testing::Test {
protected:
    ~SettingsRender() override { AppLocalization::shared().setLanguage(AppLanguage::english); }

    // Fans, a warning, ignored findings, actions and a message, worded as
    // the engine and the store word them.
    void fill() {
        CaldrixStore &store = *harness.store;
        store.setSnapshot(
            fanSnapshot(FanAvailability::available, {Fan{0, 2400.9, 6000.0}, Fan{1, 1210, std::nullopt}}));
        store.setHistoryWarning("History could not be saved. Live monitoring continues. " + errorText(ENOSPC));
        store.setIgnored(IgnoredFindings({{"cpu:app:editor", Date{1}}, {"duplicate:vite", Date{2}}}));
        store.setActions(
            ActionHistory({HistoryRecord::make(Date{789'316'200}, "vite stopped", "3 of 3 reviewed processes exited."),
                           HistoryRecord::make(Date{789'229'800}, "Quit Editor", "Confirmed exited.")}));
        store.setSettingsMessage(
            std::string("Folder access saved. Project metadata will be refreshed on the next sample."));
    }

    // The whole form at the window's width, not only what the window shows,
    // with each of shown somewhere on it.
    void picture(const std::string &name, const std::vector<QString> &shown) {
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
        for (const QString &part : shown)
            EXPECT_TRUE(showsPart(*content, part)) << part.toStdString();
        artwork::writePictures(*content, name, "settings");
    }

    Harness harness;
};

TEST_F(SettingsRender, TheWholeFormInEnglishAndCzech) {
    fill();
    picture("settings-en", {"History could not be saved. Live monitoring continues. No space left on device",
                            "vite stopped", "Quit Editor", "Confirmed exited."});
    CzechDesktop czech;
    fill(); // the system's description comes in the interface language
    picture("settings-cs", {"Historii se nepodařilo uložit. Sledování v\u00a0reálném čase pokračuje. Na zařízení není "
                            "volné místo",
                            "vite – zastaveno", "Ukončit Editor", "Ukončení potvrzeno.", "Ukončeno 3 z\u00a03"});
}

// The settings window's picture is opaque wherever it is drawn.
using OpaqueWindowPictures = SettingsRender;

TEST_F(OpaqueWindowPictures, TheSettingsWindowInBothSchemes) {
    fill();
    SettingsView view(*harness.store);
    view.resize(view.sizeHint());
    settle(view);
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Palette::setScheme(&view, scheme);
        drain();
        QImage image = ImageExport::image(view, 2);
        ASSERT_FALSE(image.isNull());
        std::optional<QPoint> seen = firstTranslucentPixel(image);
        EXPECT_FALSE(seen.has_value()) << (scheme == ColorScheme::dark ? "dark" : "light") << ": at "
                                       << seen.value_or(QPoint()).x() << "," << seen.value_or(QPoint()).y();
    }
}

} // namespace
} // namespace caldrix::settings
