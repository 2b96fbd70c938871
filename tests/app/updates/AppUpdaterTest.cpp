/*
 * Drives AppUpdater with a fake update engine and checks its status line, waiting version and
 * stored settings. The engine is made on demand, by start(), the check action or setAutomatic(),
 * and the tests then act as the engine by calling its delegate. Changes to the engine's own values
 * arrive through the Qt event loop, so tests wait for them. The polls that hold back a restart are
 * queued in the fixture and run by hand.
 */
#include "app/updates/AppUpdater.h"

#include "EventLoop.h"
#include "FakeUpdateEngine.h"
#include "FixtureTree.h"
#include "platform/UserDefaults.h"

#include <deque>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace caldrix {
namespace {

using FakeEngine = FakeUpdateEngine;

// A temporary settings file, the fake engine and a manual clock for the
// restart's polls.
struct UpdaterFixture {
    // failures is the number of engine starts that fail before one succeeds: with 1, the second
    // attempt works.
    explicit UpdaterFixture(bool privatePreview = false, int failures = 0) {
        // Deliveries from the engine go through the event loop, which needs the Qt application
        // object to exist first.
        coreApplication();
        AppUpdater::Environment environment;
        environment.defaults = &defaults;
        environment.makeEngine = [this, failures](UpdateEngineDelegate &delegate) {
            ++enginesMade;
            auto made = std::make_unique<FakeEngine>(delegate);
            made->failures = failures;
            // A borrowed pointer, as the updater gets the ownership. It stays null until the
            // updater asks for its engine.
            engine = made.get();
            return made;
        };
        environment.privatePreview = [privatePreview] { return privatePreview; };
        environment.after = [this](std::chrono::milliseconds delay, std::function<void()> work) {
            // Nothing is timed. The delay is kept for the test to compare, and the work waits
            // until runPoll().
            polls.push_back({delay, std::move(work)});
        };
        updater = std::make_unique<AppUpdater>(std::move(environment));
    }

    // Valid only once the engine has been made, so tests call start() first.
    UpdateEngineDelegate &delegate() { return engine->delegate; }

    // Runs the poll due next; false when none is waiting.
    bool runPoll() {
        if (polls.empty())
            return false;
        // Taken out and removed before it runs, because the work may queue the next poll. The
        // queue then holds that new poll alone.
        auto work = std::move(polls.front().second);
        polls.pop_front();
        work();
        return true;
    }

