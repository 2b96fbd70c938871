/*
 * Builds the table of sheet and dialog cases that the keyboard checks walk through. Each row's
 * opener sets up fakes and a parent window on its own stack, brings up one sheet, wraps it in an
 * OpenSheet whose state closure turns the live objects into a word, and calls the check. The
 * closures mostly refer to the opener's locals, so a check must finish with the OpenSheet before
 * it returns. Sheets that return at once are checked straight after opening, while alerts that
 * block in their own loop are checked from a timer queued beforehand. The words the closures
 * produce must match the expected states in the table at the end.
 */
#include "EverySheet.h"

#include "../mainwindow/WindowFixtures.h"
#include "app/cloud/CloudKeychain.h"
#include "app/cloud/CloudStore.h"
#include "app/cloud/views/CloudBackupSetup.h"
#include "app/cloud/views/CloudSettings.h"
#include "app/cloud/views/CloudWindows.h"
#include "app/cloud/views/FeedbackView.h"
#include "app/components/AlertSheet.h"
#include "app/components/GroupedForm.h"
#include "app/components/SheetButton.h"
#include "app/flame/views/BadgeDetail.h"
#include "app/flame/views/HallOfFlameView.h"
#include "app/flame/views/WeeklyRoastSheet.h"
#include "app/mainwindow/views/WindowSheets.h"
#include "app/settings/views/SettingsView.h"
#include "app/stop/views/BatchStopSheet.h"
#include "app/stop/views/QuitAlertSheet.h"
#include "app/stop/views/StopSheet.h"
#include "app/storage/DiskStorageStore.h"
#include "app/storage/views/StorageDetailSheet.h"
#include "app/storage/views/StorageReviewSheet.h"
#include "app/updates/views/UpdateDialog.h"
#include "core/flame/CollectionExamples.h"
#include "EventLoop.h"
#include "OffscreenApplication.h"

#include <gtest/gtest.h>
#include <QTimer>

namespace caldrix {

// The credentials go into m_secrets before the store is built over that same object, so a
// signed-in account is already in place at the store's first read. With signedIn false nothing is
// saved and the store starts from an empty keychain folder.
CloudAccount::CloudAccount(bool signedIn) {
    if (signedIn) {
        CloudCredentials credentials;
        credentials.token = "token";
        credentials.deviceID = "device-1";
        credentials.accountID = "account-1";
        credentials.email = "you@example.com";
        credentials.generation = "gen-1";
        credentials.mode = "private";
        CloudKeychain::save(m_secrets, credentials);
    }
    CloudStore::Services services;
    // The store gets a plain pointer to a member. It stays valid because m_secrets is declared
    // before m_store and is therefore destroyed after it.
    services.secrets = &m_secrets;
    services.dataFolder = m_folder.path("data").string();
    services.renderRun = false;
    services.endpoint = std::string();
    // The callback is dropped, so work the store schedules for later through this service never
    // runs and cannot fire in the middle of a check.
    services.after = [](double, std::function<void()>) {};
    m_store = std::make_unique<CloudStore>(std::move(services));
}

// Defined here because the header only forward-declares CloudStore, and the unique_ptr needs the
// complete type to delete it.
CloudAccount::~CloudAccount() = default;

namespace {

// The main window's sheets over a live store, or a preview store of
// preview, each shown as the window shows it; the window's own button
// holds the focus until a sheet opens.
class SheetsOverWindow {
public:
    // The order matters: the store's onboarding state is settled first, then the window gets its
    // button and its WindowSheets, and the first update comes last, once the window is visible and
    // has a focused control.
    explicit SheetsOverWindow(bool onboarded = true, std::optional<MonitorSnapshot> preview = std::nullopt)
        : m_harness(std::move(preview)) {
        // Set before the first update, because false is by itself the request for the welcome
        // sheet: openWelcomeSheet asks the store for nothing else.
        store().setHasOnboarded(onboarded);
        registerScenes(m_scenes);
        m_window.resize(900, 640);
        auto *behind = new SheetButton(SheetButton::Look::bordered, &m_window);
        behind->setText("Behind the sheet");
        m_sheets = new WindowSheets(store(), m_scenes, &m_window);
        m_window.show();
        // Focus is given before update(), so a sheet that opens at once has to take it away from a
        // real control behind it.
        behind->setFocus();
        m_sheets->update();
    }

