// A build without a release host or a web service offers nothing it cannot
// do: the welcome's daily check is off and disabled beside the reason the
// settings section gives, the backup banner stays away, and the
// usage-statistics switch is off and disabled with one line saying why,
// whatever an earlier build stored; no identity is written for it.

#include "../cloud/CountingStore.h"
#include "app/cloud/CloudStore.h"
#include "app/cloud/ServiceClient.h"
#include "app/cloud/views/CloudBackupBanner.h"
#include "app/components/CheckBox.h"
#include "app/components/PaletteLabel.h"
#include "app/components/Switch.h"
#include "app/settings/views/OnboardingView.h"
#include "app/settings/views/UsagePreference.h"
#include "app/updates/AppUpdater.h"
#include "app/updates/LinuxUpdateEngine.h"
#include "app/updates/views/UpdateSettings.h"
#include "core/base/DataFolder.h"
#include "core/cloud/InstallationIdentity.h"
#include "DesktopLocale.h"
#include "EventLoop.h"
#include "FixtureTree.h"
#include "platform/UserDefaults.h"
#include "SettingsFixtures.h"
#include "WidgetEvents.h"

#include <QVBoxLayout>

namespace caldrix::settings {
namespace {

// The secret store of the cloud tests, with its writes counted apart.
class WatchedSecrets : public CountingStore {
public:
    // Counts the call before passing it on, so an attempt is counted even if the store throws.
    // Entries that a test puts straight into items do not pass through here and leave the count
    // alone.
    void write(const std::string &service, const std::string &account, const std::string &bytes) override {
        ++writes;
        CountingStore::write(service, account, bytes);
    }
    int writes = 0;
};

// row on a canvas as wide as a settings section's content, laid out.
void framed(QWidget &canvas, QWidget &row) {
    // The margins take 16 on each side, leaving the row 440 - 32 = 408 wide. addWidget makes the
    // row a child of canvas, which then deletes it, so the row must be allocated with new. The
    // second settle lays the content out again after fitToContent has changed the size.
    canvas.setFixedWidth(440);
    auto *layout = new QVBoxLayout(&canvas);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(&row);
    settle(canvas);
    artwork::fitToContent(canvas);
    settle(canvas);
}

class NoHostNoPromise : public ::testing::Test {
protected:
    // This override and the interface language are static state shared by the whole process, so
    // the destructor resets both for the tests that follow.
    NoHostNoPromise() { AppData::overridePrivatePreview(false); }
    ~NoHostNoPromise() override {
        AppData::overridePrivatePreview(std::nullopt);
        AppLocalization::shared().setLanguage(AppLanguage::english);
    }

    // The build's own engine over settings of the test's, without a release host.
    std::unique_ptr<AppUpdater> hostlessUpdater() {
        AppUpdater::Environment environment;
        // The function keeps this and hands out a pointer to defaults, so the updater must not
        // outlive the fixture; the tests hold it in a local variable. The host is cleared
        // explicitly, so the result does not depend on what the build was configured with.
        environment.makeEngine = [this](UpdateEngineDelegate &delegate) -> std::unique_ptr<UpdateEngine> {
            LinuxUpdateEngine::Environment engine;
            engine.feed.releaseHost.clear();
            engine.defaults = &defaults;
            engine.version = "1.0";
            engine.build = "1";
            return std::make_unique<LinuxUpdateEngine>(std::move(engine), delegate);
        };
        environment.privatePreview = [] { return false; };
        return std::make_unique<AppUpdater>(std::move(environment));
    }

    // A client of endpoint over the watched store, as the application makes it.
    std::unique_ptr<ServiceClient> client(const std::string &endpoint) {
        // The store is the watched one, so a write the client makes through it shows in
        // secrets.writes.
        return std::make_unique<ServiceClient>(endpoint, secrets, false);
    }