    // The settings need the tree's path, so they are declared after it. The updater comes last and
    // is destroyed first, while the settings and the poll queue that its environment refers to
    // still exist.
    FixtureTree tree;
    UserDefaults defaults{QString::fromStdString(tree.path("Caldrix.conf").string())};
    int enginesMade = 0;
    FakeEngine *engine = nullptr;
    std::deque<std::pair<std::chrono::milliseconds, std::function<void()>>> polls;
    std::unique_ptr<AppUpdater> updater;
};

const char *engineKey = UpdateEngine::automaticChecksKey;

// What the two keys hold before the start; an empty optional means the key is absent.
struct MigrationRow {
    const char *name;
    std::optional<QVariant> engineValue;
    std::optional<QVariant> olderValue;
    std::optional<bool> expected; // the engine's key afterwards
};

TEST(AppUpdater, MigratesTheOlderChoiceOnceAndNeverOverAStoredOne) {
    // The engine's stored false survives an older true. The text "yes" is not a boolean and is not
    // carried over, which leaves the engine's key without a value. The migration is marked as done
    // in all rows, even when there was nothing to move.
    const MigrationRow rows[] = {
        {"engineFalseOlderTrue", QVariant(false), QVariant(true), false},
        {"neither", std::nullopt, std::nullopt, std::nullopt},
        {"olderText", std::nullopt, QVariant(QString("yes")), std::nullopt},
        {"olderFalseOnly", std::nullopt, QVariant(false), false},
        {"olderTrueOnly", std::nullopt, QVariant(true), true},
    };
    for (const MigrationRow &row : rows) {
        SCOPED_TRACE(row.name);
        UpdaterFixture fixture;
        if (row.engineValue)
            fixture.defaults.setValue(engineKey, *row.engineValue);
        if (row.olderValue)
            fixture.defaults.setValue(AppUpdater::olderAutomaticKey, *row.olderValue);
        fixture.updater->start();
        EXPECT_EQ(fixture.defaults.boolean(engineKey), row.expected);
        EXPECT_EQ(fixture.defaults.boolean(AppUpdater::migratedKey), true);
    }
}

TEST(AppUpdater, ASecondConfigureReadsTheOlderKeyNoMore) {
    UpdaterFixture first;
    first.updater->start();
    // Written after the first start has marked the migration as done. Without that mark the second
    // updater would copy this false into the engine's key.
    first.defaults.setBoolean(AppUpdater::olderAutomaticKey, false);
    // Another run over the same settings.
    AppUpdater::Environment environment;
    environment.defaults = &first.defaults;
    environment.makeEngine = [](UpdateEngineDelegate &delegate) { return std::make_unique<FakeEngine>(delegate); };
    AppUpdater second(std::move(environment));
    second.start();
    EXPECT_FALSE(first.defaults.contains(engineKey));
}

TEST(AppUpdater, APrivatePreviewOnlySaysSo) {
    UpdaterFixture fixture(true);
    fixture.updater->start();
    EXPECT_EQ(fixture.updater->message.get(), "Private preview. Public updates are disabled in this copy.");
    EXPECT_FALSE(fixture.updater->started());
    EXPECT_EQ(fixture.enginesMade, 0);
    // In an ordinary copy both this call and setAutomatic() would make an engine. The count of 0
    // shows that the private preview is checked before that.
    checkForUpdates(*fixture.updater);
    fixture.updater->setAutomatic(false);
    EXPECT_EQ(fixture.enginesMade, 0);
    EXPECT_TRUE(fixture.updater->automatic()) << "nothing is written in a private preview";
    EXPECT_FALSE(fixture.defaults.contains(AppUpdater::migratedKey));
}

TEST(AppUpdater, AFailedStartIsToldAndTriedAgain) {
    // One failure is planned: start() uses it up, and the check action's own start is the second
    // and succeeds. Both attempts go to the same engine, so only one is made.
    UpdaterFixture fixture(false, 1);
    fixture.updater->start();
    EXPECT_EQ(fixture.updater->message.get(), "Couldn’t start software updates. The feed is unreachable.");
    EXPECT_FALSE(fixture.updater->started());
    checkForUpdates(*fixture.updater);
    EXPECT_TRUE(fixture.updater->started()) << "the check action's start retried";
    EXPECT_EQ(fixture.engine->starts, 2);
    EXPECT_EQ(fixture.engine->userChecks, 1);
    fixture.updater->start();
    EXPECT_EQ(fixture.engine->starts, 2) << "once started, start does nothing";
    EXPECT_EQ(fixture.enginesMade, 1);
}

TEST(AppUpdater, TheCheckActionDoesNothingMoreWhileTheStartFails) {
    // Five failures are more than this test uses up, so the start inside the check action fails
    // and the engine is never asked to check.
    UpdaterFixture fixture(false, 5);
    checkForUpdates(*fixture.updater);
    EXPECT_EQ(fixture.engine->userChecks, 0);
}

struct NoticeRow {
    const char *name;
    std::function<void(UpdateEngineDelegate &)> notice;
    std::string message;                               // empty: unchanged
    // Two levels: the outer one empty means the waiting version stays, the inner one empty means
    // it is cleared.
    std::optional<std::optional<std::string>> version; // none: unchanged
};

TEST(AppUpdater, NoticesBecomeTheStatusLineAndTheWaitingVersion) {
    const std::string initial = "Updates install here. No dragging required.";
    UpdateItem item{"2.3", "230"};
    const NoticeRow rows[] = {
        {"found", [&](UpdateEngineDelegate &d) { d.didFindValidUpdate(item); }, "Version 2.3 is ready to install.",
         std::optional<std::string>("2.3")},
        {"none", [](UpdateEngineDelegate &d) { d.didNotFindUpdate("current"); },
         "You’re up to date. Version Development (0).", std::optional<std::string>()},
        {"aborted", [](UpdateEngineDelegate &d) { d.didAbort("no network"); },
         "Couldn’t finish the update. Try again when you’re ready.", std::nullopt},
        {"download", [&](UpdateEngineDelegate &d) { d.willDownloadUpdate(item); }, "Downloading version 2.3…",
         std::nullopt},
        {"extracted", [&](UpdateEngineDelegate &d) { d.didExtractUpdate(item); },
         "Ready to install. The app will restart automatically.", std::nullopt},
        {"aboutToShow", [&](UpdateEngineDelegate &d) { d.willHandleShowingUpdate(item); }, "",
         std::optional<std::string>("2.3")},
        {"sessionEnds", [](UpdateEngineDelegate &d) { d.willFinishUpdateSession(); }, "", std::optional<std::string>()},
    };
    for (const NoticeRow &row : rows) {
        SCOPED_TRACE(row.name);
        UpdaterFixture fixture;
        fixture.updater->start();
        // Puts "2.2" in place first, so that three outcomes can be told apart: "aborted" leaves
        // 2.2, "found" makes it 2.3 and "none" clears it.
        fixture.updater->stage([](auto &fields) { fields.availableVersion = std::string("2.2"); });
        row.notice(fixture.delegate());
        EXPECT_EQ(fixture.updater->message.get(), row.message.empty() ? initial : row.message);
        // value_or() unwraps the outer level only, so a row that expects clearing compares with an
        // empty version and not with "2.2".
        EXPECT_EQ(fixture.updater->availableVersion.get(), row.version.value_or(std::optional<std::string>("2.2")));
    }
}

TEST(AppUpdater, AScheduledFindOnlyMarksTheVersion) {
    UpdaterFixture fixture;
    fixture.updater->start();
    UpdateItem item{"2.3", "230"};
    fixture.delegate().didFindValidUpdate(item);
    // A false answer declines the engine's window, while the version found a moment earlier stays
    // marked in the app.
    EXPECT_FALSE(fixture.delegate().shouldShowScheduledUpdate(item)) << "the engine's window stays closed";
    EXPECT_EQ(fixture.updater->availableVersion.get(), std::optional<std::string>("2.3"));
    EXPECT_FALSE(fixture.updater->sessionInProgress.get());
    EXPECT_EQ(fixture.engine->userChecks, 0);
    EXPECT_TRUE(fixture.delegate().allowedSystemProfileKeys().empty());
    EXPECT_TRUE(fixture.delegate().supportsGentleScheduledUpdateReminders());
}

TEST(AppUpdater, AnEqualValueNotifiesNobody) {
    UpdaterFixture fixture;
    fixture.updater->start();
    int messages = 0;
    int versions = 0;
    Subscription message = fixture.updater->message.observe([&] { ++messages; });
    Subscription version = fixture.updater->availableVersion.observe([&] { ++versions; });
    UpdateItem item{"2.3", "230"};
    // The first notice changes both the message and the version. The repeat changes neither, and
    // the third notice sets the version to the 2.3 it already has, so each observer is called
    // once.
    fixture.delegate().didFindValidUpdate(item);
    fixture.delegate().didFindValidUpdate(item);
    fixture.delegate().willHandleShowingUpdate(item);
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(versions, 1);
}

TEST(AppUpdater, WritingAutomaticBeforeStartMakesTheEngineAndReadsItBack) {
    UpdaterFixture fixture;
    // Needs an engine to hold the value, so one is made and configured but not started. The later
    // start() uses that engine and makes no second one.
    fixture.updater->setAutomatic(false);
    ASSERT_EQ(fixture.enginesMade, 1);
    EXPECT_EQ(fixture.engine->starts, 0) << "configured, not started";
    EXPECT_FALSE(fixture.updater->started());
    EXPECT_FALSE(fixture.engine->automatic.get());
    EXPECT_FALSE(fixture.updater->automatic());
    // An engine that keeps its own value wins over the write.
    fixture.engine->automatic = true;
    // The engine's change is not visible at once; waitUntil() runs the event loop until the
    // updater has it.
    ASSERT_TRUE(waitUntil([&] { return fixture.updater->automatic(); }));
    fixture.updater->start();
    EXPECT_EQ(fixture.enginesMade, 1);
}

TEST(AppUpdater, TheEnginesChangesReachTheMirrorOnTheMainThread) {
    UpdaterFixture fixture;
    fixture.updater->start();
    EXPECT_TRUE(fixture.updater->canCheckForUpdates.get());
    // Sets three engine values in a row. Right afterwards the updater still has the old ones, and
    // they change only when the event loop runs.
    fixture.engine->canCheck = false;
    fixture.engine->session = true;
    fixture.engine->lastCheck = Date{800000000};
    EXPECT_TRUE(fixture.updater->canCheckForUpdates.get()) << "delivered through the event loop";
    ASSERT_TRUE(waitUntil([&] { return !fixture.updater->canCheckForUpdates.get(); }));
    EXPECT_TRUE(fixture.updater->sessionInProgress.get());
    EXPECT_EQ(fixture.updater->lastChecked.get(), std::optional<Date>(Date{800000000}));
    // A wrapper gone before the delivery is not called.
    fixture.engine->canCheck = true;
    fixture.updater.reset();
    QCoreApplication::processEvents();
}

TEST(AppUpdater, TheRestartWaitsForTheCleanupPollByPoll) {
    UpdaterFixture fixture;
    fixture.updater->start();
    bool cleaning = true;
    // Reads the flag at each call, so changing cleaning below has no effect until the next poll
    // asks.
    fixture.updater->installationIsSafe = [&] { return !cleaning; };
    int proceeded = 0;
    UpdateItem item{"2.3", "230"};
    // A return of true tells the engine to hold the restart; the updater then keeps the callback
    // and calls it when the cleanup is over.
    EXPECT_TRUE(fixture.delegate().shouldPostponeRelaunch(item, [&] { ++proceeded; }));
    EXPECT_EQ(fixture.updater->message.get(), "Finishing the current cleanup before restarting…");
    // Each of the three polls finds the cleanup running and queues exactly one successor, 500 ms
    // later. The fourth, after cleaning turns false, calls the callback once and queues nothing.
    for (int poll = 0; poll < 3; ++poll) {
        ASSERT_EQ(fixture.polls.size(), 1u);
        EXPECT_EQ(fixture.polls.front().first, std::chrono::milliseconds(500));
        fixture.runPoll();
        EXPECT_EQ(proceeded, 0) << "never while the cleanup runs";
    }
    cleaning = false;
    EXPECT_EQ(proceeded, 0) << "only at the next poll";
    fixture.runPoll();
    EXPECT_EQ(proceeded, 1);
    EXPECT_TRUE(fixture.polls.empty());
}

TEST(AppUpdater, WithoutACleanupTheRestartIsNotHeld) {
    UpdaterFixture fixture;
    fixture.updater->start();
    std::string before = fixture.updater->message.get();
    int proceeded = 0;
    // No cleanup check is set and the answer is false, so the callback is not used, no poll is
    // queued and the status line stays as it was.
    EXPECT_FALSE(fixture.delegate().shouldPostponeRelaunch(UpdateItem{"2.3", "230"}, [&] { ++proceeded; }));
    EXPECT_EQ(proceeded, 0) << "the engine restarts itself";
    EXPECT_EQ(fixture.updater->message.get(), before);
    EXPECT_TRUE(fixture.polls.empty());
}

// A default-constructed updater has no way to make an engine. start() and the check action then do
// nothing, and the version and build keep the defaults that also appear in "Version Development
// (0)".
TEST(AppUpdater, AWrapperWithoutAnEngineStaysQuiet) {
    AppUpdater updater;
    updater.start();
    checkForUpdates(updater);
    EXPECT_EQ(updater.version, "Development");
    EXPECT_EQ(updater.build, "0");
    EXPECT_EQ(updater.controller(), nullptr);
    EXPECT_EQ(updater.message.get(), "Updates install here. No dragging required.");
}

} // namespace
} // namespace caldrix