    CaldrixStore &store() { return *m_harness.store; }
    ActionEngine &engine() { return *m_harness.engine; }
    fixtures::StoreHarness &harness() { return m_harness; }
    QDialog *shown() const { return m_sheets->shown(); }
    // The sheet the store asks for, once the window shows it.
    QDialog *sheet() {
        // The result of the wait is not checked here. If no sheet turns up, the returned pointer
        // can be null, which is why the openers assert it before use.
        waitUntil([&] { return shown() != nullptr && shown()->isVisible(); });
        return shown();
    }

private:
    // Declaration order is part of the design: m_window is destroyed before the scenes and the
    // harness, and takes with it the WindowSheets that was constructed from both.
    fixtures::StoreHarness m_harness;
    SceneRegistry m_scenes;
    QWidget m_window;
    WindowSheets *m_sheets; // Owned by the window.
};

// The state of a stop sheet: how many stops it started.
std::string stopState(bool shown, bool planned, std::size_t stops) {
    // A sheet that is gone while the store still holds its plan is "hidden", not "closed", so a
    // key that merely hides the window without clearing the plan fails the row.
    if (!shown)
        return planned ? "hidden" : "closed";
    // Counts the engine's executions: 0 gives "open", 1 gives "stopping", and 2 or more give
    // "stopped again", which exposes a key press that starts a second stop.
    return stops == 0 ? "open" : stops == 1 ? "stopping" : "stopped again";
}

// Sets a plan in the store and lets WindowSheets produce the sheet, instead of constructing a
// StopSheet directly, so the path from plan to sheet is part of what is checked.
void openStopSheet(const SheetCheck &check, bool running) {
    SheetsOverWindow main;
    main.store().setStopPlan(window::stopPlanOf("web"));
    // The cast gives null both when no sheet came and when a sheet of another kind came, so the
    // one assertion covers both.
    auto *sheet = dynamic_cast<StopSheet *>(main.sheet());
    ASSERT_NE(sheet, nullptr);
    // The stop is started before the check gets the sheet. The row then expects "stopping" after
    // Return and after Escape: the sheet still shown, with exactly one execution recorded.
    if (running)
        sheet->quitButton()->click();
    // The closure holds main by reference and reads the store and engine afresh on each call, so
    // it must not be called after this function returns.
    OpenSheet open{sheet, [&main] {
                       return stopState(main.shown() != nullptr, main.store().stopPlan.get().has_value(),
                                        main.engine().executions.size());
                   }};
    check(open);
}

// Works as openStopSheet does, but through the batch plan, which is a separate field of the store
// with its own sheet type. The state must therefore be read from batchStopPlan.
void openBatchStopSheet(const SheetCheck &check, bool running) {
    SheetsOverWindow main;
    main.store().setBatchStopPlan(window::batchPlanOf("web"));
    auto *sheet = dynamic_cast<BatchStopSheet *>(main.sheet());
    ASSERT_NE(sheet, nullptr);
    if (running)
        sheet->quitButton()->click();
    OpenSheet open{sheet, [&main] {
                       return stopState(main.shown() != nullptr, main.store().batchStopPlan.get().has_value(),
                                        main.engine().executions.size());
                   }};
    check(open);
}

// The store is built from a preview snapshot here, and presentRoast() is what asks for the sheet.
void openReportSheet(const SheetCheck &check) {
    SheetsOverWindow main(true, PreviewRenderer::snapshot(false));
    main.store().presentRoast();
    QDialog *sheet = main.sheet();
    ASSERT_NE(sheet, nullptr);
    OpenSheet open{sheet, [&main] {
                       if (main.shown() != nullptr)
                           return std::string("open");
                       // showRoast is the store's request for the sheet. If it is still set once
                       // the sheet is gone, the answer is "hidden", and the row that expects
                       // "closed" fails.
                       return std::string(main.store().showRoast.get() ? "hidden" : "closed");
                   }};
    check(open);
}

// loginFails: Start was pressed and launch at login could not be set up,
// which offers "Continue for now".
void openWelcomeSheet(const SheetCheck &check, bool loginFails = false) {
    // Not being onboarded is the whole request, so the sheet is due from the window's first
    // update.
    SheetsOverWindow main(false);
    QDialog *sheet = main.sheet();
    ASSERT_NE(sheet, nullptr);
    if (loginFails) {
        // The error must be in the fake login item before the click, since pressing Start is what
        // attempts the registration.
        main.harness().login->registerError = "permission denied";
        // findChild() returns the first SheetButton it meets in the sheet's object tree, so the
        // text is asserted before the click. If another button came first, the test would stop
        // here instead of pressing the wrong one.
        auto *start = sheet->findChild<SheetButton *>();
        ASSERT_NE(start, nullptr);
        ASSERT_EQ(start->text(), "Start using the app");
        start->click();
        // Pending events run before the sheet is looked at again, so a close that the click had
        // merely queued would be noticed by the next assertion.
        drain();
        ASSERT_NE(main.shown(), nullptr) << "the sheet stays while the login item fails";
    }
    OpenSheet open{sheet, [&main] {
                       if (main.shown() != nullptr)
                           return std::string("open");
                       // Tells a finished onboarding from a sheet that just went away: Return on
                       // the fresh sheet must give "onboarded", while "closed" would mean the
                       // window vanished without the store recording anything.
                       return std::string(main.store().hasOnboarded().get() ? "onboarded" : "closed");
                   }};
    check(open);
}

// The week's card or the "zen" badge, opened from the Hall of Flame page.
void openHallSheet(const SheetCheck &check, bool weekly) {
    fixtures::StoreHarness harness;
    HallOfFlameView page(harness.store->collection(), HallTab::collection, CollectionExamples::archive());
    page.resize(820, 660);
    page.show();
    // Asks the page for its current sheet on each call instead of keeping one pointer, so the
    // state stays right if the page drops the sheet when it closes.
    auto shownSheet = [&page, weekly]() -> QWidget * {
        // The cast gives both branches of the conditional a common type, as the two accessors
        // return different ones.
        return weekly ? static_cast<QWidget *>(page.weeklySheet()) : page.detail();
    };
    if (weekly)
        page.setSharedWeek(page.week());
    else
        page.setSelectedBadge(std::string("zen"));
    // There is no wait before this, so the page's setters are expected to have created the sheet
    // by the time they return.
    ASSERT_NE(shownSheet(), nullptr);
    OpenSheet open{shownSheet(), [&] {
                       QWidget *sheet = shownSheet();
                       return std::string(sheet != nullptr && sheet->isVisible() ? "open" : "closed");
                   }};
    check(open);
}

// A project with two cleanup candidates, shown over the storage page's
// window as the page shows it; cleaning: the store reports a cleanup running.
void openStorageSheet(const SheetCheck &check, bool review, bool cleaning = false) {
    fixtures::StoreHarness harness;
    DiskStorageStore &disk = harness.store->diskStorage();
    FixtureTree home;
    std::string path = home.path("work/web").string();
    // Decimal megabytes, so 2100 * MB is 2,100,000,000 bytes.
    constexpr std::uint64_t MB = 1000ULL * 1000;
    // The project's two cleanup candidates both lie below its path: 2100 MB of dependencies and
    // 630 MB of caches. Only the dependencies also appear in the project's own bucket list.
    StorageProject project(path, "Added folder", "web", "main", false, {{StorageBucket::dependencies, 2100 * MB}},
                           {{path + "/node_modules", path, StorageBucket::dependencies, 2100 * MB, DiskIdentity{}},
                            {path + "/.turbo", path, StorageBucket::caches, 630 * MB, DiskIdentity{}}},
                           false, "No uncommitted files found", std::nullopt);
    QWidget page;
    page.resize(800, 900);
    page.show();
    // The store is told about the project as well as the sheet, because the state closure later
    // reads the store's review or selected field to see whether closing the sheet cleared it.
    if (review)
        disk.startReview(project);
    else
        disk.select(project);
    // Staged after the project is chosen and before the sheet is constructed, so the sheet comes
    // up with the cleanup already running. The row for it expects both keys to leave the sheet
    // "open".
    disk.stage([&](auto &fields) { fields.cleaning = cleaning; });
    // Turns null if closing deletes the sheet, so the state closure can still be called afterwards
    // and then answers from the store alone.
    QPointer<QDialog> sheet;
    if (review)
        sheet = new StorageReviewSheet(*harness.store, harness.store->diskStorage(), project, {}, &page);
    else
        sheet = new StorageDetailSheet(harness.store->diskStorage(), project, {}, &page);
    sheet->show();
    OpenSheet open{sheet.data(), [&] {
                       if (sheet != nullptr && sheet->isVisible())
                           return std::string("open");
                       // Picks the field that belongs to the sheet under test. A project still
                       // held there after the sheet is gone reads as "hidden" and fails a row that
                       // expects "closed".
                       return std::string((review ? disk.review : disk.selected).get() ? "hidden" : "closed");
                   }};
    check(open);
}

// Given to both the backup setup and the cloud settings as their service address.
constexpr const char *serviceBase = "https://service.example/";

void openBackupSetup(const SheetCheck &check, bool signedIn) {
    InterfaceDefaults interface;
    CloudAccount cloud(signedIn);
    QWidget window;
    window.resize(900, 640);
    window.show();
    // As the backup banner opens it.
    QPointer<CloudBackupSetup> sheet = new CloudBackupSetup(cloud.store(), &window, serviceBase);
    // Closing deletes the sheet, which is why it is made with new and watched through a QPointer.
    // Deletion comes some time after the close, so the state closure has to treat both a null
    // pointer and an invisible sheet as "closed".
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // open() makes the sheet modal to its window and returns at once, unlike exec(), so the check
    // can follow directly.
    sheet->open();
    OpenSheet open{sheet.data(),
                   [&] { return std::string(sheet != nullptr && sheet->isVisible() ? "open" : "closed"); }};
    check(open);
}

// The first shown alert, once one shows.
AlertSheet *shownAlert() {
    // Each poll looks through all top-level widgets, where a dialog is found even if it has a
    // parent. The inner loop runs to its end, so with several visible alerts the last one listed
    // is taken. The result is null when none appears.
    AlertSheet *found = nullptr;
    waitUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *sheet = dynamic_cast<AlertSheet *>(widget); sheet != nullptr && sheet->isVisible())
                found = sheet;
        return found != nullptr;
    });
    return found;
}

