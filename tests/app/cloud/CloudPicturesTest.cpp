// Pictures of the cloud views in their states, light and dark, for a person
// to look at: build/test-output/cloud/.

#include "app/cloud/views/BackupChoices.h"
#include "app/cloud/views/CloudBackupBanner.h"
#include "app/cloud/views/CloudBackupSetup.h"
#include "app/cloud/views/CloudSettings.h"
#include "app/cloud/views/FeedbackView.h"
#include "app/components/GroupedForm.h"
#include "app/components/SheetButton.h"
#include "app/text/AppLocalization.h"
#include "CloudAccountFixture.h"
#include "DesktopLocale.h"
#include "EventLoop.h"
#include "Pictures.h"
#include "platform/UserDefaults.h"
#include "RenderingApplication.h"
#include "WidgetEvents.h"

#include <optional>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace caldrix::testing {
namespace {

// Holds one store at a time and draws a view over it in each helper. The views are locals of the
// helpers or of a loop pass, so they are gone before a test puts another store in place.
class CloudPictures : public CloudAccountFixture {
protected:
    // The application has to exist before any widget is built. English is set here as well as in
    // the destructor, so a picture does not depend on the language an earlier test left behind.
    CloudPictures() {
        renderingApplication();
        AppLocalization::shared().setLanguage(AppLanguage::english);
    }
    ~CloudPictures() override { AppLocalization::shared().setLanguage(AppLanguage::english); }

    static void write(QWidget &widget, const std::string &name) { artwork::writePictures(widget, name, "cloud"); }

    // The fixture owns the client and the services carry only a raw pointer to it. The next call
    // replaces the client, so a view has to do its sending before then.
    FeedbackServices feedbackServices(const std::string &endpoint) {
        client = std::make_unique<ServiceClient>(endpoint, identities, true, service.authorityPath());
        FeedbackServices services;
        services.client = client.get();
        services.endpoint = endpoint;
        services.version = "1.4.0";
        services.build = "57";
        services.osVersion = "Debian GNU/Linux 12 (bookworm)";
        return services;
    }
    void account(const std::string &name, bool encrypted = true) {
        GroupedForm form;
        CloudSettingsServices services;
        services.endpoint = service.base() + "/";
        services.secretsEncrypted = encrypted;
        // A fixed moment, 6 January 2026 at 11:46:40 UTC, keeps texts that depend on the current
        // time the same in every run.
        services.now = [] { return Date::fromUnix(1767700000); };
        // The form owns the sections, which is why the result of new is not kept.
        new CloudSettings(*store, form, services);
        // The first layout is taller than needed and only sets the width. With the content laid
        // out at 500, its real height can be asked for and the form cut to it.
        form.resize(500, 1400);
        ::settle(form);
        // As tall as the sections: a form has no blank lower half in its picture.
        QWidget &content = *form.widget();
        // Wrapped text makes the height depend on the width; content without such a dependency
        // gives its size hint instead.
        form.resize(500, content.hasHeightForWidth() ? content.heightForWidth(500) : content.sizeHint().height());
        ::settle(form);
        write(form, name);
    }
    void sheet(const std::string &name) {
        CloudBackupSetup setup(*store, nullptr, service.base());
        ::settle(setup);
        // The sheet is not resized here, so this checks the width it takes by itself.
        EXPECT_EQ(setup.width(), CloudBackupSetup::sheetWidth);
        write(setup, name);
    }