    // What an earlier build with a service left: sharing on, not yet accepted.
    void storeSharingIdentity() {
        // Placed straight into items instead of being written through the store, so secrets.writes
        // stays at 0 and a later write can only come from the code under test.
        InstallationIdentity identity = InstallationIdentity::create();
        identity.telemetry = true;
        identity.consentPending = true;
        secrets.items[{ServiceClient::identityService(), ServiceClient::identityAccount}] = identity.encode();
    }

    Harness harness;
    // Has to stay above defaults, whose initialiser asks tree for the path of its file.
    FixtureTree tree;
    UserDefaults defaults{QString::fromStdString(tree.path("Caldrix.conf").string())};
    WatchedSecrets secrets;
};

// The welcome made before the updater starts, as at launch, and after it.
TEST_F(NoHostNoPromise, TheWelcomeOffersNoDailyCheckAndGivesTheSettingsReason) {
    std::unique_ptr<AppUpdater> updater = hostlessUpdater();
    // Made while the updater has not yet started, so this view must follow the failure reported
    // later; the one made after start() finds it already there.
    auto early = std::make_unique<OnboardingView>(*harness.store, *harness.store, nullptr, updater.get());
    settle(*early);
    updater->start();
    ASSERT_TRUE(updater->startFailed.get());
    auto late = std::make_unique<OnboardingView>(*harness.store, *harness.store, nullptr, updater.get());
    settle(*late);
    // Supplies the expected text: the welcome is compared with what this section shows, so the two
    // places cannot drift apart unnoticed.
    UpdateSettings section(*updater);
    settle(section);
    ASSERT_NE(section.automaticSwitch(), nullptr);
    EXPECT_FALSE(section.automaticSwitch()->isChecked());
    EXPECT_FALSE(section.automaticSwitch()->isEnabled());

    for (OnboardingView *view : {early.get(), late.get()}) {
        SCOPED_TRACE(view == early.get() ? "made before the start" : "made after it");
        ASSERT_NE(view->updateChoice(), nullptr);
        EXPECT_FALSE(view->updateChoice()->isChecked());
        EXPECT_FALSE(view->updateChoice()->isEnabled());
        EXPECT_TRUE(section.status()->text().contains("No release host is configured in this build."));
        EXPECT_TRUE(showsText(*view, section.status()->text())) << "the reason Settings gives";
        EXPECT_FALSE(showsText(*view, "Update checks only. No process data sent."));
        // Qt does not deliver mouse clicks to a disabled widget, so the box must stay as it was.
        clickAt(*view->updateChoice(), view->updateChoice()->rect().center());
        EXPECT_FALSE(view->updateChoice()->isChecked());
    }
    EXPECT_FALSE(defaults.contains(UpdateEngine::automaticChecksKey)) << "a click on the disabled box writes nothing";

    for (bool czech : {false, true}) {
        // Filled only in the second pass, so the first runs in English. Declared before the
        // widgets, it is destroyed after them, and the language does not change back while they
        // still exist.
        std::optional<CzechDesktop> desktop;
        if (czech)
            desktop.emplace();
        OnboardingView view(*harness.store, *harness.store, nullptr, updater.get());
        UpdateSettings shown(*updater);
        settle(shown);
        EXPECT_TRUE(showsText(view, shown.status()->text()));
        if (czech) {
            EXPECT_TRUE(shown.status()->text().contains("není nastavený server"))
                << shown.status()->text().toStdString();
        }
        // Wrapped text needs more height the narrower it is, so the height is asked of the layout
        // for the sheet's fixed width; the picture then shows the whole sheet.
        view.resize(OnboardingView::sheetWidth, view.layout()->totalHeightForWidth(OnboardingView::sheetWidth));
        settle(view);
        artwork::writePictures(view, czech ? "welcome-no-release-host-cs" : "welcome-no-release-host", "settings");
    }
}

TEST_F(NoHostNoPromise, TheBackupBannerShowsOnlyWithAService) {
    struct Case {
        const char *endpoint;
        bool shown;
    };
    // An address counts as a service only with both https and a host: the second case lacks the
    // first, the third lacks the second.
    const Case cases[] = {
        {"", false},
        {"http://service.example/", false},
        {"https://", false},
        {"https://service.example/", true},
    };
    UserDefaults bannerDefaults(QString::fromStdString(tree.path("banner.conf").string()));
    for (const Case &test : cases) {
        SCOPED_TRACE(test.endpoint);
        // cloud receives this client as a bare pointer. Being declared earlier, the client is
        // destroyed later and stays valid for as long as cloud exists.
        std::unique_ptr<ServiceClient> made = client(test.endpoint);
        CloudStore::Services services;
        services.client = made.get();
        services.secrets = &secrets;
        services.renderRun = false;
        services.dataFolder = tree.path("data").string();
        services.endpoint = test.endpoint;
        CloudStore cloud(services);
        ASSERT_FALSE(cloud.credentials.get()) << "signed out: the sign-in stage";
        CloudBannerServices bannerServices;
        bannerServices.defaults = &bannerDefaults;
        // A fixed moment keeps the banner's decision independent of the day the test runs.
        bannerServices.now = [] { return 1767700000.0; };
        QWidget window;
        // The window owns the banner and deletes it. As window is declared after cloud, the banner
        // is gone before the store it refers to.
        auto *banner = new CloudBackupBanner(cloud, false, bannerServices, &window);
        window.resize(700, 120);
        settle(window);
        EXPECT_EQ(banner->cardShown(), test.shown);
    }
    // Covers all four cases together: even with a service, showing the banner stores no secret.
    EXPECT_EQ(secrets.writes, 0);
}

TEST_F(NoHostNoPromise, TheUsageSwitchIsOffAndDisabledAndNoIdentityIsWritten) {
    for (bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "sharing stored by an earlier build" : "nothing stored");
        // The fixture's store is shared by both passes, so each one starts from an empty store.
        secrets.items.clear();
        if (stored)
            storeSharingIdentity();
        // A copy, not a reference: comparing contents at the end also catches a removed or altered
        // entry, which the count of writes would miss.
        auto before = secrets.items;
        // Created after the entry is in place, so the client meets a stored choice of sharing just
        // as it would after an upgrade.
        std::unique_ptr<ServiceClient> made = client("");
        QWidget canvas;
        auto *row = new UsagePreference(*made, UsagePreference::detailText);
        framed(canvas, *row);
        EXPECT_FALSE(row->toggle()->isChecked());
        EXPECT_FALSE(row->toggle()->isEnabled());
        EXPECT_TRUE(row->note()->isVisibleTo(row));
        EXPECT_EQ(row->note()->text(), "This build has no service to share usage statistics with.");

        // Three ways to turn sharing on or use it are tried: the switch, the client's own setter
        // and the start of usage reporting. drain() then lets queued work run, so a delayed write
        // would be seen too.
        clickAt(*row->toggle(), row->toggle()->rect().center());
        EXPECT_FALSE(made->setTelemetry(true)) << "nothing to deliver the choice to";
        made->startUsage();
        drain();
        EXPECT_FALSE(row->toggle()->isChecked());
        EXPECT_EQ(row->note()->text(), "This build has no service to share usage statistics with.");
        EXPECT_EQ(secrets.writes, 0);
        EXPECT_EQ(secrets.items, before);
        // Both passes must show the same switch and note, so one picture is enough.
        if (!stored)
            artwork::writePictures(canvas, "usage-no-service", "settings");
    }
    // The client and the row are made anew under Czech. The store still holds the sharing identity
    // from the second pass, so the note is shown here over a stored choice as well.
    CzechDesktop czech;
    std::unique_ptr<ServiceClient> made = client("");
    QWidget canvas;
    auto *row = new UsagePreference(*made, UsagePreference::detailText);
    framed(canvas, *row);
    EXPECT_EQ(row->note()->text(), "Tohle sestavení nemá službu, se kterou by šlo statistiky používání sdílet.");
    artwork::writePictures(canvas, "usage-no-service-cs", "settings");
}

} // namespace
} // namespace caldrix::settings