// How an alert was answered: "open" until then, then "chose" and the
// button's text, or nothing.
class AlertAnswer {
public:
    // Listens for the dialog's finished signal. The connection belongs to the sheet but writes
    // through this object, so the answer must stay where it was built, uncopied, for as long as
    // the sheet may still finish.
    explicit AlertAnswer(AlertSheet &sheet) {
        QObject::connect(&sheet, &QDialog::finished, &sheet, [this, &sheet] {
            // chosen() is an index into buttons(), or empty when the alert ended without a button.
            // Return on Cancel thus reads "chose Cancel", while Escape reads "chose nothing"
            // although both leave the alert closed.
            m_answer = sheet.chosen()
                           ? sheet.buttons().at(static_cast<std::size_t>(*sheet.chosen()))->text().toStdString()
                           : std::string("nothing");
        });
    }
    std::string state() const { return m_answer ? "chose " + *m_answer : "open"; }

private:
    // Empty until the dialog finishes, which is what state() reports as "open".
    std::optional<std::string> m_answer;
};

// An alert that runs its own loop until answered (AlertSheet::ask): the
// check runs in that loop, and an alert it leaves open is dismissed.
void checkLoopingAlert(const SheetCheck &check, const std::function<void()> &ask) {
    // Context object of the timer below. If ask() returns without running a loop, destroying guard
    // on the way out cancels the timer, so the lambda cannot run later with references to dead
    // locals.
    QObject guard;
    bool checked = false;
    // Queued before ask() because ask() blocks until the alert is answered; the timer then fires
    // inside the alert's own loop.
    QTimer::singleShot(0, &guard, [&] {
        QPointer<AlertSheet> sheet = shownAlert();
        // A failed assertion leaves just this lambda, not the outer function. checked then stays
        // false and the last expectation reports it too.
        ASSERT_NE(sheet, nullptr);
        AlertAnswer answer(*sheet);
        OpenSheet open{sheet.data(), [&answer] { return answer.state(); }};
        check(open);
        checked = true;
        // Without this, ask() would keep waiting after a check that left the alert open. It also
        // has to happen while answer is alive, since finishing the dialog writes into it.
        if (sheet != nullptr && sheet->isVisible())
            sheet->close();
    });
    // Returns once the alert is answered or closed, with the whole check having run in the
    // meantime.
    ask();
    EXPECT_TRUE(checked) << "no alert";
}

