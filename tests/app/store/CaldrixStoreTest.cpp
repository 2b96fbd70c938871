/*
 * Tests CaldrixStore from construction to teardown: the values it shows, the settings it reads and
 * writes, what start sets going, the login status, the titles of pages and sort orders, and the
 * folder its engine is given. The fixture owns a settings file in a tree of its own and a set of
 * fakes; services() bundles them, and live() and preview() build a store over the bundle. Settings
 * are read at construction, so a test writes them first; sleep handlers, folder access and the
 * applied appearance wait for start(). The fakes belong to the fixture, so their counts and
 * handlers can still be used after a store is destroyed. Removal of the preview folder at exit is
 * observed from outside, by running this same binary as a child process.
 */
#include "app/store/CaldrixStore.h"

#include "app/shell/ApplicationDelegate.h"
#include "ChildProcess.h"
#include "core/base/DataFolder.h"
#include "core/roast/RoastLibrary.h"
#include "EventLoop.h"
#include "FixtureTree.h"
#include "platform/LoginItemStatus.h"
#include "platform/MainThread.h"
#include "platform/SleepWake.h"
#include "platform/UserDefaults.h"
#include "ScopedEnv.h"
#include "StoreFakes.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <iterator>
#include <QDateTime>
#include <QVariantList>
#include <QVariantMap>
#include <sys/stat.h>
#include <thread>

