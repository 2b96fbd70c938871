// The account settings over a cloud store against the fake web service: the
// rows of each account state, what the buttons start, and what they do not.

#include "app/cloud/views/BackupChoices.h"
#include "app/cloud/views/CloudSettings.h"
#include "app/components/Buttons.h"
#include "app/components/GroupedForm.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SheetButton.h"
#include "app/detail/views/DetailSections.h"
#include "app/flame/FlameCollectionStore.h"
#include "app/text/AppLocalization.h"
#include "CloudAccountFixture.h"
#include "core/battery/BatteryHistory.h"
#include "RenderingApplication.h"

#include <algorithm>

namespace caldrix::testing {
namespace {

// show() builds the whole chain for one account state: a store with the given credentials, a form,
// and the sections in it. Confirmation and feedback are replaced by callbacks that only record, so
// the tests open no dialog and give the answers themselves.
class CloudSettingsView : public CloudAccountFixture {
protected:
    CloudSettingsView() {
        renderingApplication();
        AppLocalization::shared().setLanguage(AppLanguage::english);
    }
    // The sections refer to the store, so the form that owns them goes first. show() keeps the
    // same order when it replaces both.
    ~CloudSettingsView() override { form.reset(); }

    // Handed to the store as a restore target. It is declared before the store and so is destroyed
    // after it.
    FlameCollectionStore collection{true, std::nullopt};

    // The sections over a store that loads stored (none: signed out).
    CloudSettings &show(const std::optional<CloudCredentials> &stored,
                        std::optional<std::string> endpoint = std::nullopt, bool encrypted = true) {
        // Deletes the sections of an earlier call while their store still exists. References that
        // call returned are invalid from here on.
        form.reset();
        store = open(stored, endpoint);
        // Where a restore would go; the service's answers here never reach it.
        store->setRestoreTargets([](BatteryArchive, std::function<void(std::exception_ptr)> done) { done(nullptr); },
                                 collection);
        form = std::make_unique<GroupedForm>();
        CloudSettingsServices services;
        // An endpoint that is given but empty stays empty and means there is no base URL; only a
        // missing one falls back to the fake service.
        services.endpoint = endpoint.value_or(service.base() + "/");
        services.secretsEncrypted = encrypted;
        // Keeps the answer callback instead of asking, so a test decides when the question is
        // answered and how.
        services.confirmRestore = [this](QWidget *, std::function<void(bool)> answered) {
            pendingAnswer = std::move(answered);
        };
        services.openFeedback = [this] { ++feedbackOpened; };
        services.now = [] { return Date::fromUnix(1767700000); };
        settings = new CloudSettings(*store, *form, services);
        form->resize(500, 900);
        form->show();
        return *settings;
    }
    // Asks whether the widget would be visible with the content shown, so a widget hidden by its
    // section counts as hidden whatever the window's own state. A null widget counts as not shown,
    // which covers rows that were not built.
    bool shown(QWidget *widget) const { return widget != nullptr && widget->isVisibleTo(form->content()); }
    // Counts requests by operation name, as in "pair" or "restore"; an operation that was not sent
    // gives 0.
    std::size_t count(const std::string &operation) const {
        std::vector<std::string> done = operations();
        return static_cast<std::size_t>(std::count(done.begin(), done.end(), operation));
    }