// The restore button's click returns while its alert is still up, so the alert can be looked up
// and checked directly, without the timer that checkLoopingAlert needs.
void openRestoreConfirmation(const SheetCheck &check) {
    InterfaceDefaults interface;
    CloudAccount cloud(true);
    // The settings window's form with the account section.
    GroupedForm form;
    CloudSettingsServices services;
    services.endpoint = serviceBase;
    services.secretsEncrypted = true;
    services.openFeedback = [] {};
    auto *settings = new CloudSettings(cloud.store(), form, services);
    form.resize(SettingsView::formWidth, SettingsView::formHeight);
    form.show();
    // click() works on a hidden button as well, so visibility is asserted separately. It relies on
    // the account being signed in above.
    ASSERT_TRUE(settings->restoreButton()->isVisible());
    settings->restoreButton()->click();
    AlertSheet *sheet = shownAlert();
    ASSERT_NE(sheet, nullptr);
    AlertAnswer answer(*sheet);
    // The settings' own flag comes first: as long as confirmingRestore() holds, the state is
    // "open" even if the alert has finished. A row passes only when the alert is answered and the
    // settings have noticed.
    OpenSheet open{sheet, [&] { return settings->confirmingRestore() ? std::string("open") : answer.state(); }};
    check(open);
}

// One of the settings' own confirmations (Reset Hall of Flame, Clear local
// history), over the settings form.
void openSettingsConfirmation(const SheetCheck &check, void (SettingsView::*confirm)()) {
    // The confirmation is passed as a pointer to a member function, so one opener serves each of
    // them. Calling it blocks until the alert is answered, hence the detour through
    // checkLoopingAlert.
    fixtures::StoreHarness harness;
    CloudAccount cloud(false);
    SettingsServices services;
    // The view is handed a pointer to the cloud store, so cloud is declared before view and
    // outlives it.
    services.cloud = &cloud.store();
    SettingsView view(*harness.store, services);
    view.show();
    checkLoopingAlert(check, [&] { (view.*confirm)(); });
}