    std::unique_ptr<caldrix::CloudStore> store;
};

TEST_F(CloudPictures, Feedback) {
    service.setRules({{"/api/feedback", listOf(nlohmann::json{{"status", 200}})}});
    for (bool czech : {false, true}) {
        // Lives for one pass of the loop, so the Czech desktop is in force while the view is built
        // and drawn and ends with the pass.
        std::optional<CzechDesktop> desktop;
        if (czech)
            desktop.emplace();
        FeedbackView empty(feedbackServices(service.base()));
        empty.resize(520, 580);
        ::settle(empty);
        write(empty, czech ? "feedback-empty-cs" : "feedback-empty");
    }

    // With no endpoint the sending fails without the service, so the error state can be drawn with
    // no answer to wait for.
    FeedbackView failed(feedbackServices(""));
    failed.titleField()->setText("Fans at idle");
    failed.detailEditor()->setPlainText("The fans spin up while nothing runs.");
    failed.emailField()->setText("me@example.org");
    failed.send();
    failed.resize(520, 580);
    ::settle(failed);
    write(failed, "feedback-error");

    FeedbackView thanked(feedbackServices(service.base()));
    thanked.titleField()->setText("Fans at idle");
    thanked.detailEditor()->setPlainText("The fans spin up while nothing runs.");
    thanked.send();
    // The answer arrives through the event loop. If it does not come, the test stops here instead
    // of drawing an unfinished form as the thanks.
    ASSERT_TRUE(waitUntil([&] { return thanked.sent(); }));
    thanked.resize(520, 580);
    ::settle(thanked);
    write(thanked, "feedback-thanked");
}

TEST_F(CloudPictures, Account) {
    nlohmann::json devices =
        nlohmann::json::array({{{"id", "a"}, {"name", "Workstation"}, {"platform", "linux"}, {"mode", "private"}},
                               {{"id", "b"},
                                {"name", "Old laptop"},
                                {"platform", "macos"},
                                {"mode", "off"},
                                {"archivedAt", "2026-01-02T00:00:00Z"}}});
    // The delayed pair answer keeps the sign-in under way while the busy picture is drawn. The
    // status answer is used later, by the sync that fetches the devices.
    service.setRules({{"/api/cloud/pair", listOf(nlohmann::json{{"status", 200}, {"delay", 8}})},
                      {"/api/cloud/status",
                       listOf(reply(200, {{"generation", "gen-1"}, {"mode", "private"}, {"devices", devices}}))}});
    store = open(std::nullopt);
    account("account-signed-out");
    store->signIn();
    account("account-busy");
    // The new store replaces the one still waiting for its pair answer. The namespace is spelled
    // out because the fixture's own account() hides the function that makes credentials.
    store = open(testing::account("off"));
    account("account-off");
    store = open(testing::account("community"));
    account("account-community");
    {
        CzechDesktop czech;
        account("account-community-cs");
    }
    store = open(testing::account("private"));
    // The devices come with the status answer, so the sync has to end before the picture is drawn.
    store->sync();
    ASSERT_TRUE(settle(*store));
    account("account-private-devices");
    account("account-file-backend", false);
}

TEST_F(CloudPictures, BannerAndSetupSheet) {
    service.setRules({{"/api/cloud/pair", listOf(nlohmann::json{{"status", 200}, {"delay", 8}})}});
    // The banner's settings go to a file in the test's own folder, not to those of the person
    // running the tests.
    UserDefaults defaults(QString::fromStdString(tree.path("Caldrix.conf").string()));
    // No mode stands for signed out, which makes the banner offer sign-in; with the mode "off" it
    // offers backup.
    for (std::optional<std::string> mode : {std::optional<std::string>(), std::optional<std::string>("off")}) {
        store = open(mode ? std::optional(testing::account(*mode)) : std::nullopt);
        CloudBannerServices services;
        services.defaults = &defaults;
        CloudBackupBanner banner(*store, true, services);
        banner.resize(760, banner.sizeHint().height());
        ::settle(banner);
        write(banner, mode ? "banner-backup" : "banner-sign-in");
    }
    store = open(std::nullopt);
    sheet("setup-signed-out");
    // The service holds back its pair answer, so the sheet below is drawn with the sign-in still
    // running.
    store->signIn();
    sheet("setup-busy");
    store = open(testing::account("off"));
    sheet("setup-signed-in");
}

} // namespace
} // namespace caldrix::testing
