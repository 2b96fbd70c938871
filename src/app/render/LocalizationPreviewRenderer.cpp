#include "app/render/LocalizationPreviewRenderer.h"

#include "app/flame/views/HallOfFlameView.h"
#include "app/lists/views/GroupListView.h"
#include "app/lists/views/ServersView.h"
#include "app/mascot/views/ShareCardView.h"
#include "app/menubar/views/MenuPanel.h"
#include "app/overview/views/OverviewView.h"
#include "app/render/MarketingAssets.h"
#include "app/render/RenderBackdrop.h"
#include "app/render/RenderOutputFolder.h"
#include "app/render/RenderRun.h"
#include "app/settings/views/OnboardingView.h"
#include "app/settings/views/SettingsView.h"
#include "app/stop/StopSelection.h"
#include "app/store/CaldrixStore.h"
#include "app/text/AppLocalization.h"
#include "app/updates/AppUpdater.h"
#include "core/base/SystemText.h"
#include "core/flame/CollectionExamples.h"

#include <cerrno>
#include <iostream>
#include <memory>
#include <QAction>
#include <QFile>
#include <QLayout>
#include <string>

namespace caldrix::LocalizationPreviewRenderer {

namespace {

constexpr QSize welcomeSize{510, 760};
constexpr QSize approvalSize{510, 860};
constexpr QSize settingsSize{SettingsView::formWidth, SettingsView::formHeight};
constexpr QSize menuSize{MenuPanel::panelWidth, 600};
constexpr QSize listSize{780, 600};
constexpr QSize overviewSize{820, 760};
constexpr QSize hallSize{820, 700};
constexpr QSize reportSize{660, 720};

// What the store holds after the autostart entry was refused, which the
// welcome sheet shows in its blocked state: approval is never pending for an
// autostart entry, so a refusal stands in for it, described as the system
// describes it in the interface language.
std::string refusedLogin() {
    return "Could not change launch at login: " + errorText(EACCES);
}

// One pass's screens: each a new view, written and gone before the next.
class Pass {
public:
    Pass(RenderRun &run, CaldrixStore &store, ColorScheme scheme, const Inspect &inspect)
        : m_run(run), m_store(store), m_scheme(scheme), m_inspect(inspect) {}

    void run() {
        write(new OnboardingView(m_store, m_store, nullptr, &m_updater), welcomeSize, "welcome", Fit::centred);
        m_store.setLoginError(refusedLogin());
        write(new OnboardingView(m_store, m_store, nullptr, &m_updater), approvalSize, "welcome-login-approval",
              Fit::centred);
        m_store.setLoginError(std::nullopt);
        SettingsServices services;
        services.updater = &m_updater;
        write(new SettingsView(m_store, services), settingsSize, "settings");
        writeMenu();
        for (Page page : {Page::sources, Page::apps, Page::projects}) {
            m_store.showPage(page);
            StopSelection selection;
            std::string_view title = rawValue(page);
            write(new GroupListView(m_store, selection), listSize,
                  QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
        }
        m_store.showPage(Page::servers);
        write(new ServersView(m_store), listSize, "servers");
        write(new OverviewView(m_store, true), overviewSize, "overview");
        write(new HallOfFlameView(m_store.collection(), HallTab::collection, CollectionExamples::archive()), hallSize,
              "hall");
        write(new ShareCardView(ShareCardSnapshot(m_store.snapshot.get(), m_store.roast.get(), false)), reportSize,
              "report", Fit::centred);
    }

private:
    // The application's commands as the panel finds them; a picture has
    // nobody to trigger them.
    void writeMenu() {
        QObject owner;
        MenuPanel::Commands commands{new QAction(&owner), new QAction(&owner), new QAction(&owner), new QAction(&owner),
                                     new QAction(&owner)};
        write(new MenuPanel(m_store, commands, true), menuSize, "menu", Fit::centred);
    }

    // Pages fill the image; sheets, the panel and the card keep their own
    // size in its middle.
    enum class Fit { filled, centred };

    // screen on the canvas over the whole image, in the pass's scheme.
    void write(QWidget *screen, QSize size, const QString &stem, Fit fit = Fit::filled) {
        QString name = stem + (m_scheme == ColorScheme::dark ? "-dark.png" : "-light.png");
        auto view = std::make_unique<RenderBackdrop>(screen, Palette::canvas, m_scheme);
        if (fit == Fit::centred)
            view->layout()->setAlignment(screen, Qt::AlignCenter);
        if (m_inspect)
            m_inspect(*screen, name);
        m_run.native(std::move(view), size, name.toStdString());
    }

    RenderRun &m_run;
    CaldrixStore &m_store;
    ColorScheme m_scheme;
    const Inspect &m_inspect;
    // Without an engine: the process's own would migrate a setting and
    // schedule checks.
    AppUpdater m_updater;
};

} // namespace

int render(const QString &argument, CaldrixStore &store, const Inspect &inspect) {
    RenderOutputFolder folder = renderOutputFolder(argument);
    RenderRun run(folder.path);
    // A folder not made fails the run even where its files land (an empty
    // argument names the working folder).
    if (!folder.created)
        run.countFailure();
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark})
        Pass(run, store, scheme, inspect).run();
    std::string language(name(AppLocalization::shared().language()));
    std::cout << "Rendered " << language << " fixtures to " << QFile::encodeName(folder.path).toStdString()
              << std::endl;
    return run.status();
}

int render(const QString &folder) {
    CaldrixStore store(MarketingAssets::sample());
    return render(folder, store);
}

} // namespace caldrix::LocalizationPreviewRenderer