// The store's quit alert for an application, as the shell shows it.
void openQuitAlert(const SheetCheck &check) {
    InterfaceDefaults interface;
    QWidget window;
    window.resize(900, 640);
    window.show();
    // The button texts given here are the words AlertAnswer reports, so the row's "chose Cancel"
    // depends on this list.
    QuitAlert alert{"Quit Editor?",
                    "Quit lets the app finish work or ask you to save. Force Quit closes it immediately; unsaved "
                    "changes may be lost.",
                    false,
                    {"Cancel", "Quit", "Force Quit"}};
    checkLoopingAlert(check, [&] { showQuitAlert(alert, &window); });
}

enum class UpdateStep { checking, upToDate, release, download, ready, failure };

// A check the person asked for, shown at step; the session's end dismisses
// the window as the engine does.
void openUpdateWindow(const SheetCheck &check, UpdateStep step) {
    InterfaceDefaults interface;
    UpdateDialog dialog;
    int ended = 0;
    int installs = 0;
    // Counts the session's end and takes the window down in one step. Anything that closes the
    // dialog without calling this leaves ended at 0, and the state then reads "hidden" instead of
    // "ended".
    auto end = [&] {
        ++ended;
        dialog.dismiss();
    };
    UpdateItem item{"2.3", "230"};
    // Each step starts from the checking state, which also hands over end. The up-to-date,
    // download and failure steps get no callback of their own, so their "ended" must come through
    // this one.
    dialog.showChecking(end);
    switch (step) {
    case UpdateStep::checking:
        break;
    case UpdateStep::upToDate:
        dialog.showUpToDate("2.2", "220");
        break;
    case UpdateStep::release:
        // The install callback just counts and leaves the dialog alone, so the row can tell
        // Install from the other way out, which runs end.
        dialog.showRelease({item, {"Quieter fans."}, true, [&] { ++installs; }, end});
        break;
    case UpdateStep::download:
        // 12.4 of 31 million, so the progress stands at 40 percent.
        dialog.showDownload(item, 12'400'000, 31'000'000);
        break;
    case UpdateStep::ready:
        dialog.showReady(item);
        break;
    case UpdateStep::failure:
        dialog.showFailure("Update check failed: the server could not be reached.");
        break;
    }
    OpenSheet open{&dialog, [&] {
                       // An install outranks the rest, so "installing" is reported whether or not
                       // the window is still up. "ended, still shown" catches a session that ended
                       // without its window going away.
                       if (installs > 0)
                           return std::string("installing");
                       if (ended > 0)
                           return std::string(dialog.isVisible() ? "ended, still shown" : "ended");
                       return std::string(dialog.isVisible() ? "open" : "hidden");
                   }};
    check(open);
}