namespace caldrix {
namespace {

namespace fs = std::filesystem;

// A seam whose resets are counted by the test, which outlives the store.
class FakeEngine : public EngineActionCalls {
public:
    explicit FakeEngine(int &resets) : m_resets(resets) {}
    void resetAfterSleep(std::function<void()> done) override {
        // Counts before the callback runs, so a callback that looks at the counter finds this
        // reset included.
        ++m_resets;
        if (done)
            done();
    }
    // The loop's calls never complete here: these tests stop at its start.
    void sample(ApplicationMatching, std::function<int()>, bool, Sampled) override {}
    void roastChoices(std::function<void(std::map<std::string, std::int64_t>)>) override {}
    void setRoastChoices(std::map<std::string, std::int64_t>) override {}
    void historyState(std::function<void(HistoryState)>) override {}

private:
    // Refers to a counter of the test instead of keeping its own, because the sleep test still
    // reads the count after the store has been reset.
    int &m_resets;
};

// Keeps the handlers a store registers and lets a test fire them by hand. The fixture shares its
// ownership, so the handlers can be called even when the store that registered them no longer
// exists.
class FakeSleepWake : public SleepWakeSource {
public:
    void observe(std::function<void()> willSleep, std::function<void()> didWake) override {
        // Counted apart from the handlers: a second registration would simply overwrite them and
        // leave no other trace.
        ++registrations;
        this->willSleep = std::move(willSleep);
        this->didWake = std::move(didWake);
    }
    int registrations = 0;
    // Both handlers are empty until a store registers. Calling an empty std::function throws, so a
    // test asserts that they are set before it fires them.
    std::function<void()> willSleep;
    std::function<void()> didWake;
};

// Holds only if observe can be called on what each of the five accessors returns. Since the type
// is a template parameter, a missing or inaccessible observe makes the concept false, and the test
// that uses it fails with a message instead of stopping the build.
template <class Store>
concept settingsObservable = requires(Store &store) {
    store.isPreview().observe([] {});
    store.hasOnboarded().observe([] {});
    store.appearance().observe([] {});
    store.showMenuCPU().observe([] {});
    store.notifications().observe([] {});
};

// Its values differ from the placeholder's: 12 cores against 8, serious against nominal, and a CPU
// reading where the placeholder has none. A test can thus tell which of the two a store shows. It
// lists no processes, so the roast made from it has the topic unknown.
MonitorSnapshot fixtureSnapshot() {
    MonitorSnapshot::Fields fields;
    // A fixed date keeps the snapshot, and whatever is derived from it, the same in each run.
    fields.date = Date::fromUnix(1'700'000'000);
    fields.logicalCores = 12;
    fields.thermal = Thermal::serious;
    fields.systemCPU = 42.5;
    return MonitorSnapshot(std::move(fields));
}

// Settings in a file of the test's own, plus the fakes a store is built over.
class CaldrixStoreTest : public ::testing::Test {
protected:
    CaldrixStoreTest() {
        defaults = std::make_unique<UserDefaults>(settingsAt(tree.path("Caldrix/Caldrix.conf")));
        raw = defaults.get();
    }

    // Makes a new bundle on each call, but the bundles point at the same fakes, so two stores in
    // one test share settings, counters and updater. A test that needs one part to differ changes
    // the returned copy before it builds the store.
    StoreServices services() {
        StoreServices made;
        made.defaults = defaults.get();
        // Captures the fixture through this, so it must not be called once the test object is
        // gone. It records the folder the store has chosen, which is how the data folder tests see
        // the result of the store's own default.
        made.makeEngine = [this](std::optional<std::string> folder) -> std::unique_ptr<StoreEngine> {
            ++enginesMade;
            recordedFolder = std::move(folder);
            return std::make_unique<FakeEngine>(resets);
        };
        made.login = login;
        made.sleepWake = sleepWake;
        made.updater = &updater;
        made.visibleUI = [] { return false; };
        return made;
    }

    // Stores over the test's own folders: the collection writes there.
    std::unique_ptr<CaldrixStore> live() { return live(tree.path("live").string()); }
    // The first nullopt, no snapshot, is what makes the store live; preview() passes a snapshot in
    // that place. A folder of nullopt leaves the choice to the store.
    std::unique_ptr<CaldrixStore> live(std::optional<std::string> folder) {
        return std::make_unique<CaldrixStore>(std::nullopt, std::move(folder), services());
    }
    std::unique_ptr<CaldrixStore> preview() { return preview(tree.path("preview").string()); }
    std::unique_ptr<CaldrixStore> preview(std::optional<std::string> folder) {
        return std::make_unique<CaldrixStore>(fixtureSnapshot(), std::move(folder), services());
    }

    // Asks the settings object and not the store, so a test sees what was really written and not
    // what the store remembers.
    std::optional<QString> storedText(const char *key) const { return defaults->text(key); }

    // Declared before the settings and therefore destroyed after them, so the tree outlives the
    // UserDefaults object whose file lies in it.
    FixtureTree tree;
    // Not owned: the same object as defaults. Tests use it for setValue, to store a variant of the
    // wrong type under a key, such as text where a flag is expected.
    UserDefaults *raw = nullptr;
    std::unique_ptr<UserDefaults> defaults;
    // Shared with the stores, so a test can change login->state and read login->reads while a
    // store is using it.
    std::shared_ptr<ScriptedLogin> login = std::make_shared<ScriptedLogin>();
    std::shared_ptr<FakeSleepWake> sleepWake = std::make_shared<FakeSleepWake>();
    AppUpdater updater;
    int resets = 0;
    int enginesMade = 0;
    // Absent until an engine is made, and also if the factory is handed no folder. A test must
    // check it before dereferencing.
    std::optional<std::string> recordedFolder;
};

// Construction ------------------------------------------------------------

TEST_F(CaldrixStoreTest, NewLiveStoreShowsThePlaceholderSnapshotAndInitialRoast) {
    auto store = live();
    const MonitorSnapshot &snapshot = store->snapshot.get();
    EXPECT_TRUE(snapshot.processes.empty());
    EXPECT_TRUE(snapshot.groups.empty());
    EXPECT_TRUE(snapshot.services.empty());
    EXPECT_TRUE(snapshot.findings.empty());
    EXPECT_TRUE(snapshot.history.empty());
    EXPECT_FALSE(snapshot.error.has_value());
    // No reading is not the same as a reading of 0, so the value has to be absent.
    EXPECT_FALSE(snapshot.systemCPU.has_value());
    EXPECT_EQ(snapshot.physicalMemory, 0u);
    EXPECT_EQ(snapshot.logicalCores, 8);
    EXPECT_EQ(snapshot.fans.availability, FanAvailability::unavailable);
    EXPECT_EQ(snapshot.fans.level, FanLevel::stopped);
    EXPECT_TRUE(snapshot.fans.fans.empty());
    EXPECT_FALSE(snapshot.fans.spunUp);
    EXPECT_FALSE(snapshot.fans.measuredAt.has_value());
    EXPECT_EQ(snapshot.thermal, Thermal::nominal);
    // The two snapshots are held separately, though both start as the placeholder, so the second
    // is checked by itself.
    EXPECT_EQ(store->latestSnapshot->logicalCores, 8);
    EXPECT_TRUE(store->latestSnapshot->processes.empty());

    // The opening roast is a fixed record and not one made from the snapshot: its id is initial,
    // whereas updateRoast gives the same placeholder an id that begins with unknown:.
    const Roast &roast = store->roast.get();
    EXPECT_EQ(roast.id, "initial");
    EXPECT_EQ(roast.headline, "Let me investigate this shit.");
    EXPECT_EQ(roast.explanation, "Finding your apps, agents and development servers.");
    EXPECT_TRUE(roast.observations.empty());
    EXPECT_EQ(roast.mood, MascotMood::unknown);
    EXPECT_EQ(roast.topic, "unknown");
    EXPECT_EQ(roast.characterTopic, "unknown");

    EXPECT_FALSE(store->isPreview().get());
    EXPECT_FALSE(store->started());
    EXPECT_TRUE(store->folderAccess.empty());
    EXPECT_TRUE(store->stoppedServices.empty());
    EXPECT_EQ(store->page.get(), Page::overview);
    EXPECT_EQ(store->sort.get(), SortOrder::cpu);
    EXPECT_EQ(store->agentFilter.get(), "All agents");
    EXPECT_FALSE(store->launchAtLogin.get());
    EXPECT_FALSE(store->loginNeedsApproval.get());
    // The engine is made once and already during construction; start has not been called here.
    EXPECT_EQ(enginesMade, 1);
}

// Each holder is replaced in turn while the other is watched. Storing 3 cores as the latest must
// leave the shown 8 alone, and showing the fixture with its 12 must leave the latest at 3.
TEST_F(CaldrixStoreTest, SnapshotAndLatestSnapshotAreReplacedSeparately) {
    auto store = live();
    MonitorSnapshot changed = *store->latestSnapshot;
    changed.logicalCores = 3;
    store->setLatestSnapshot(SharedSnapshot(std::move(changed)));
    EXPECT_EQ(store->snapshot.get().logicalCores, 8);

    store->setSnapshot(fixtureSnapshot());
    EXPECT_EQ(store->latestSnapshot->logicalCores, 3);
}

TEST_F(CaldrixStoreTest, UpdateRoastMakesTheRoastOfTheShownSnapshot) {
    auto store = live();
    store->updateRoast();
    // The placeholder has no processes: no reliable reading yet.
    EXPECT_EQ(store->roast.get().topic, "unknown");
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(store->roast.get().id.rfind("unknown:", 0), 0u) << store->roast.get().id;
    EXPECT_EQ(store->roast.get().explanation, "Finding your apps, agents and development servers.");
    // The headline is picked from a bank with several lines, so the test asks whether it belongs
    // to the bank and not which line it is.
    const auto &lines = RoastLibrary::banks().at("unknown");
    EXPECT_NE(std::find(lines.begin(), lines.end(), store->roast.get().headline), lines.end());
}

// Settings read at construction ---------------------------------------------

struct StoredBooleanCase {
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores and
    // must differ from case to case.
    const char *name;
    std::optional<QVariant> stored; // absent: the key is not in the file
    bool expected;
};

class CaldrixStoreMenuCPURead : public CaldrixStoreTest, public ::testing::WithParamInterface<StoredBooleanCase> {};

// The raw variant goes into the file before the store is built, because a store reads this setting
// at construction.
TEST_P(CaldrixStoreMenuCPURead, TakesOnlyABooleanElseTrue) {
    if (GetParam().stored)
        raw->setValue("menuCPU", *GetParam().stored);
    auto store = live();
    EXPECT_EQ(store->showMenuCPU().get(), GetParam().expected);
}

// The number 0 would become false if it were converted like a C++ bool. Expecting true shows that
// it is refused and the fallback used. The text false, on the other hand, is accepted as a
// boolean.
INSTANTIATE_TEST_SUITE_P(Values, CaldrixStoreMenuCPURead,
                         ::testing::Values(StoredBooleanCase{"absent", std::nullopt, true},
                                           StoredBooleanCase{"false", QVariant(false), false},
                                           StoredBooleanCase{"true", QVariant(true), true},
                                           StoredBooleanCase{"falseAsText", QVariant(QString("false")), false},
                                           StoredBooleanCase{"yes", QVariant(QString("yes")), true},
                                           StoredBooleanCase{"number", QVariant(0), true}),
                         [](const auto &info) { return std::string(info.param.name); });

class CaldrixStoreFlagRead : public CaldrixStoreTest, public ::testing::WithParamInterface<StoredBooleanCase> {};

// "onboarded" and "notifications" share one table: both fall back to false.
TEST_P(CaldrixStoreFlagRead, OnboardedAndNotificationsFallBackToFalse) {
    if (GetParam().stored) {
        // Both keys get the same value, so a single store answers for both flags.
        raw->setValue("onboarded", *GetParam().stored);
        raw->setValue("notifications", *GetParam().stored);
    }
    auto store = live();
    EXPECT_EQ(store->hasOnboarded().get(), GetParam().expected);
    EXPECT_EQ(store->notifications().get(), GetParam().expected);
}

// QVariant::toBool turns the text yes into true. Expecting false shows that the store's rule is
// stricter: text that spells neither true nor false leads to the fallback.
INSTANTIATE_TEST_SUITE_P(Values, CaldrixStoreFlagRead,
                         ::testing::Values(StoredBooleanCase{"absent", std::nullopt, false},
                                           StoredBooleanCase{"true", QVariant(true), true},
                                           StoredBooleanCase{"trueAsText", QVariant(QString("true")), true},
                                           StoredBooleanCase{"false", QVariant(false), false},
                                           StoredBooleanCase{"yes", QVariant(QString("yes")), false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CaldrixStoreTest, AppearanceIsReadUnchangedOrSystem) {
    // This store lives only until the end of the statement. The text set next is read by a new
    // one.
    EXPECT_EQ(live()->appearance().get(), "System");

    // The trailing space is the point of the value: the text must be kept exactly, both in the
    // store and in the file, and must not be trimmed to a known choice.
    defaults->setText("appearance", "Dark ");
    auto store = live();
    EXPECT_EQ(store->appearance().get(), "Dark ");
    EXPECT_EQ(store->appliedAppearance(), AppearanceChoice::system); // applied only by start or the setter
    EXPECT_EQ(storedText("appearance"), QString("Dark "));
}

TEST_F(CaldrixStoreTest, NotificationDatesAreKeptWhenAllAreDates) {
    QDateTime first = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    QDateTime second = QDateTime::fromSecsSinceEpoch(1'700'000'600, Qt::UTC);
    // The first key holds colons, slashes and a space and must come back as one key. The dates lie
    // 600 seconds apart, so swapped entries would show.
    defaults->setDateMap("notificationDates", {{"cpu:app:/opt/My App", first}, {"restart:vite", second}});
    auto store = live();
    ASSERT_EQ(store->notificationDates().size(), 2u);
    // Compared as seconds since the epoch, so the result does not depend on the time zone in which
    // the date is read back.
    EXPECT_EQ(store->notificationDates().at("cpu:app:/opt/My App").toSecsSinceEpoch(), 1'700'000'000);
    EXPECT_EQ(store->notificationDates().at("restart:vite").toSecsSinceEpoch(), 1'700'000'600);
}

// A single entry of another type empties the whole map, the good date included; there is no
// partial result. A value that is not a map at all ends the same way.
TEST_F(CaldrixStoreTest, NotificationDatesWithOneNonDateReadAsEmpty) {
    QVariantMap mixed;
    mixed.insert("good", QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));
    mixed.insert("bad", QString("yesterday"));
    raw->setValue("notificationDates", mixed);
    EXPECT_TRUE(live()->notificationDates().empty());

    raw->setValue("notificationDates", QString("not a dictionary"));
    EXPECT_TRUE(live()->notificationDates().empty());
}

// The absent keys show that fallbacks are not written back to the file: a setting nobody has
// assigned stays absent there. Only the personality key is removed, while the stored onboarded
// flag is kept.
TEST_F(CaldrixStoreTest, LiveStoreRemovesPersonalityAndWritesNothingElse) {
    defaults->setText("personality", "savage");
    defaults->setBoolean("onboarded", true);
    auto store = live();
    EXPECT_FALSE(defaults->contains("personality"));
    EXPECT_TRUE(store->hasOnboarded().get());
    EXPECT_FALSE(defaults->contains("appearance"));
    EXPECT_FALSE(defaults->contains("menuCPU"));
    EXPECT_FALSE(defaults->contains("notifications"));
}

// Preview store -----------------------------------------------------------

TEST_F(CaldrixStoreTest, PreviewStoreShowsTheFixtureAndLeavesSettingsAlone) {
    // A live store removes this key at construction, so its survival shows that a preview skips
    // that step.
    defaults->setText("personality", "savage");
    auto store = preview();
    EXPECT_TRUE(store->isPreview().get());
    // Nothing is stored under this key, for which a live store would answer false. The preview
    // reports true of its own accord, and the check below shows that it does not write the key.
    EXPECT_TRUE(store->hasOnboarded().get());
    EXPECT_EQ(store->snapshot.get().logicalCores, 12);
    EXPECT_EQ(store->snapshot.get().thermal, Thermal::serious);
    EXPECT_EQ(store->snapshot.get().systemCPU, 42.5);
    // Only the shown snapshot takes the fixture's values; the latest one is still the placeholder
    // with its 8 cores.
    EXPECT_EQ(store->latestSnapshot->logicalCores, 8);
    EXPECT_FALSE(store->latestSnapshot->systemCPU.has_value());
    EXPECT_EQ(store->roast.get().topic, "unknown"); // the fixture has no processes

    EXPECT_FALSE(defaults->contains("onboarded"));
    EXPECT_TRUE(defaults->contains("personality"));
    EXPECT_FALSE(defaults->contains("appearance"));
}

TEST_F(CaldrixStoreTest, PreviewStoresOfOneFixtureShowTheSameRoast) {
    MonitorSnapshot::Fields fields;
    fields.date = Date::fromUnix(1'700'000'000);
    fields.systemCPU = 8;
    fields.logicalCores = 8;
    ProcessSample::Fields process;
    process.name = "bash";
    process.cpu = 1;
    // One process is enough to leave the topic unknown, which an empty list gives. With CPU
    // readings as low as 8 and 1 the topic becomes quiet.
    fields.processes = {ProcessSample(process)};
    MonitorSnapshot quiet(std::move(fields));
    // Both stores get the same snapshot, so a difference between their roasts could come only from
    // the way the stores choose, for instance at random.
    CaldrixStore first(quiet, std::string("/nonexistent/preview"), services());
    CaldrixStore second(quiet, std::string("/nonexistent/preview"), services());
    EXPECT_EQ(first.roast.get().topic, "quiet");
    // The topic is quiet, but its lines are in the bank named calm. One exact line can be expected
    // because the same snapshot leads to the same choice.
    EXPECT_EQ(first.roast.get().headline, RoastLibrary::banks().at("calm")[13]);
    EXPECT_EQ(first.roast.get().id, second.roast.get().id);
    EXPECT_EQ(first.roast.get().headline, second.roast.get().headline);
    EXPECT_EQ(first.roastEngine().choices.at("deck-v2:calm:seed"), 1);
}

TEST_F(CaldrixStoreTest, StartOnAPreviewStoreDoesNothing) {
    // On a live store both of these settings have a visible effect after start. Without them the
    // checks below would pass simply because there was nothing to do.
    defaults->setText("appearance", "Dark");
    defaults->setDataList("projectFolderBookmarks", {QByteArray::fromStdString(tree.root().string())});
    auto store = preview();
    bool sentinelAsked = false;
    // A live store's start puts its own check here. The sentinel answers false, whereas the check
    // of a store that is not cleaning answers true, so the two cannot be confused.
    updater.installationIsSafe = [&] {
        sentinelAsked = true;
        return false;
    };

    store->start();
    // Called directly as well: neither this path nor start may ask the login reader on a preview,
    // so the reads stay at 0 after both.
    store->refreshLoginStatus();

    EXPECT_EQ(login->reads, 0);
    EXPECT_EQ(sleepWake->registrations, 0);
    EXPECT_FALSE(store->started());
    EXPECT_TRUE(store->folderAccess.empty());
    EXPECT_EQ(store->appliedAppearance(), AppearanceChoice::system);
    EXPECT_FALSE(updater.installationIsSafe()); // still the sentinel
    EXPECT_TRUE(sentinelAsked);
}

// Start -------------------------------------------------------------------

TEST_F(CaldrixStoreTest, StartTwiceStartsOnce) {
    login->state = LoginItemState::enabled;
    fs::create_directories(tree.path("projects/one"));
    defaults->setDataList("projectFolderBookmarks", {QByteArray::fromStdString(tree.path("projects/one").string())});
    auto store = live();
    EXPECT_EQ(sleepWake->registrations, 0);
    EXPECT_FALSE(store->started());

    store->start();
    ASSERT_TRUE(store->started());
    store->stopLoop(); // marks this handle: a second start must not replace it
    // Put in place after the first start has installed its own check, so the sentinel is lost if
    // the second start installs one again.
    bool sentinelAsked = false;
    updater.installationIsSafe = [&] {
        sentinelAsked = true;
        return false;
    };

    store->start();
    // This count and the next would be 2 if the second start repeated its work.
    EXPECT_EQ(login->reads, 1);
    EXPECT_EQ(sleepWake->registrations, 1);
    ASSERT_TRUE(store->started());
    // Being started and having a running loop are separate facts: the loop stopped above stays
    // stopped, while started() remains true.
    EXPECT_FALSE(store->loopRunning());
    // One bookmark gives one entry; a repeated restore must not list the folder twice.
    EXPECT_EQ(store->folderAccess.size(), 1u);
    EXPECT_FALSE(updater.installationIsSafe());
    EXPECT_TRUE(sentinelAsked);
    EXPECT_TRUE(store->launchAtLogin.get());
}

TEST_F(CaldrixStoreTest, StartAppliesTheStoredAppearance) {
    defaults->setText("appearance", "Light");
    auto store = live();
    EXPECT_EQ(store->appliedAppearance(), AppearanceChoice::system);
    store->start();
    EXPECT_EQ(store->appliedAppearance(), AppearanceChoice::light);
}

TEST_F(CaldrixStoreTest, InstallationIsUnsafeOnlyWhileAStoreIsCleaning) {
    auto store = live();
    store->start();
    EXPECT_TRUE(updater.installationIsSafe());
    // Sets the flag directly, with no cleanup behind it, so the updater's check is tested by
    // itself.
    store->diskStorage().stage([&](auto &fields) { fields.cleaning = true; });
    EXPECT_FALSE(updater.installationIsSafe());
    store->diskStorage().stage([&](auto &fields) { fields.cleaning = false; });
    EXPECT_TRUE(updater.installationIsSafe());

    // The flag is still set when the store goes away. The updater outlives the store, so its check
    // has to manage without one and then answers true.
    store->diskStorage().stage([&](auto &fields) { fields.cleaning = true; });
    store.reset();
    EXPECT_TRUE(updater.installationIsSafe());
}

TEST_F(CaldrixStoreTest, InstallationIsUnsafeWhileARealCleanupRuns) {
    coreApplication();
    // Holds the fake move back until the updater has been asked. The move has to run on another
    // thread, since clean() must return while this is still false; on this thread the move would
    // wait forever. Hence the atomic.
    std::atomic<bool> release{false};
    StoreServices made = services();
    // Gives an empty result whatever it is asked, so the test does not depend on what is on the
    // disk.
    made.storage.scan = [](auto, const auto &, bool, const auto &, const auto &) { return StorageScan(); };
    made.storage.activePaths = [] { return std::vector<std::string>{}; };
    made.storage.moveToTrash = [&](const StorageCandidate &, const auto &) -> std::optional<std::string> {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // No value means no error, so the folder counts as moved and is credited below.
        return std::nullopt;
    };
    auto store = std::make_unique<CaldrixStore>(std::nullopt, tree.path("live").string(), std::move(made));
    store->start();
    std::vector<std::pair<int, std::uint64_t>> credited;
    // The store's own hook is kept and called from the wrapper, so the store goes on crediting
    // while the test records the same numbers.
    DiskStorageStore::CleanupHook hook = store->diskStorage().didClean();
    store->diskStorage().setDidClean([&](int folders, std::uint64_t bytes) {
        credited.emplace_back(folders, bytes);
        hook(folders, bytes);
    });
    store->diskStorage().clean(
        {StorageCandidate{"/p/node_modules", "/p", StorageBucket::dependencies, 9, DiskIdentity{}}}, {});
    // Must hold as soon as clean() returns, whether or not the worker has begun its move.
    EXPECT_FALSE(updater.installationIsSafe());
    release = true;
    ASSERT_TRUE(waitUntil([&] { return !store->diskStorage().cleaning.get(); }));
    EXPECT_TRUE(updater.installationIsSafe());
    // One call with 1 folder and 9 bytes, the size given in the candidate.
    EXPECT_EQ(credited, (std::vector<std::pair<int, std::uint64_t>>{{1, 9}}));
}

TEST_F(CaldrixStoreTest, ShutDownLetsTheCleanupFinishItsFolderAndStopBeforeTheNext) {
    coreApplication();
    // Counts the folders begun. The first raises it to 1, and after a correct shutdown it stays
    // there.
    std::atomic<int> started{0};
    // The fake move is needed before the store exists, so it learns the disk store's address
    // later, through this pointer. As long as it is null the move keeps waiting.
    std::atomic<DiskStorageStore *> disk{nullptr};
    StoreServices made = services();
    made.storage.activePaths = [] { return std::vector<std::string>{}; };
    made.storage.moveToTrash = [&](const StorageCandidate &, const auto &) -> std::optional<std::string> {
        ++started;
        // The folder in hand is still moving when the shutdown begins.
        while (disk.load() == nullptr || !disk.load()->stopping())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::nullopt;
    };
    auto store = std::make_unique<CaldrixStore>(std::nullopt, tree.path("live").string(), std::move(made));
    disk = &store->diskStorage();
    bool cleaned = false;
    store->diskStorage().setDidClean([&](int, std::uint64_t) { cleaned = true; });
    // Two folders in one request: the shutdown arrives while the first is in hand, so the second
    // is the one that must be left.
    store->diskStorage().clean({StorageCandidate{"/p/a", "/p", StorageBucket::dependencies, 0, DiskIdentity{}},
                                StorageCandidate{"/p/b", "/p", StorageBucket::dependencies, 0, DiskIdentity{}}},
                               {});
    // Without this wait the shutdown could come before the first move, and there would be no
    // folder in hand to finish.
    ASSERT_TRUE(waitUntil([&] { return started == 1; }));
    // The fake move ends only when stopping() answers true. If shutDown waits for the folder in
    // hand, it must therefore raise that flag first, or the two would wait for each other.
    store->shutDown();
    EXPECT_EQ(started, 1) << "the next folder stays";
    auto marker = std::make_shared<bool>(true);
    bool drained = false;
    // The test posts work of its own to the main thread and waits until it has run. Without this
    // pause, cleaned could be false merely because a pending call had not had its turn.
    toMainThread(marker, [&] { drained = true; });
    ASSERT_TRUE(waitUntil([&] { return drained; }));
    EXPECT_FALSE(cleaned) << "nothing reaches the store after its shutdown";
}

TEST_F(CaldrixStoreTest, CleanupHookIsSetAndSafeAfterTheStoreIsGone) {
    for (bool isPreview : {false, true}) {
        SCOPED_TRACE(isPreview ? "preview" : "live");
        auto store = isPreview ? preview() : live();
        // Copied out of the store, so there is still a hook to call when the store is gone.
        DiskStorageStore::CleanupHook hook = store->diskStorage().didClean();
        ASSERT_TRUE(hook);
        hook(3, 4096);
        // Credited to today.
        const FlameArchive &archive = store->collection().collection.get().archive();
        ASSERT_EQ(archive.days.size(), 1u);
        // A day is identified by its start in the archive's own calendar, not by the moment of the
        // call.
        EXPECT_EQ(archive.days[0].date, archive.calendar().startOfDay(Date::now()));
        EXPECT_EQ(archive.days[0].folders, 3);
        EXPECT_EQ(archive.days[0].trashBytes, 4096u);
        // This also ends the use of archive, which refers into the store's collection and must not
        // be touched from here on.
        store.reset();
        hook(3, 4096); // the collection is gone: nothing to credit, nothing to crash
    }
}

TEST_F(CaldrixStoreTest, EachSleepOrWakeResetsTheEngineUntilTheStoreIsGone) {
    auto store = live();
    store->start();
    ASSERT_TRUE(sleepWake->willSleep);
    ASSERT_TRUE(sleepWake->didWake);
    EXPECT_EQ(resets, 0);

    sleepWake->willSleep();
    EXPECT_EQ(resets, 1);
    // Sleep and wake each count by themselves and are not paired: one sleep followed by two wakes
    // gives three resets.
    sleepWake->didWake();
    EXPECT_EQ(resets, 2);
    sleepWake->didWake();
    EXPECT_EQ(resets, 3);

    store.reset();
    // The fake still holds the handlers of the destroyed store. They must do nothing now, so the
    // count stays at 3.
    sleepWake->willSleep();
    sleepWake->didWake();
    EXPECT_EQ(resets, 3);
}

// Restored folder access ----------------------------------------------------

TEST_F(CaldrixStoreTest, BookmarksRestoreExistingFoldersCanonically) {
    fs::create_directories(tree.path("real/a"));
    fs::create_directories(tree.path("gone/b"));
    fs::create_directories(tree.path("real/c"));
    tree.write("real/file", "not a folder");
    tree.makeLink("link-a", tree.path("real/a").string());
    QByteArray a = QByteArray::fromStdString(tree.path("link-a").string());
    QByteArray b = QByteArray::fromStdString(tree.path("gone/b").string());
    QByteArray c = QByteArray::fromStdString(tree.path("real/../real/c").string());
    QByteArray file = QByteArray::fromStdString(tree.path("real/file").string());
    // Of five entries two survive, in the order of the list. The link and the dotted path lead to
    // existing folders; the removed folder, the relative path and the plain file are dropped.
    defaults->setDataList("projectFolderBookmarks", {a, b, "real/c", file, c});
    // Removed before the store is built, so this bookmark names nothing by the time start reads
    // it.
    fs::remove(tree.path("gone/b"));

    auto store = live();
    EXPECT_TRUE(store->folderAccess.empty()); // restored by start, not construction
    store->start();
    // canonical resolves links and dots, so the expected path is the target of link-a. It also
    // stays right if the tree itself is reached through a link.
    std::vector<std::string> expected = {fs::canonical(tree.path("real/a")).string(),
                                         fs::canonical(tree.path("real/c")).string()};
    EXPECT_EQ(store->folderAccess, expected);
}

TEST_F(CaldrixStoreTest, OneBookmarkThatIsNoByteArrayRestoresNothing) {
    fs::create_directories(tree.path("real/a"));
    QVariantList mixed;
    mixed.append(QByteArray::fromStdString(tree.path("real/a").string()));
    // The same existing folder, but as text and not as bytes. The valid first entry is lost with
    // it: the list is taken whole or not at all, like the map of notification dates.
    mixed.append(QString::fromStdString(tree.path("real/a").string()));
    raw->setValue("projectFolderBookmarks", mixed);

    auto store = live();
    store->start();
    EXPECT_TRUE(store->folderAccess.empty());
}

// Login status ------------------------------------------------------------

TEST_F(CaldrixStoreTest, LoginStatusFromAFakeReader) {
    auto store = live();
    int launchChanges = 0, approvalChanges = 0, errorChanges = 0;
    Subscription watchLaunchAtLogin = store->launchAtLogin.observe([&] { ++launchChanges; });
    Subscription watchLoginNeedsApproval = store->loginNeedsApproval.observe([&] { ++approvalChanges; });
    Subscription watchLoginError = store->loginError.observe([&] { ++errorChanges; });
    store->setLoginError(std::string("could not register"));
    EXPECT_EQ(errorChanges, 1);

    login->state = LoginItemState::requiresApproval;
    store->refreshLoginStatus();
    EXPECT_FALSE(store->launchAtLogin.get());
    EXPECT_TRUE(store->loginNeedsApproval.get());
    EXPECT_EQ(store->loginError.get(), "could not register"); // kept while not enabled

    login->state = LoginItemState::enabled;
    store->refreshLoginStatus();
    // The second refresh asks the reader again but finds nothing changed, so it raises the reads
    // to 3 and signals nothing.
    store->refreshLoginStatus();
    EXPECT_TRUE(store->launchAtLogin.get());
    EXPECT_FALSE(store->loginNeedsApproval.get());
    EXPECT_FALSE(store->loginError.get().has_value());
    EXPECT_EQ(login->reads, 3);
    // launchAtLogin goes from false to true, one change. The approval goes to true and back, two
    // changes. The error is set once and cleared once, also two.
    EXPECT_EQ(launchChanges, 1);
    EXPECT_EQ(approvalChanges, 2);
    EXPECT_EQ(errorChanges, 2);
}

struct AutostartCase {
    const char *name;
    std::optional<std::string> entry; // absent: no file
    bool enabled;
};

class CaldrixStoreAutostart : public CaldrixStoreTest, public ::testing::WithParamInterface<AutostartCase> {};

TEST_P(CaldrixStoreAutostart, RefreshReadsTheAutostartEntry) {
    // A config folder of the test's own, so the user's real autostart entries have no influence.
    FixtureTree configHome;
    if (GetParam().entry)
        configHome.write("autostart/caldrix.desktop", *GetParam().entry);
    StoreServices made = services();
    // The real reader replaces the scripted one in this copy of the bundle. That has to happen
    // before the store is built from it.
    made.login = std::make_shared<AutostartLoginItem>(configHome.root().string());
    CaldrixStore store(std::nullopt, std::string("/nonexistent/live"), made);
    // An error left from before shows the tie between the two values: it is cleared if the entry
    // turns out enabled and kept otherwise.
    store.setLoginError(std::string("earlier failure"));
    int changes = 0;
    Subscription watchLaunchAtLogin = store.launchAtLogin.observe([&] { ++changes; });

    store.refreshLoginStatus();
    store.refreshLoginStatus();
    EXPECT_EQ(store.launchAtLogin.get(), GetParam().enabled);
    EXPECT_FALSE(store.loginNeedsApproval.get());
    EXPECT_EQ(store.loginError.get().has_value(), !GetParam().enabled);
    // The value starts as false, so the hidden and missing entries cause no signal, and the second
    // refresh adds none in the enabled case.
    EXPECT_EQ(changes, GetParam().enabled ? 1 : 0);
}

// The hidden entry differs from the enabled one only in its last line. In a desktop entry
// Hidden=true means the same as having no file, so both cases expect false.
INSTANTIATE_TEST_SUITE_P(
    Entries, CaldrixStoreAutostart,
    ::testing::Values(AutostartCase{"enabled", "[Desktop Entry]\nType=Application\nExec=caldrix\n", true},
                      AutostartCase{"hidden", "[Desktop Entry]\nType=Application\nExec=caldrix\nHidden=true\n", false},
                      AutostartCase{"noFile", std::nullopt, false}),
    [](const auto &info) { return std::string(info.param.name); });

struct LoginMessageCase {
    const char *name;
    std::optional<std::string> error;
    bool needsApproval;
    std::optional<std::string> expected;
};

class CaldrixStoreLoginMessage : public CaldrixStoreTest, public ::testing::WithParamInterface<LoginMessageCase> {};

TEST_P(CaldrixStoreLoginMessage, OnlyARegistrationErrorIsShown) {
    auto store = live();
    store->setLoginError(GetParam().error);
    store->setLoginNeedsApproval(GetParam().needsApproval);
    EXPECT_EQ(store->loginMessage(), GetParam().expected);
}

// The cases cross an error with the approval flag. Rows with the same error expect the same
// message, so the flag alone neither produces nor changes one.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaldrixStoreLoginMessage,
    ::testing::Values(LoginMessageCase{"errorAndApproval", "Registration failed.", true, "Registration failed."},
                      LoginMessageCase{"errorOnly", "Registration failed.", false, "Registration failed."},
                      LoginMessageCase{"approvalOnly", std::nullopt, true, std::nullopt},
                      LoginMessageCase{"neither", std::nullopt, false, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// Settings setters --------------------------------------------------------

TEST_F(CaldrixStoreTest, AppearanceSetterWritesAndAppliesOnEveryAssignment) {
    auto store = live();
    int changes = 0;
    Subscription watchAppearance = store->appearance().observe([&] { ++changes; });

    store->setAppearance("Dark");
    EXPECT_EQ(storedText("appearance"), QString("Dark"));
    EXPECT_EQ(store->appliedAppearance(), AppearanceChoice::dark);

    // Changes the file without the store's knowledge. The next call assigns the value the store
    // already holds, so Dark is found again only if the setter writes without comparing. The
    // observer must still have fired only once.
    defaults->setText("appearance", "tampered");
    store->setAppearance("Dark");
    EXPECT_EQ(storedText("appearance"), QString("Dark"));
    EXPECT_EQ(changes, 1);
}

TEST_F(CaldrixStoreTest, AnEqualAppearanceIsStillApplied) {
    defaults->setText("appearance", "Dark");
    auto store = live();
    int changes = 0;
    Subscription watchAppearance = store->appearance().observe([&] { ++changes; });
    ASSERT_EQ(store->appliedAppearance(), AppearanceChoice::system);

    // The store has read Dark from the file but not applied it, since start was not called. A
    // setter that returned early on an equal value would leave the system's look in place.
    store->setAppearance("Dark");
    EXPECT_EQ(store->appliedAppearance(), AppearanceChoice::dark);
    EXPECT_EQ(changes, 0);
}

struct AppearanceCase {
    const char *name;
    const char *text;
    AppearanceChoice applied;
};

class CaldrixStoreAppearance : public CaldrixStoreTest, public ::testing::WithParamInterface<AppearanceCase> {};

TEST_P(CaldrixStoreAppearance, OnlyExactLightOrDarkOverrideTheSystem) {
    auto store = live();
    store->setAppearance("Light"); // a choice other than the system's, so each case must change it
    store->setAppearance(GetParam().text);
    // The text is kept exactly as given in each case; falling back to the system concerns only the
    // choice that is applied.
    EXPECT_EQ(store->appearance().get(), GetParam().text);
    EXPECT_EQ(storedText("appearance"), QString(GetParam().text));
    EXPECT_EQ(store->appliedAppearance(), GetParam().applied);
}

// The lower-case and trailing-space rows show that the match is exact in case and length. Empty
// text counts as the system's choice too.
INSTANTIATE_TEST_SUITE_P(Texts, CaldrixStoreAppearance,
                         ::testing::Values(AppearanceCase{"Light", "Light", AppearanceChoice::light},
                                           AppearanceCase{"Dark", "Dark", AppearanceChoice::dark},
                                           AppearanceCase{"System", "System", AppearanceChoice::system},
                                           AppearanceCase{"lowerDark", "dark", AppearanceChoice::system},
                                           AppearanceCase{"trailingSpace", "Dark ", AppearanceChoice::system},
                                           AppearanceCase{"empty", "", AppearanceChoice::system}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CaldrixStoreTest, PreviewAppearanceSetterNeitherWritesNorApplies) {
    auto store = preview();
    int changes = 0;
    Subscription watchAppearance = store->appearance().observe([&] { ++changes; });
    // The value and its signal behave as in a live store; what a preview leaves out is the file
    // and the applied look.
    store->setAppearance("Dark");
    EXPECT_EQ(store->appearance().get(), "Dark");
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(defaults->contains("appearance"));
    EXPECT_EQ(store->appliedAppearance(), AppearanceChoice::system);
}

struct FlagSetterCase {
    const char *name;
    const char *key;
    // Pointers to members let one table drive each setting through its own setter and getter.
    void (CaldrixStore::*set)(bool);
    const Observed<bool> &(CaldrixStore::*get)() const;
    // Whether a preview writes the key too: false for onboarded, true for the other two.
    bool writesInPreview;
};

class CaldrixStoreFlagSetter : public CaldrixStoreTest, public ::testing::WithParamInterface<FlagSetterCase> {};

TEST_P(CaldrixStoreFlagSetter, LiveStoreWritesOnEveryAssignmentAndSignalsOnChange) {
    const FlagSetterCase &flag = GetParam();
    auto store = live();
    int changes = 0;
    // The inner parentheses are needed because a call binds more tightly than ->*, and get()
    // because std::unique_ptr has no ->* operator.
    Subscription watchFlag = (store.get()->*flag.get)().observe([&] { ++changes; });
    // Flipping makes the first assignment a real change whatever the fallback is: menuCPU starts
    // as true here, the other two as false.
    bool flipped = !(store.get()->*flag.get)().get();

    (store.get()->*flag.set)(flipped);
    EXPECT_EQ(defaults->boolean(flag.key), flipped);
    EXPECT_EQ((store.get()->*flag.get)().get(), flipped);

    // With the key gone, the second and equal assignment becomes visible: it has to write again,
    // although it must not signal again.
    defaults->remove(flag.key);
    (store.get()->*flag.set)(flipped);
    EXPECT_EQ(defaults->boolean(flag.key), flipped);
    EXPECT_EQ(changes, 1);
}

TEST_P(CaldrixStoreFlagSetter, PreviewStoreWritesOnlyTheDisplaySettings) {
    const FlagSetterCase &flag = GetParam();
    auto store = preview();
    // The starting value is not the same as in a live store: a preview has hasOnboarded true, so
    // that case flips to false.
    bool flipped = !(store.get()->*flag.get)().get();
    (store.get()->*flag.set)(flipped);
    EXPECT_EQ((store.get()->*flag.get)().get(), flipped);
    if (flag.writesInPreview)
        EXPECT_EQ(defaults->boolean(flag.key), flipped);
    else
        EXPECT_FALSE(defaults->contains(flag.key));
}

INSTANTIATE_TEST_SUITE_P(Settings, CaldrixStoreFlagSetter,
                         ::testing::Values(FlagSetterCase{"onboarded", "onboarded", &CaldrixStore::setHasOnboarded,
                                                          &CaldrixStore::hasOnboarded, false},
                                           FlagSetterCase{"menuCPU", "menuCPU", &CaldrixStore::setShowMenuCPU,
                                                          &CaldrixStore::showMenuCPU, true},
                                           FlagSetterCase{"notifications", "notifications",
                                                          &CaldrixStore::assignNotifications,
                                                          &CaldrixStore::notifications, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Observation -------------------------------------------------------------

TEST_F(CaldrixStoreTest, RecordsSignalOnEveryAssignmentPlainValuesOnlyOnChange) {
    auto store = live();
    int snapshotChanges = 0, roastChanges = 0, pageChanges = 0, sortChanges = 0, searchChanges = 0;
    Subscription watchSnapshot = store->snapshot.observe([&] { ++snapshotChanges; });
    Subscription watchRoast = store->roast.observe([&] { ++roastChanges; });
    Subscription watchPage = store->page.observe([&] { ++pageChanges; });
    Subscription watchSort = store->sort.observe([&] { ++sortChanges; });
    Subscription watchSearch = store->search.observe([&] { ++searchChanges; });

    // An equal copy still signals, because records are not compared on assignment. The page and
    // the search text are, so setting them to what they already hold stays silent.
    store->setSnapshot(MonitorSnapshot(store->snapshot.get()));
    store->setRoast(CaldrixStore::initialRoast());
    store->setPage(Page::overview);
    store->setSearch("");
    EXPECT_EQ(snapshotChanges, 1);
    EXPECT_EQ(roastChanges, 1);
    EXPECT_EQ(pageChanges, 0);
    EXPECT_EQ(searchChanges, 0);

    // The second call assigns the page that is already shown, so the count ends at 1.
    store->setPage(Page::apps);
    store->setPage(Page::apps);
    store->setSearch("node");
    EXPECT_EQ(pageChanges, 1);
    EXPECT_EQ(searchChanges, 1);
    EXPECT_EQ(sortChanges, 0); // each property has its own signal
}

TEST(CaldrixStoreObservation, ViewsCanSubscribeToTheSettingsTheyRead) {
    EXPECT_TRUE(settingsObservable<CaldrixStore>)
        << "the settings' change signals are unreachable through their accessors";
}

// Page and sort order -----------------------------------------------------

struct PageCase {
    Page page;
    const char *title;
    // True for apps, projects and servers. The page that shows all sources is not itself a
    // category.
    bool sourceCategory;
};

class CaldrixStorePage : public ::testing::TestWithParam<PageCase> {};

// Goes from page to title and back, so both functions must agree with the table and so with each
// other.
TEST_P(CaldrixStorePage, TitleRoundTripsAndCategoryIsKnown) {
    EXPECT_EQ(rawValue(GetParam().page), GetParam().title);
    EXPECT_EQ(parsePage(GetParam().title), GetParam().page);
    EXPECT_EQ(isSourceCategory(GetParam().page), GetParam().sourceCategory);
}

// These cases are named by their index: titles such as Hall of Flame hold spaces, which gtest does
// not allow in a test name.
INSTANTIATE_TEST_SUITE_P(
    AllPages, CaldrixStorePage,
    ::testing::Values(PageCase{Page::overview, "Overview", false}, PageCase{Page::sources, "All sources", false},
                      PageCase{Page::apps, "Apps", true}, PageCase{Page::projects, "Projects", true},
                      PageCase{Page::servers, "Servers", true}, PageCase{Page::storage, "Storage", false},
                      PageCase{Page::battery, "Battery", false}, PageCase{Page::hall, "Hall of Flame", false}));

TEST(CaldrixStorePages, OrderIsTheSidebarsAndParsingIsExact) {
    std::vector<std::string> titles;
    for (Page page : allPages)
        titles.emplace_back(rawValue(page));
    // The order of allPages is fixed here as well as its contents, so a page that is added or
    // moved has to be changed in this list too.
    EXPECT_EQ(titles, (std::vector<std::string>{"Overview", "All sources", "Apps", "Projects", "Servers", "Storage",
                                                "Battery", "Hall of Flame"}));
    // Near misses: other capitals, spaces at either end, empty text and a shortened title. Each
    // must give no page at all and not the closest one.
    for (const char *text : {"overview", "Overview ", " Overview", "", "All Sources", "Hall of flame", "Sources"})
        EXPECT_FALSE(parsePage(text).has_value()) << '"' << text << '"';
}

TEST(CaldrixStoreSortOrder, LabelsRoundTripExactly) {
    const std::pair<SortOrder, const char *> cases[] = {
        {SortOrder::cpu, "CPU usage"}, {SortOrder::memory, "Memory"}, {SortOrder::name, "Name"}};
    for (const auto &[order, label] : cases) {
        EXPECT_EQ(rawValue(order), label);
        EXPECT_EQ(parseSortOrder(label), order);
    }
    // CPU is the beginning of a valid label and is refused all the same, so a prefix is not
    // enough.
    for (const char *text : {"cpu usage", "CPU", "Memory ", "name", ""})
        EXPECT_FALSE(parseSortOrder(text).has_value()) << '"' << text << '"';
}

// Data folders ------------------------------------------------------------

TEST_F(CaldrixStoreTest, AGivenStorageFolderWinsForBothFlavours) {
    std::string given = tree.path("storage").string();
    auto liveStore = live(given);
    EXPECT_EQ(recordedFolder, given);
    EXPECT_EQ(liveStore->dataFolder(), given);

    // Cleared so that the check on the preview cannot pass on the value the live store left
    // behind.
    recordedFolder.reset();
    auto previewStore = preview(given);
    EXPECT_EQ(recordedFolder, given);
    EXPECT_EQ(previewStore->dataFolder(), given);
}

TEST_F(CaldrixStoreTest, LiveStoreWithoutAFolderUsesTheDataHome) {
    std::string dataHome = tree.path("data home").string();
    {
        ScopedEnv data("XDG_DATA_HOME", dataHome.c_str());
        auto store = live(std::nullopt);
        ASSERT_TRUE(recordedFolder.has_value());
        // The engine gets a folder already worked out, the same one the store reports, and not the
        // nullopt that was passed in.
        EXPECT_EQ(*recordedFolder, defaultDataFolder());
        // Only the beginning is compared; how the name goes on after the application's folder is
        // left open.
        EXPECT_EQ(recordedFolder->rfind(dataHome + "/Caldrix", 0), 0u) << *recordedFolder;
        EXPECT_EQ(store->dataFolder(), *recordedFolder);
    }
    {
        // A relative data home is ignored: never the working folder.
        std::string home = tree.path("home").string();
        ScopedEnv data("XDG_DATA_HOME", "relative/data");
        // The fallback is built from HOME, so that is replaced too and the user's own home stays
        // out of the test.
        ScopedEnv homeEnv("HOME", home.c_str());
        auto store = live(std::nullopt);
        ASSERT_TRUE(recordedFolder.has_value());
        EXPECT_EQ(recordedFolder->rfind(home + "/.local/share/Caldrix", 0), 0u) << *recordedFolder;
    }
    EXPECT_FALSE(fs::exists(tree.path("data home"))); // the fake engine made nothing; neither did the store
}

TEST_F(CaldrixStoreTest, PreviewStoreWithoutAFolderUsesItsPrivateFolder) {
    auto store = preview(std::nullopt);
    // Asked for only after the store was built, yet it must name the same folder: the preview
    // folder is one for the whole process and not a new one for each call.
    std::optional<std::string> own = previewDataFolder();
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(recordedFolder, own);
    EXPECT_EQ(store->dataFolder(), *own);
    EXPECT_EQ(fs::path(*own).filename().string().rfind("CaldrixPreview-", 0), 0u) << *own;
    EXPECT_NE(recordedFolder, defaultDataFolder());
}

// Runs only in a child process: reports the preview folder it was given.
TEST(CaldrixStoreChild, DISABLED_ReportPreviewFolder) {
    FixtureTree settingsTree;
    UserDefaults defaults(settingsAt(settingsTree.path("Caldrix.conf")));
    int resets = 0;
    std::optional<std::string> recorded;
    // The bundle is put together by hand, as a plain TEST has no fixture. What it points at is
    // declared before the store and is therefore destroyed after it.
    StoreServices services;
    services.defaults = &defaults;
    services.makeEngine = [&](std::optional<std::string> folder) -> std::unique_ptr<StoreEngine> {
        recorded = std::move(folder);
        return std::make_unique<FakeEngine>(resets);
    };
    services.login = std::make_shared<ScriptedLogin>();
    services.updater = &AppUpdater::shared();
    services.visibleUI = [] { return false; };
    CaldrixStore store(fixtureSnapshot(), std::nullopt, services);
    ASSERT_TRUE(recorded.has_value());
    ASSERT_FALSE(recorded->empty());

    struct stat info {};
    // lstat does not follow links, so a link at this path would be reported as a link and not as
    // the folder behind it.
    ASSERT_EQ(lstat(recorded->c_str(), &info), 0);
    // Something inside, as the engine's files would be, so removal must be whole.
    FILE *file = std::fopen((*recorded + "/session.json").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    // The parent picks these lines out by name with lineValue. The mask 07777 drops the file type
    // bits and std::oct prints the rest in octal, so a folder open to its owner alone reads 700.
    std::cout << "folder=" << *recorded << "\n"
              << "store=" << store.dataFolder() << "\n"
              << "isFolder=" << S_ISDIR(info.st_mode) << "\n"
              << "mode=" << std::oct << (info.st_mode & 07777) << std::dec << "\n";
    std::cout.flush();
}

// Finds name= at the start of a line and returns the rest of that line. For the name folder, begin
// lies 7 characters after the match: 6 for the name and 1 for the equals sign. An unknown name
// gives an empty string, which looks the same as an empty value, so the caller asserts on the
// folder.
std::string lineValue(const std::string &output, const std::string &name) {
    // Tied to a line break, so a name that is merely the end of a longer one does not match. The
    // first line has no break before it and is tried separately below.
    std::size_t at = output.find("\n" + name + "=");
    if (at == std::string::npos)
        at = output.rfind(name + "=", 0) == 0 ? 0 : std::string::npos;
    else
        ++at;
    if (at == std::string::npos)
        return {};
    std::size_t begin = at + name.size() + 1;
    // If no line break follows, find gives npos, and npos less begin is still larger than what is
    // left, so substr stops at the end of the text.
    return output.substr(begin, output.find('\n', begin) - begin);
}

CommandResult runPreviewChild() {
    // On Linux /proc/self/exe is the running program, so the child is this same test binary. The
    // filter limits it to the reporting test, which also keeps the child from starting children of
    // its own.
    return runCommand({"/proc/self/exe", "--gtest_also_run_disabled_tests", "--gtest_filter=CaldrixStoreChild.*"});
}

bool isEmptyFolder(const fs::path &folder) {
    // The order matters: is_empty throws for a path that does not exist, and for a plain file it
    // would answer by the file's size.
    return fs::is_directory(folder) && fs::is_empty(folder);
}

TEST(CaldrixStorePreviewFolder, EachRunGetsItsOwnPrivateFolderRemovedAtExit) {
    FixtureTree tree;
    tree.makeFolder("runtime");
    tree.makeFolder("tmp");
    tree.makeFolder("planted");
    // Links with the bare name wait in both places and lead to planted. If a run used that fixed
    // name, its files would end up there, so planted must still be empty at the end.
    tree.makeLink("runtime/CaldrixPreview", tree.path("planted").string());
    tree.makeLink("tmp/CaldrixPreview", tree.path("planted").string());

    std::vector<std::string> folders;
    {
        ScopedEnv runtime("XDG_RUNTIME_DIR", tree.path("runtime").c_str());
        ScopedEnv temp("TMPDIR", tree.path("tmp").c_str());
        // Two runs under the same environment, so that a name that is not made anew for each
        // process would show up as two equal folders.
        for (int run = 0; run < 2; ++run) {
            CommandResult child = runPreviewChild();
            ASSERT_EQ(child.status, 0) << child.output;
            std::string folder = lineValue(child.output, "folder");
            ASSERT_FALSE(folder.empty()) << child.output;
            EXPECT_EQ(lineValue(child.output, "store"), folder);
            EXPECT_EQ(lineValue(child.output, "isFolder"), "1");
            EXPECT_EQ(lineValue(child.output, "mode"), "700");
            EXPECT_EQ(fs::path(folder).parent_path(), tree.path("runtime"));
            EXPECT_EQ(fs::path(folder).filename().string().rfind("CaldrixPreview-", 0), 0u) << folder;
            // symlink_status looks at the path itself, so even a link with no target left there
            // would count as existing. Plain exists on the path would follow it and report
            // nothing.
            EXPECT_FALSE(fs::exists(fs::symlink_status(folder))) << folder << " outlived its process";
            folders.push_back(folder);
        }
    }
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_NE(folders[0], folders[1]);

    {
        // Without an absolute runtime folder the temporary folder is used.
        ScopedEnv runtime("XDG_RUNTIME_DIR", "relative/runtime");
        ScopedEnv temp("TMPDIR", tree.path("tmp").c_str());
        CommandResult child = runPreviewChild();
        ASSERT_EQ(child.status, 0) << child.output;
        std::string folder = lineValue(child.output, "folder");
        EXPECT_EQ(fs::path(folder).parent_path(), tree.path("tmp")) << child.output;
        EXPECT_EQ(lineValue(child.output, "mode"), "700");
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
    }

    EXPECT_TRUE(isEmptyFolder(tree.path("planted")));
    EXPECT_TRUE(fs::is_symlink(tree.path("runtime/CaldrixPreview")));
    EXPECT_TRUE(fs::is_symlink(tree.path("tmp/CaldrixPreview")));
    // Only the planted links are left: every run removed its own folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(tree.path("runtime")), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(tree.path("tmp")), fs::directory_iterator()), 1);
}

TEST_F(CaldrixStoreTest, QuitHookDeletesTheWholeDiskInventory) {
    auto store = preview();
    // Set before the index is created, so that an index kept under the cache folder lands in the
    // test's tree and not in the user's cache.
    ScopedEnv cache("XDG_CACHE_HOME", tree.root().c_str());
    WholeDiskStore &wholeDisk = store->diskStorage().wholeDisk;
    wholeDisk.index = std::make_shared<DiskUsageIndex>();
    // A copy, because the index is released before the test checks that its folder is gone.
    const std::string folder = wholeDisk.index->directory();
    ASSERT_TRUE(fs::is_directory(folder));
    // Must do two things: make the store let go of the index and delete its folder from the disk.
    // Each is checked below.
    DelegateHooks::live(*store).discardIndex();
    EXPECT_FALSE(wholeDisk.index);
    EXPECT_FALSE(fs::exists(folder));
}

} // namespace
} // namespace caldrix