    std::unique_ptr<caldrix::CloudStore> store;
    std::unique_ptr<GroupedForm> form;
    CloudSettings *settings = nullptr; // Owned by form.
    std::function<void(bool)> pendingAnswer;
    int feedbackOpened = 0;
};

TEST_F(CloudSettingsView, EachModeShowsItsBlock) {
    struct Case {
        const char *name;
        std::optional<std::string> mode; // none: signed out
        bool choices;
        std::string backup;   // the "Backup" row's value, empty when hidden
        std::string switchTo; // the mode button's title
    };
    // Only "off" brings up the choices. A mode the view does not know, here "weird", shows the
    // same rows as "private", so the account is not presented as sharing statistics.
    const std::vector<Case> cases = {
        {"signedOut", std::nullopt, false, "", ""},
        {"off", "off", true, "", ""},
        {"community", "community", false, "Backup + shared statistics", "Use private backup"},
        {"private", "private", false, "Backup only", "Contribute to shared statistics"},
        {"unexpected", "weird", false, "Backup only", "Contribute to shared statistics"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        std::optional<CloudCredentials> stored;
        if (test.mode)
            stored = account(*test.mode);
        CloudSettings &view = show(stored);
        EXPECT_EQ(shown(view.signInButton()), !test.mode);
        if (!test.mode) {
            EXPECT_EQ(view.signInButton()->text(), "Sign in for cloud backup");
            EXPECT_TRUE(view.signInButton()->isEnabled());
        }
        EXPECT_EQ(shown(view.accountRow()), test.mode.has_value());
        if (test.mode) {
            EXPECT_EQ(view.accountRow()->value()->text(), "you@example.com");
        }
        EXPECT_EQ(shown(view.choices()), test.choices);
        // The backup row and the mode button appear together, so one empty text in the table
        // stands for both being hidden.
        EXPECT_EQ(shown(view.backupRow()), !test.backup.empty());
        EXPECT_EQ(shown(view.switchModeButton()), !test.backup.empty());
        if (!test.backup.empty()) {
            EXPECT_EQ(view.backupRow()->value()->text().toStdString(), test.backup);
            EXPECT_EQ(view.switchModeButton()->text().toStdString(), test.switchTo);
        }
        EXPECT_FALSE(shown(view.lastBackupRow())) << "no backup yet";
        EXPECT_TRUE(shown(view.sendFeedbackButton()));
        EXPECT_TRUE(shown(view.privacyLink()));
    }
}

TEST_F(CloudSettingsView, TheChoicesStandBetweenTheTwoTextsWhileBackupIsOff) {
    CloudSettings &view = show(account("off"));
    FormGroup *group = view.accountSection()->group();
    int choices = group->indexOf(view.choices());
    EXPECT_LT(group->indexOf(view.accountRow()), choices);
    EXPECT_GT(choices, 0);
    // The shared-statistics caption follows the block.
    std::vector<PaletteLabel *> labels;
    // Searches only the group's direct children, since the position asked for below is one among
    // the group's own rows.
    for (QWidget *child : group->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (auto *label = dynamic_cast<PaletteLabel *>(child); label && label->text().startsWith("Shared statistics"))
            labels.push_back(label);
    ASSERT_EQ(labels.size(), 1u);
    // Hidden rows keep their places in the group. With the choices at position 2, for example, the
    // three backup rows take 3 to 5 and the caption stands at 6.
    EXPECT_EQ(group->indexOf(labels[0]), choices + 4) << "after the three hidden backup rows";
}

TEST_F(CloudSettingsView, ASignInUnderWayWaitsForTheBrowser) {
    // The delay keeps the pair request unanswered, so the store stays busy while the button is
    // checked.
    service.setRules({{"/api/cloud/pair", listOf(nlohmann::json{{"status", 200}, {"delay", 5}})}});
    CloudSettings &view = show(std::nullopt);
    view.signInButton()->click();
    ASSERT_TRUE(store->busy.get());
    EXPECT_EQ(view.signInButton()->text(), "Finish sign-in in your browser");
    EXPECT_FALSE(view.signInButton()->isEnabled());
    // A click on a disabled button does nothing in Qt, so this one must not start a second
    // pairing.
    view.signInButton()->click();
    // The request goes out as the event loop runs, so it has to be driven before the request can
    // be counted.
    EXPECT_TRUE(drive([&] { return count("pair") == 1; }));
}

TEST_F(CloudSettingsView, WhileBusyOnlyFeedbackAndTheLinkReact) {
    // A slow status answer holds the sync open, and with it the busy state, for all the checks on
    // this view.
    service.setRules({{"/api/cloud/status", listOf(nlohmann::json{{"status", 200}, {"delay", 5}})}});
    CloudSettings &view = show(account("private"));
    view.syncButton()->click();
    ASSERT_TRUE(store->busy.get());
    for (QAbstractButton *button : std::initializer_list<QAbstractButton *>{
             view.switchModeButton(), view.turnOffButton(), view.syncButton(), view.devicesButton(),
             view.restoreButton(), view.signInAgainButton(), view.disconnectButton()})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    EXPECT_TRUE(view.sendFeedbackButton()->isEnabled());
    EXPECT_TRUE(view.privacyLink()->isEnabled());
    view.sendFeedbackButton()->click();
    EXPECT_EQ(feedbackOpened, 1);

    // The choices show only while backup is off, which takes a second account state. This call
    // deletes the sections behind the earlier view, so that reference must not be used below.
    CloudSettings &off = show(account("off"));
    store->sync();
    ASSERT_TRUE(store->busy.get());
    EXPECT_FALSE(off.choices()->isEnabled());
}

TEST_F(CloudSettingsView, DevicesShowTheirPlatformSymbolAndArchive) {
    // The two platform names differ only in capitals: "macos" gets the laptop symbol, while
    // "MacOS" is not matched and falls to "pc". The first name ends in a right-to-left override
    // character, to show that the view passes names on unchanged.
    nlohmann::json devices =
        nlohmann::json::array({{{"id", "a"}, {"name", "Studio \u202e"}, {"platform", "macos"}, {"mode", "private"}},
                               {{"id", "b"},
                                {"name", "Old"},
                                {"platform", "MacOS"},
                                {"mode", "off"},
                                {"archivedAt", "2026-01-02T00:00:00Z"}}});
    service.setRules({{"/api/cloud/status",
                       listOf(reply(200, {{"generation", "gen-1"}, {"mode", "private"}, {"devices", devices}}))}});
    CloudSettings &view = show(account("private"));
    // The rows are filled from the status answer, so they can be read only after the sync has
    // ended.
    store->sync();
    ASSERT_TRUE(settle(*store));
    ASSERT_EQ(view.deviceRows().size(), 2u);
    EXPECT_EQ(view.deviceRows()[0].symbol, "laptopcomputer");
    EXPECT_EQ(view.deviceRows()[0].name, QString::fromUtf8("Studio \u202e")) << "as received";
    EXPECT_EQ(view.deviceRows()[0].status, "Active");
    EXPECT_EQ(view.deviceRows()[1].symbol, "pc");
    // The archive date decides the status text; the device without one reads as active.
    EXPECT_EQ(view.deviceRows()[1].status, "Archived");
}

TEST_F(CloudSettingsView, WithoutABaseURLThereIsNoLinkAndDevicesOpensNothing) {
    // The empty string is passed on as the endpoint, unlike a missing value, which would bring in
    // the fake service's address.
    CloudSettings &view = show(account("private"), std::string());
    EXPECT_EQ(view.privacyLink(), nullptr);
    EXPECT_TRUE(view.devicesButton()->isEnabled());
    // The button stays enabled without a base URL, but there is no page to build, so the opener is
    // not called.
    view.devicesButton()->click();
    EXPECT_TRUE(opened.empty());
}

TEST_F(CloudSettingsView, DisconnectActsAtTheFirstClick) {
    service.setRules({{"/api/cloud/disconnect", listOf(reply(200))}});
    CloudSettings &view = show(account("private"));
    view.disconnectButton()->click();
    // The first click has already started the disconnect, without a question, so the second must
    // not send another request.
    view.disconnectButton()->click();
    ASSERT_TRUE(settle(*store));
    EXPECT_EQ(count("disconnect"), 1u);
    EXPECT_TRUE(shown(view.signInButton()));
    EXPECT_EQ(view.messageLine()->text().toStdString(), caldrix::CloudStore::disconnectedMessage);
}

TEST_F(CloudSettingsView, RestoreAsksFirstAndCancelSendsNothing) {
    service.setRules({{"/api/cloud/restore", listOf(reply(404, {{"error", "not_found"}, {"message", "none"}}))}});
    CloudSettings &view = show(account("private"));
    view.restoreButton()->click();
    EXPECT_TRUE(view.confirmingRestore());
    ASSERT_TRUE(pendingAnswer);
    // Taking the callback out empties the member before the answer is given, so one question gets
    // one answer and the next click has to supply a new callback.
    std::exchange(pendingAnswer, {})(false);
    EXPECT_FALSE(view.confirmingRestore());
    // Gives anything queued by the refused question a chance to run before the checks that nothing
    // was started.
    QCoreApplication::processEvents();
    EXPECT_FALSE(store->busy.get());
    EXPECT_EQ(count("restore"), 0u);

    view.restoreButton()->click();
    // Had the second click not asked again, the callback would be empty and this call would throw.
    std::exchange(pendingAnswer, {})(true);
    EXPECT_TRUE(store->busy.get());
    ASSERT_TRUE(settle(*store));
    // Only a lower bound: how many requests one restore makes is left open here.
    EXPECT_GE(count("restore"), 1u);
}

TEST_F(CloudSettingsView, TheSecretsNoteShowsOnlyWithTheFileBackend) {
    // Runs through all four combinations, because the note must depend on how secrets are kept and
    // not on whether an account is signed in.
    for (bool encrypted : {true, false}) {
        for (bool signedIn : {false, true}) {
            CloudSettings &view =
                show(signedIn ? std::optional(account("private")) : std::nullopt, std::nullopt, encrypted);
            EXPECT_EQ(shown(view.secretsNoteLabel()), !encrypted) << encrypted << signedIn;
        }
    }
}

} // namespace
} // namespace caldrix::testing