// Makes a row for one step of the update window. The step is captured by value because the lambda
// lives on in the table, and refuseReturn keeps its empty default, so no update button is listed
// as refusing Return.
SheetCase updateCase(const char *name, UpdateStep step, const char *returnPresses, std::string afterReturn,
                     std::string afterEscape, const char *namedDefault) {
    return {name,
            [step](const SheetCheck &check) { openUpdateWindow(check, step); },
            returnPresses,
            std::move(afterReturn),
            std::move(afterEscape),
            namedDefault};
}

// The one feedback window of the process, opened as the menu command opens
// it and put away after the check.
void openFeedbackWindow(const SheetCheck &check) {
    InterfaceDefaults interface;
    // Opened from another window, as the command is.
    QWidget before;
    before.show();
    // The command must start from a window that is really active, so this waits for the
    // activation, which the window system may deliver after show().
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &before; }));
    CloudWindows::feedback();
    QWidget *window = CloudWindows::window();
    FeedbackView *form = CloudWindows::form();
    ASSERT_NE(form, nullptr);
    // The pointers are captured by value: the window belongs to CloudWindows, not to this
    // function, and is hidden afterwards, not destroyed.
    OpenSheet open{window, [window, form] {
                       if (!window->isVisible())
                           return std::string("closed");
                       // A form that is busy or has already sent counts as "sending", so the row's
                       // "open" after Return also proves that Return did not send the feedback.
                       return std::string(form->busy() || form->sent() ? "sending" : "open");
                   }};
    check(open);
    // The next opener gets this same window again, so it must not stay on screen. Hiding it once
    // more after Escape closed it changes nothing.
    window->hide();
}

} // namespace

// Returns a reference to a function-local static, so the rows stay at fixed addresses for the rest
// of the process and tests may keep references to them.
const std::vector<SheetCase> &everySheet() {
    // A row lists name, opener, the button Return presses, the states after Return and after
    // Escape, then the named default and the buttons that refuse Return. The last two may be left
    // out. For example, the stop sheet's Return presses Cancel and gives "closed", while Quit and
    // Force Quit must not answer Return even with the focus. New rows must use words that their
    // opener's state closure can produce.
    static const std::vector<SheetCase> cases = {
        {"stopSheet",
         [](const SheetCheck &check) { openStopSheet(check, false); },
         "Cancel",
         "closed",
         "closed",
         nullptr,
         {"Quit", "Force Quit"}},
        {"stopSheetWhileStopping", [](const SheetCheck &check) { openStopSheet(check, true); }, nullptr, "stopping",
         "stopping"},
        {"batchStopSheet",
         [](const SheetCheck &check) { openBatchStopSheet(check, false); },
         "Cancel",
         "closed",
         "closed",
         nullptr,
         {"Quit selected", "Force Quit"}},
        {"batchStopSheetWhileStopping", [](const SheetCheck &check) { openBatchStopSheet(check, true); }, nullptr,
         "stopping", "stopping"},
        // The focus starts on the close cross.
        {"reportSheet", openReportSheet, "Close report preview", "closed", "closed"},
        {"weeklyRoastSheet", [](const SheetCheck &check) { openHallSheet(check, true); }, "Done", "closed", "closed"},
        {"badgeDetail", [](const SheetCheck &check) { openHallSheet(check, false); }, "Got it", "closed", "closed"},
        {"storageDetailSheet", [](const SheetCheck &check) { openStorageSheet(check, false); }, "Done", "closed",
         "closed"},
        {"storageReviewSheet",
         [](const SheetCheck &check) { openStorageSheet(check, true); },
         "Cancel",
         "closed",
         "closed",
         nullptr,
         {"Move to Trash"}},
        {"storageReviewSheetWhileCleaning",
         [](const SheetCheck &check) { openStorageSheet(check, true, true); },
         nullptr,
         "open",
         "open",
         nullptr,
         {"Move to Trash"}},
        {"welcomeSheet", [](const SheetCheck &check) { openWelcomeSheet(check); }, "Start using the app", "onboarded",
         "open", "Start using the app"},
        // Start again fails again: the sheet stays.
        {"welcomeSheetAfterLoginFailure", [](const SheetCheck &check) { openWelcomeSheet(check, true); },
         "Start using the app", "open", "open", "Start using the app"},
        {"restoreConfirmation",
         openRestoreConfirmation,
         "Cancel",
         "chose Cancel",
         "chose nothing",
         nullptr,
         {"Restore history"}},
        {"resetCollectionConfirmation",
         [](const SheetCheck &check) { openSettingsConfirmation(check, &SettingsView::resetCollection); },
         "Cancel",
         "chose Cancel",
         "chose nothing",
         nullptr,
         {"Reset collection"}},
        {"clearHistoryConfirmation",
         [](const SheetCheck &check) { openSettingsConfirmation(check, &SettingsView::clearHistory); },
         "Cancel",
         "chose Cancel",
         "chose nothing",
         nullptr,
         {"Clear history"}},
        {"quitAlert", openQuitAlert, "Cancel", "chose Cancel", "chose nothing", "Cancel", {"Quit", "Force Quit"}},
        // The focus starts on the close cross.
        {"backupSetupSignedOut", [](const SheetCheck &check) { openBackupSetup(check, false); }, "Close", "closed",
         "closed"},
        {"backupSetupSignedIn", [](const SheetCheck &check) { openBackupSetup(check, true); }, "Close", "closed",
         "closed"},
        updateCase("updateWindowChecking", UpdateStep::checking, "Cancel", "ended", "ended", nullptr),
        updateCase("updateWindowUpToDate", UpdateStep::upToDate, "OK", "ended", "ended", "OK"),
        updateCase("updateWindowRelease", UpdateStep::release, "Install and Restart", "installing", "ended",
                   "Install and Restart"),
        updateCase("updateWindowDownload", UpdateStep::download, "Cancel", "ended", "ended", nullptr),
        // Ready, the restart can no longer be called off: both only put the window away.
        updateCase("updateWindowReady", UpdateStep::ready, "OK", "hidden", "hidden", "OK"),
        updateCase("updateWindowFailure", UpdateStep::failure, "OK", "ended", "ended", "OK"),
        // A window, not a sheet: Escape closes it as its close button does.
        {"feedbackWindow", openFeedbackWindow, nullptr, "open", "closed"},
    };
    return cases;
}

} // namespace caldrix
