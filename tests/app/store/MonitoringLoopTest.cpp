/*
 * Runs the store's monitoring loop pass by pass against an engine, thermal source, notification
 * poster and pause that the test controls. start() answers the request for roast choices, which
 * leaves one sample pending; finishPass() completes that sample and any history request it leads
 * to; resume() ends the pause and so begins the next pass. The store's service callbacks read
 * plain fixture members such as visible, wallNow and passApplications when they are called, so
 * tests change these between passes. Each callback also records how far the others had got, and
 * the order of steps inside a pass is checked from those counts.
 */
#include "app/store/CaldrixStore.h"
#include "app/text/AppLocalization.h"
#include "core/base/WallClock.h"
#include "FixtureTree.h"
#include "platform/NotificationPoster.h"
#include "platform/ThermalState.h"
#include "platform/UserDefaults.h"
#include "SampleBuilder.h"
#include "StoreFakes.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace caldrix {
namespace {

using testing::DevServerBuilder;

// Tests write their dates as offsets from this value, so stopUnix + 2 reads as two seconds after
// the record was made.
constexpr double stopUnix = 1'700'000'000; // the record's date, seconds since 1970

// Holds every call so the test decides when and with what each completes.
class LoopEngine : public EngineActionCalls {
public:
    struct SampleCall {
        ApplicationMatching matching;
        std::function<int()> thermalLevel;
        bool visible = false;
        // finishPass empties this before running it, so an empty function means the sample was
        // already completed. finishPass asserts on that instead of completing one twice.
        Sampled done;
    };

    // Completes at once, unlike the sample, roast and history requests, so no test has to release
    // it.
    void resetAfterSleep(std::function<void()> done) override {
        if (done)
            done();
    }
    void sample(ApplicationMatching matching, std::function<int()> thermalLevel, bool isUIVisible,
                Sampled done) override {
        // Grows by one entry per pass begun, so the size of samples tells how many passes the loop
        // has started, the pending one included.
        samples.push_back({std::move(matching), std::move(thermalLevel), isUIVisible, std::move(done)});
    }
    void roastChoices(std::function<void(std::map<std::string, std::int64_t>)> done) override {
        roastRequests.push_back(std::move(done));
    }
    void setRoastChoices(std::map<std::string, std::int64_t> choices) override {
        choicesSet.push_back(std::move(choices));
    }
    void historyState(std::function<void(HistoryState)> done) override { historyRequests.push_back(std::move(done)); }

    std::vector<SampleCall> samples;
    std::vector<std::function<void(std::map<std::string, std::int64_t>)>> roastRequests;
    std::vector<std::map<std::string, std::int64_t>> choicesSet;
    std::vector<std::function<void(HistoryState)>> historyRequests;
};

class FakeThermal : public ThermalSource {
public:
    // Hands out the raw number without mapping it, so a value such as 7 reaches the engine's
    // callback unchanged and thermalFromLevel has to deal with it.
    int rawLevel() const override { return level; }
    int level = 0;
};

class RecordingPoster : public NotificationPoster {
public:
    // Keeps just the key of each post, in posting order; the other two strings are dropped, so
    // tests here do not pin their wording.
    void post(const QString &key, const QString &, const QString &) override { keys.push_back(key.toStdString()); }
    std::vector<std::string> keys;
};

ProcessIdentity loopIdentity(std::int32_t pid, double startUnix) {
    // The start is in microseconds while the argument is in seconds: stopUnix + 1 becomes
    // 1'700'000'001'000'000. Such values stay below 2^53, so the double holds whole microseconds
    // exactly. The boot value is the same for each identity made here, which leaves pid and start
    // to tell them apart.
    return ProcessIdentity{1'699'000'000, pid, static_cast<std::uint64_t>(startUnix * 1'000'000.0)};
}

// A Vite server whose root and one child are its members.
Service viteService(ProcessIdentity root, std::optional<std::string> folder = std::string("/p")) {
    ProcessSample::Fields fields;
    fields.id = root;
    fields.name = "node";
    fields.arguments = {"node", "node_modules/.bin/vite"};
    fields.cwd = folder;
    // A service without a folder gets neither a working directory nor a project. With the default
    // "/p" the restart finding is expected to carry the group "project:/p".
    if (folder)
        fields.project = Project(*folder, std::nullopt, "p", "Local project");
    ProcessSample::Fields child;
    // Same boot as the root, the next pid and a start 10 microseconds later, so root 600 gets
    // child 601 with an identity of its own.
    child.id = ProcessIdentity{root.boot, root.pid + 1, root.start + 10};
    child.name = "esbuild";
    return DevServerBuilder(fields).child(child);
}

StoppedService viteRecord(std::optional<std::string> folder = std::string("/p")) {
    // The recorded root has pid 500 and began a minute before the record's date. A service made
    // with loopIdentity(600, stopUnix + 1) therefore differs from it in both pid and start, and
    // began after the stop.
    return StoppedService{"Vite", folder, folder, loopIdentity(500, stopUnix - 60), Date::fromUnix(stopUnix)};
}

MonitorSnapshot snapshotAt(double unixDate, std::optional<double> cpu = 20) {
    // Processes, groups, services and findings stay empty unless the test adds them. Passing
    // std::nullopt for cpu gives a snapshot without a CPU reading, which is not the same as a
    // reading of 0.
    MonitorSnapshot::Fields fields;
    fields.date = Date::fromUnix(unixDate);
    fields.systemCPU = cpu;
    fields.logicalCores = 8;
    return MonitorSnapshot(std::move(fields));
}

Finding highCPUFinding(std::string id) {
    // The id is the one part that varies, so several of these in one snapshot differ by id alone.
    Finding finding;
    finding.id = std::move(id);
    finding.kind = FindingKind::highCPU;
    finding.title = "node is busy";
    finding.explanation = "80%+ of one CPU core for over a minute. May be intentional.";
    return finding;
}

int countOf(const std::vector<Finding> &findings, const std::string &id) {
    // Compares ids and ignores the kind, so a finding of another kind under the same id is counted
    // too. The test for a finding the engine already has depends on that.
    return static_cast<int>(
        std::count_if(findings.begin(), findings.end(), [&](const Finding &finding) { return finding.id == id; }));
}

// A live store over fakes, driven pass by pass by the test.
class MonitoringLoopTest : public ::testing::Test {
protected:
    MonitoringLoopTest()
        : defaults(settingsAt(tree.path("Caldrix.conf"))), languageDefaults(settingsAt(tree.path("Language.conf"))),
          localization({}, languageDefaults, untranslated), clock([this] { return wallNow; }) {
        StoreServices services;
        services.defaults = &defaults;
        // The store's side receives the ownership; the fixture keeps a bare pointer for steering
        // the engine. That pointer is usable only while the store keeps its engine alive.
        services.makeEngine = [this](std::optional<std::string>) -> std::unique_ptr<StoreEngine> {
            auto made = std::make_unique<LoopEngine>();
            engine = made.get();
            return made;
        };
        services.login = std::make_shared<ScriptedLogin>();
        services.updater = &updater;
        services.visibleUI = [this] { return visible; };
        // The read count doubles as the generation: the first read yields 1, the second 2. A test
        // can so tell from a sample which read its matcher came from.
        services.applicationMatching = [this] {
            ++matchingReads;
            return ApplicationMatching{{}, static_cast<std::uint64_t>(matchingReads)};
        };
        services.applicationsMatched = [this](const std::vector<ApplicationDescriptor> &applications) {
            matched.push_back(applications);
        };
        services.stopApplicationCatalog = [this] { ++catalogueStops; };
        services.monotonic = [this] { return monotonicNow; };
        services.thermal = thermal;
        // Keeps the continuation instead of starting a timer, so no real second passes and the
        // next pass waits for resume(). There is room for one continuation; a second request would
        // overwrite the first.
        services.afterSecond = [this](std::function<void()> next) { pause = std::move(next); };
        services.poster = poster;
        services.localization = &localization;
        // The roast choices set so far tell whether this pass's roast was made.
        services.dockFlame = [this](const MonitorSnapshot &fresh) {
            dockSteps.push_back({fresh.date, engine->choicesSet.size()});
        };
        services.cloudCapture = [this](const SharedSnapshot &fresh, const FlameArchive &collection) {
            // The metric is copied as a number at the time of the call because the archive goes on
            // changing with later passes. The address is kept as well, to check that the store
            // handed over its own archive and not a copy.
            cloudSteps.push_back({fresh->date, &collection, collection.metric("seconds"), dockSteps.size()});
        };
        // With std::nullopt in place of a snapshot the store is a live one. The services move into
        // it and their lambdas capture this, so the fixture's members must outlive the store.
        store = std::make_unique<CaldrixStore>(std::nullopt, tree.path("data").string(), std::move(services));
    }

    void start(std::map<std::string, std::int64_t> choices = {}) {
        // Starting asks for the saved roast choices and nothing more; the first sample is
        // requested when done delivers them. A failed ASSERT leaves this helper alone, and the
        // calling test goes on.
        store->start();
        ASSERT_EQ(engine->roastRequests.size(), 1u);
        auto done = std::move(engine->roastRequests.front());
        done(std::move(choices));
    }

    // Completes the pending sample and, on a visible pass, the history request.
    void finishPass(MonitorSnapshot fresh) {
        ASSERT_FALSE(engine->samples.empty());
        ASSERT_TRUE(engine->samples.back().done) << "no pending sample";
        // Moved out and cleared before the call, since the callback can lead back into the engine.
        // If it pushed to samples, the vector could reallocate and destroy a function that is
        // still running.
        auto done = std::move(engine->samples.back().done);
        engine->samples.back().done = nullptr;
        done(SharedSnapshot(std::move(fresh)), passApplications);
        // Visible passes append a request, hidden ones do not. After a hidden pass the last entry
        // is an emptied one from an earlier pass, so the function is tested as well as the vector;
        // calling an empty std::function would throw.
        if (!engine->historyRequests.empty() && engine->historyRequests.back()) {
            auto history = std::move(engine->historyRequests.back());
            engine->historyRequests.back() = nullptr;
            history(historyState);
        }
    }

    // Ends the pause, which starts the next pass.
    void resume() {
        ASSERT_TRUE(pause) << "no pause requested";
        auto next = std::move(pause);
        // Cleared before next() runs, because a pause requested during that call would otherwise
        // be erased afterwards and the loop could not be resumed.
        pause = nullptr;
        next();
    }

    void pass(MonitorSnapshot fresh) {
        // When pass() returns, the following sample is already pending. A test that then changes
        // visible does so after that sample was requested, yet the expectations go by the new
        // value: whether a pass publishes is settled when its sample completes, while
        // SampleCall::visible holds the value from the request.
        finishPass(std::move(fresh));
        resume();
    }

    // Declared first because the settings objects and the store take their paths from it; by the
    // same order it is destroyed last.
    FixtureTree tree;
    UserDefaults defaults;
    UserDefaults languageDefaults;
    AppLocalization localization;
    // Five seconds after the record's date, so a remembered service is still recent. It stands
    // still until a test moves it.
    Date wallNow = Date::fromUnix(stopUnix + 5);
    // Has to come after wallNow, which its lambda reads: members are initialized in the order of
    // declaration, not in that of the constructor's list.
    WallClock::Override clock;
    AppUpdater updater;
    bool visible = false;
    int matchingReads = 0;
    int catalogueStops = 0;
    std::vector<ApplicationDescriptor> passApplications; // what the engine's pass matched
    std::vector<std::vector<ApplicationDescriptor>> matched;
    // No test moves this, so anything the store times by the monotonic service sees no time pass
    // between passes.
    double monotonicNow = 100;
    std::shared_ptr<FakeThermal> thermal = std::make_shared<FakeThermal>();
    std::shared_ptr<RecordingPoster> poster = std::make_shared<RecordingPoster>();
    std::function<void()> pause;
    // What finishPass answers to the next history request. Tests change it between passes to play
    // an engine whose history has changed.
    StoreEngine::HistoryState historyState;
    LoopEngine *engine = nullptr;
    struct DockStep {
        Date date;
        // Equals the pass's index when the flame is handed the snapshot before that pass's roast:
        // on the third pass it is 2, and it would be 3 if the roast came first.
        std::size_t roastsBefore;
    };
    std::vector<DockStep> dockSteps;
    struct CloudStep {
        Date date;
        const FlameArchive *collection;
        double seconds; // the collection's, as handed over
        // Works like DockStep::roastsBefore: it equals the pass's index as long as the cloud gets
        // the snapshot before the flame does.
        std::size_t dockStepsBefore;
    };
    std::vector<CloudStep> cloudSteps;
    // Declared last so that it is destroyed first, while the services, settings and counters its
    // callbacks refer to still exist.
    std::unique_ptr<CaldrixStore> store;
};

// Hidden passes ----------------------------------------------------------------

TEST_F(MonitoringLoopTest, HiddenPassesFollowTheFiguresAndLeaveTheViewsAlone) {
    int snapshotSignals = 0, roastSignals = 0, cpuSignals = 0, countSignals = 0, copySignals = 0;
    store->rememberStoppedService(viteRecord());
    MonitorSnapshot shown = snapshotAt(stopUnix);
    // Root 600 began one second after the record's date, which on a visible pass would bring a
    // restart finding. The expectation at the end that no finding is shown has a meaning only
    // because of this service.
    shown.services.push_back(viteService(loopIdentity(600, stopUnix + 1)));
    store->setSnapshot(shown);
    // The observers are attached after setSnapshot, so the setup is not counted. Subscribing gives
    // no signal by itself, or the zeros expected below could not hold.
    Subscription watchSnapshot = store->snapshot.observe([&] { ++snapshotSignals; });
    Subscription watchRoast = store->roast.observe([&] { ++roastSignals; });
    Subscription watchMenuCPU = store->menuCPU.observe([&] { ++cpuSignals; });
    Subscription watchMenuFindingCount = store->menuFindingCount.observe([&] { ++countSignals; });
    Subscription watchIgnored = store->ignored.observe([&] { ++copySignals; });
    Subscription watchActions = store->actions.observe([&] { ++copySignals; });
    Subscription watchHistoryWarning = store->historyWarning.observe([&] { ++copySignals; });
    // Would signal historyWarning if a hidden pass fetched the history; with an empty warning such
    // a fetch could go unnoticed.
    historyState.warning = "History could not be saved.";

    start();
    // Integer division makes the steps: passes 0 to 9 read 10, passes 40 to 49 read 14, pass 50
    // has the error and passes 51 to 59 read 15. The error so falls on a step and adds one signal,
    // not two.
    for (int i = 0; i < 100; ++i) {
        // CPU steps every 10 passes, one pass has an error, findings step every 25.
        MonitorSnapshot fresh = snapshotAt(stopUnix + 100 + i, 10 + i / 10);
        if (i == 50)
            fresh.error = "Process measurements are unavailable. Last successful update is shown.";
        for (int f = 0; f < i / 25; ++f)
            fresh.findings.push_back(highCPUFinding("cpu:" + std::to_string(f)));
        ASSERT_EQ(engine->samples.size(), static_cast<std::size_t>(i + 1));
        EXPECT_FALSE(engine->samples.back().visible);
        finishPass(fresh);
        // The latest snapshot moves on with each pass even while hidden; the shown one, checked
        // after the loop, keeps its first date.
        EXPECT_EQ(store->latestSnapshot->date, fresh.date);
        if (i == 50)
            EXPECT_FALSE(store->menuCPU.get().has_value());
        else
            EXPECT_EQ(store->menuCPU.get(), std::optional<double>(10 + i / 10));
        EXPECT_EQ(store->menuFindingCount.get(), i / 25);
        resume();
    }

    EXPECT_EQ(snapshotSignals, 0);
    EXPECT_EQ(roastSignals, 0);
    // 10, 11, 12, 13, 14, absent, 15, 16, 17, 18, 19.
    EXPECT_EQ(cpuSignals, 11);
    // The count is 0 up to pass 24 and becomes 1, 2 and 3 at passes 25, 50 and 75. The starting 0
    // is no change and does not signal, and the error on pass 50 does not hide that pass's two
    // findings.
    EXPECT_EQ(countSignals, 3);
    EXPECT_EQ(copySignals, 0);
    EXPECT_TRUE(engine->historyRequests.empty());
    EXPECT_EQ(store->snapshot.get().date, shown.date);
    EXPECT_TRUE(store->snapshot.get().findings.empty()); // no restarted finding while hidden
    EXPECT_EQ(store->stoppedServices.size(), 1u);
    EXPECT_EQ(store->roast.get().id, "initial");
    EXPECT_EQ(store->latestSnapshot->findings.size(), 3u);
}

TEST_F(MonitoringLoopTest, EveryPassesSampleReachesTheCollection) {
    start();
    // Hidden and visible passes a second apart; the engine hands the third
    // sample over again, which the collection does not count twice.
    const double dates[] = {stopUnix + 100, stopUnix + 101, stopUnix + 102, stopUnix + 102, stopUnix + 103};
    // An odd index is visible and an even one hidden, so the repeated date falls once on a hidden
    // pass (i = 2) and once on a visible one (i = 3).
    for (std::size_t i = 0; i < std::size(dates); ++i) {
        visible = i % 2 == 1;
        pass(snapshotAt(dates[i], 30 + static_cast<double>(i)));
    }
    const FlameArchive &archive = store->collection().collection.get().archive();
    // The gaps between dates add up: nothing for the first sample, then 1, 1, 0 for the repeat,
    // and 1, which makes 3.
    EXPECT_EQ(archive.metric("seconds"), 3);
    ASSERT_EQ(archive.days.size(), 1u);
    // The last sample has the highest reading, 30 + 4 = 34, and it comes right after the repeat,
    // so a repeat must not keep later samples from being taken in.
    EXPECT_EQ(archive.days[0].peakCPU, std::optional<double>(34));
}

// Publishing ---------------------------------------------------------------------

struct PublishCase {
    const char *name;
    std::optional<std::string> firstError;
    // Seconds added to the first snapshot's date; 0 repeats the date and a negative value goes
    // back in time.
    double secondDateOffset;
    std::optional<std::string> secondError;
    // Whether the second snapshot replaces the shown one. The first is published in all cases.
    bool published;
};

class MonitoringLoopPublish : public MonitoringLoopTest, public ::testing::WithParamInterface<PublishCase> {};

TEST_P(MonitoringLoopPublish, PublishesOnlyANewDateOrError) {
    visible = true;
    int snapshotSignals = 0, roastSignals = 0;
    Subscription watchSnapshot = store->snapshot.observe([&] { ++snapshotSignals; });
    Subscription watchRoast = store->roast.observe([&] { ++roastSignals; });
    start();

    MonitorSnapshot first = snapshotAt(stopUnix + 100);
    first.error = GetParam().firstError;
    pass(first);
    ASSERT_EQ(snapshotSignals, 1);
    // This is the sample already pending for the second pass; its flag was taken when that pass
    // began.
    EXPECT_TRUE(engine->samples.back().visible);

    // Other contents under the same date and error still count as the same snapshot.
    MonitorSnapshot second = snapshotAt(stopUnix + 100 + GetParam().secondDateOffset, 55);
    second.error = GetParam().secondError;
    // Differs from the 8 cores of the first snapshot, so the core count tells below which of the
    // two is shown: 16 for the second, 8 if the first stayed.
    second.logicalCores = 16;
    pass(second);

    EXPECT_EQ(snapshotSignals, GetParam().published ? 2 : 1);
    EXPECT_EQ(store->snapshot.get().logicalCores, GetParam().published ? 16 : 8);
    EXPECT_EQ(store->snapshot.get().error, GetParam().published ? second.error : first.error);
    // The unpublished snapshot still becomes the latest one, so the loop's own figures never lag
    // behind the views' copy.
    EXPECT_EQ(store->latestSnapshot->logicalCores, 16);
    // The roast is published with the snapshot; without processes it waits for a reading.
    EXPECT_EQ(roastSignals, snapshotSignals);
    EXPECT_EQ(store->roast.get().topic, "unknown");
}

const char *const unavailable = "Process measurements are unavailable. Last successful update is shown.";

// The earlierDate row shows that dates are compared for difference and not for being later, so a
// clock that was set back does not freeze the views. The row names become parts of test names,
// where GoogleTest takes only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, MonitoringLoopPublish,
                         ::testing::Values(PublishCase{"repeated", std::nullopt, 0, std::nullopt, false},
                                           PublishCase{"repeatedWithError", unavailable, 0, unavailable, false},
                                           PublishCase{"errorAppears", std::nullopt, 0, unavailable, true},
                                           PublishCase{"errorClears", unavailable, 0, std::nullopt, true},
                                           PublishCase{"errorChanges", unavailable, 0, "Another failure.", true},
                                           PublishCase{"newDate", std::nullopt, 1, std::nullopt, true},
                                           PublishCase{"earlierDate", std::nullopt, -1, std::nullopt, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MonitoringLoopTest, ErrorSnapshotClearsMenuCPUAndIsPublished) {
    visible = true;
    start();
    pass(snapshotAt(stopUnix + 100, 30));
    ASSERT_EQ(store->menuCPU.get(), std::optional<double>(30));
    // Date and CPU equal those of the previous pass, so the error alone causes the change. The
    // menu figure goes away although the snapshot still holds a reading of 30.
    MonitorSnapshot failed = snapshotAt(stopUnix + 100, 30);
    failed.error = unavailable;
    pass(failed);
    EXPECT_FALSE(store->menuCPU.get().has_value());
    EXPECT_EQ(store->snapshot.get().error, std::optional<std::string>(unavailable));
}

// History copies -----------------------------------------------------------------

TEST_F(MonitoringLoopTest, VisiblePassesShareTheHistoryState) {
    int ignoredSignals = 0, actionSignals = 0, warningSignals = 0;
    Subscription watchIgnored = store->ignored.observe([&] { ++ignoredSignals; });
    Subscription watchActions = store->actions.observe([&] { ++actionSignals; });
    Subscription watchHistoryWarning = store->historyWarning.observe([&] { ++warningSignals; });
    // Kept in a variable so that an equal ActionHistory can be built from the same record further
    // down.
    HistoryRecord record = HistoryRecord::make(Date::fromUnix(stopUnix), "Stopped Vite", "2 processes");
    historyState = {IgnoredFindings({{"cpu:a", Date::fromUnix(stopUnix)}}), ActionHistory({record}),
                    std::string("Could not save history.")};

    visible = true;
    start();
    pass(snapshotAt(stopUnix + 100));
    // One request per visible pass. The later passes repeat the snapshot date and still raise the
    // count to 3, so the fetch does not depend on the snapshot being published.
    EXPECT_EQ(engine->historyRequests.size(), 1u);
    // The engine's values themselves, not copies of them.
    EXPECT_EQ(&store->ignored.get().get(), &historyState.ignored.get());
    EXPECT_EQ(&store->actions.get().get(), &historyState.actions.get());
    EXPECT_EQ(store->historyWarning.get(), historyState.warning);
    EXPECT_EQ(ignoredSignals, 1);
    EXPECT_EQ(actionSignals, 1);
    EXPECT_EQ(warningSignals, 1);

    // The same state again, or an equal one made anew: nothing signals, so
    // the settings rows are not built again.
    pass(snapshotAt(stopUnix + 100));
    // Equal contents in a new object. If the store compared addresses rather than contents, this
    // pass would signal actions again.
    historyState.actions = ActionHistory({record});
    pass(snapshotAt(stopUnix + 100));
    EXPECT_EQ(engine->historyRequests.size(), 3u);
    EXPECT_EQ(ignoredSignals, 1);
    EXPECT_EQ(actionSignals, 1);
    EXPECT_EQ(warningSignals, 1);

    // Two of the three values change while actions stays as it was, so its count has to remain 1
    // as the other two reach 2: each copy signals for itself.
    historyState.ignored = IgnoredFindings();
    historyState.warning.reset();
    pass(snapshotAt(stopUnix + 101));
    EXPECT_TRUE(store->ignored.get().empty());
    EXPECT_FALSE(store->historyWarning.get().has_value());
    EXPECT_EQ(ignoredSignals, 2);
    EXPECT_EQ(actionSignals, 1);
    EXPECT_EQ(warningSignals, 2);

    // The sample now pending was requested while visible. Hiding before it completes is enough to
    // skip the history request, so the count stays at 4.
    visible = false;
    pass(snapshotAt(stopUnix + 102));
    EXPECT_EQ(engine->historyRequests.size(), 4u);
}

// Restarted-server watch -------------------------------------------------------

class MonitoringLoopRestarted : public MonitoringLoopTest {
protected:
    MonitoringLoopRestarted() {
        visible = true;
        // Remembered before the loop starts, so the very first pass already has a record to watch
        // for.
        store->rememberStoppedService(viteRecord());
    }

    MonitorSnapshot withService(double unixDate, const Service &service) {
        MonitorSnapshot fresh = snapshotAt(unixDate);
        // Gives the snapshot a finding of the engine's own; without it the tests could not tell
        // whether the restart finding goes to the front or the back.
        fresh.findings.push_back(highCPUFinding("cpu:engine"));
        fresh.services.push_back(service);
        return fresh;
    }

    // Begins one second after the record's date. The key below repeats the same arguments and has
    // to change together with this line.
    ProcessIdentity restarted = loopIdentity(600, stopUnix + 1);
    std::string key = "restarted:" + loopIdentity(600, stopUnix + 1).id();
};

TEST_F(MonitoringLoopRestarted, AddsOneFindingAtTheFrontOnEveryVisiblePass) {
    Service service = viteService(restarted);
    int snapshotSignals = 0;
    Subscription watchSnapshot = store->snapshot.observe([&] { ++snapshotSignals; });
    start();

    pass(withService(stopUnix + 2, service));
    // Refers into the shown snapshot, so it is good only until the next pass publishes another.
    // The checks after later passes fetch the findings anew.
    const std::vector<Finding> &findings = store->snapshot.get().findings;
    ASSERT_EQ(findings.size(), 2u);
    const Finding &finding = findings.front();
    EXPECT_EQ(finding.id, key);
    EXPECT_EQ(finding.kind, FindingKind::restarted);
    EXPECT_EQ(finding.title, "Vite started again");
    EXPECT_EQ(finding.explanation,
              "A new instance appeared after the reviewed service stopped. A parent tool may have restarted it.");
    EXPECT_EQ(finding.groupID, std::optional<std::string>("project:/p"));
    // The root comes first and its child second, in the order of the service's members.
    EXPECT_EQ(finding.targets, (std::vector<ProcessIdentity>{service.members[0].id, service.members[1].id}));
    // The start of the new root, not the snapshot's date (stopUnix + 2) nor the wall clock
    // (stopUnix + 5).
    EXPECT_EQ(finding.firstSeen, Date::fromUnix(stopUnix + 1));
    EXPECT_EQ(findings[1].id, "cpu:engine");
    EXPECT_EQ(snapshotSignals, 2); // the publish, then the inserted finding
    // Only the engine's findings count in the menu bar.
    EXPECT_EQ(store->menuFindingCount.get(), 1);

    // A repeated snapshot is not published; the shown one keeps a single finding.
    pass(withService(stopUnix + 2, service));
    EXPECT_EQ(countOf(store->snapshot.get().findings, key), 1);
    EXPECT_EQ(store->snapshot.get().findings.front().id, key);

    // The next published snapshot lacks it; the watch adds it again while the record lives.
    wallNow = Date::fromUnix(stopUnix + 120);
    pass(withService(stopUnix + 3, service));
    EXPECT_EQ(store->snapshot.get().findings.size(), 2u);
    EXPECT_EQ(countOf(store->snapshot.get().findings, key), 1);
    EXPECT_EQ(store->snapshot.get().findings.front().id, key);
    EXPECT_EQ(store->stoppedServices.size(), 1u);

    // The record lives through 120 seconds after its date and is gone at 121. The wall clock
    // decides this: the snapshot's own date is just stopUnix + 4.
    wallNow = Date::fromUnix(stopUnix + 121);
    pass(withService(stopUnix + 4, service));
    EXPECT_TRUE(store->stoppedServices.empty());
    EXPECT_EQ(countOf(store->snapshot.get().findings, key), 0);
    EXPECT_EQ(store->snapshot.get().findings.size(), 1u);
}

TEST_F(MonitoringLoopRestarted, AFindingTheEngineAlreadyHasIsNotAddedAgain) {
    start();
    MonitorSnapshot fresh = withService(stopUnix + 2, viteService(restarted));
    // Has the restart key but the kind highCPU. That the watch adds nothing shows that it goes by
    // the id alone.
    Finding existing = highCPUFinding(key);
    fresh.findings.push_back(existing);
    pass(fresh);
    EXPECT_EQ(countOf(store->snapshot.get().findings, key), 1);
    EXPECT_EQ(store->snapshot.get().findings.size(), 2u);
}

// Which records and services match lives in core; the store hands it the
// ignored map.
TEST_F(MonitoringLoopRestarted, AnIgnoredRestartIsNotAdded) {
    store->setIgnored(IgnoredFindings({{key, Date::fromUnix(stopUnix)}}));
    // A visible pass takes over the engine's history state, and an empty map there would replace
    // the one just set. Both sides therefore have to hold the ignored key.
    historyState.ignored = store->ignored.get();
    start();
    pass(withService(stopUnix + 2, viteService(restarted)));
    EXPECT_EQ(countOf(store->snapshot.get().findings, key), 0);
    EXPECT_EQ(store->snapshot.get().findings.size(), 1u);
}

TEST_F(MonitoringLoopRestarted, EachRecordAddsItsOwnFinding) {
    Service web = viteService(restarted);
    // Same start as the first service but another pid and another folder, so each record has one
    // service of its own folder to match.
    Service docs = viteService(loopIdentity(800, stopUnix + 1), std::string("/docs"));
    store->rememberStoppedService(viteRecord(std::string("/docs")));
    start();

    MonitorSnapshot fresh = withService(stopUnix + 2, web);
    fresh.services.push_back(docs);
    pass(fresh);
    const std::vector<Finding> &findings = store->snapshot.get().findings;
    ASSERT_EQ(findings.size(), 3u);
    // In record order, each at the front: the later record's finding comes first.
    EXPECT_EQ(findings[0].id, "restarted:" + docs.id());
    EXPECT_EQ(findings[1].id, key);
    EXPECT_EQ(findings[2].id, "cpu:engine");
}

// Loop inputs --------------------------------------------------------------------

TEST_F(MonitoringLoopTest, EveryPassHandsItsSnapshotToTheTaskbarFlameOnceBeforeTheRoast) {
    start();
    const double dates[] = {stopUnix + 100, stopUnix + 101, stopUnix + 101, stopUnix + 102};
    for (std::size_t i = 0; i < std::size(dates); ++i) {
        // Visibility alternates and one date repeats, so the flame is shown to get its snapshot on
        // hidden passes and on unpublished repeats too.
        visible = i % 2 == 0;
        pass(snapshotAt(dates[i]));
        ASSERT_EQ(dockSteps.size(), i + 1) << "pass " << i;
        EXPECT_EQ(dockSteps[i].date, Date::fromUnix(dates[i])) << "pass " << i;
        EXPECT_EQ(dockSteps[i].roastsBefore, i) << "pass " << i << ": the roast came first";
        // The choices go back once per pass, also for the repeated date, which keeps roastsBefore
        // equal to the index.
        EXPECT_EQ(engine->choicesSet.size(), i + 1);
    }
}

using MonitoringLoopCloud = MonitoringLoopTest;

TEST_F(MonitoringLoopCloud, EveryPassHandsItsSnapshotAndTheCollectionToTheCloudAfterTheCollectionSawIt) {
    start();
    const double dates[] = {stopUnix + 100, stopUnix + 101, stopUnix + 101, stopUnix + 103};
    // Running totals that include the pass's own gap: 0 for the first sample, 1 a second later,
    // still 1 for the repeat, then 3 after a gap of two seconds. If the cloud came before the
    // collection, the second entry would be 0.
    const double seconds[] = {0, 1, 1, 3};
    for (std::size_t i = 0; i < std::size(dates); ++i) {
        visible = i % 2 == 1;
        pass(snapshotAt(dates[i]));
        ASSERT_EQ(cloudSteps.size(), i + 1) << "pass " << i;
        EXPECT_EQ(cloudSteps[i].date, Date::fromUnix(dates[i])) << "pass " << i;
        EXPECT_EQ(cloudSteps[i].collection, &store->collection().collection.get().archive()) << "pass " << i;
        EXPECT_EQ(cloudSteps[i].seconds, seconds[i]) << "pass " << i << ": this pass already counted";
        // Together with the test above, this fixes the order inside a pass: collection, cloud,
        // taskbar flame, then the roast choices.
        EXPECT_EQ(cloudSteps[i].dockStepsBefore, i) << "pass " << i << ": before the taskbar flame";
    }
}

TEST_F(MonitoringLoopTest, EachPassTakesTheCataloguesMatcherAndHandsBackWhatTheEngineMatched) {
    start();
    // start() has already begun the first pass, so one read has happened before any sample
    // completes.
    ASSERT_EQ(matchingReads, 1);
    ASSERT_EQ(engine->samples.size(), 1u);
    EXPECT_EQ(engine->samples[0].matching.generation, 1u);

    // Set while the first sample is pending; finishPass hands it over with that sample and the
    // store passes it on to applicationsMatched.
    passApplications = {{"/opt/App", "app", "App", 41, std::nullopt}};
    pass(snapshotAt(stopUnix + 100));
    EXPECT_EQ(matchingReads, 2) << "the matcher goes with every pass";
    EXPECT_EQ(engine->samples.back().matching.generation, 2u);
    ASSERT_EQ(matched.size(), 1u);
    EXPECT_EQ(matched.back(), passApplications);

    // An empty list is handed on like any other and adds its own entry to matched. If it were
    // skipped, the catalogue would keep the application from the pass before.
    passApplications.clear();
    pass(snapshotAt(stopUnix + 101));
    ASSERT_EQ(matched.size(), 2u);
    EXPECT_TRUE(matched.back().empty()) << "a closed application leaves with the pass that no longer lists it";
}

TEST_F(MonitoringLoopTest, ShuttingDownStopsTheCataloguesWorker) {
    start();
    EXPECT_EQ(catalogueStops, 0);
    store->shutDown();
    EXPECT_EQ(catalogueStops, 1);
}

struct LevelCase {
    int level;
    Thermal thermal;
};

class MonitoringLoopThermalLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(MonitoringLoopThermalLevel, MapsKnownLevelsElseNominal) {
    EXPECT_EQ(thermalFromLevel(GetParam().level), GetParam().thermal);
}

// 0 to 3 are the known levels. 4 is the first above them, 7 lies further out and -1 below, and
// those three map to nominal.
INSTANTIATE_TEST_SUITE_P(Levels, MonitoringLoopThermalLevel,
                         ::testing::Values(LevelCase{0, Thermal::nominal}, LevelCase{1, Thermal::fair},
                                           LevelCase{2, Thermal::serious}, LevelCase{3, Thermal::critical},
                                           LevelCase{4, Thermal::nominal}, LevelCase{7, Thermal::nominal},
                                           LevelCase{-1, Thermal::nominal}));

TEST_F(MonitoringLoopTest, TheEngineReadsTheThermalLevelItself) {
    thermal->level = 7;
    start();
    ASSERT_EQ(engine->samples.size(), 1u);
    ASSERT_TRUE(engine->samples[0].thermalLevel);
    EXPECT_EQ(engine->samples[0].thermalLevel(), 7);
    EXPECT_EQ(thermalFromLevel(engine->samples[0].thermalLevel()), Thermal::nominal);
    // Read when the engine calls it, not when the pass began.
    thermal->level = 3;
    EXPECT_EQ(engine->samples[0].thermalLevel(), 3);
}

TEST_F(MonitoringLoopTest, RoastChoicesComeFromTheArchiveBeforeTheFirstPassAndGoBackEachPass) {
    // Calls the store directly instead of the helper, to look at the state before the choices
    // arrive: neither a sample nor a matcher read has happened yet.
    store->start();
    ASSERT_EQ(engine->roastRequests.size(), 1u);
    EXPECT_TRUE(engine->samples.empty());
    EXPECT_EQ(matchingReads, 0);

    std::map<std::string, std::int64_t> choices{{"headline.cpu", 3}, {"topic.fans", 1}};
    auto done = std::move(engine->roastRequests.front());
    done(choices);
    // The choices are taken over as given, unknown keys included; clearing them out is left to the
    // first draw.
    EXPECT_EQ(store->roastEngine().choices, choices);
    ASSERT_EQ(engine->samples.size(), 1u);

    // The first pass draws even while hidden; keys of other layouts go.
    pass(snapshotAt(stopUnix + 100));
    ASSERT_EQ(engine->choicesSet.size(), 1u);
    EXPECT_FALSE(engine->choicesSet[0].count("headline.cpu"));
    // The snapshot has no processes, so the draw comes from the "unknown" topic, and its cursor
    // stands at 1 after one draw.
    EXPECT_EQ(engine->choicesSet[0].at("deck-v2:unknown:cursor"), 1);
    EXPECT_EQ(store->roast.get().id, "initial") << "hidden passes publish nothing";

    visible = true;
    pass(snapshotAt(stopUnix + 101));
    ASSERT_EQ(engine->choicesSet.size(), 2u);
    EXPECT_EQ(engine->choicesSet[1], engine->choicesSet[0]) << "the headline is kept";
    std::string drawn = store->roast.get().id;
    // rfind with position 0 can match only at the start, so this checks that the id begins with
    // "unknown:".
    EXPECT_EQ(drawn.rfind("unknown:", 0), 0u) << drawn;

    // Hidden passes never rotate an old headline; a visible one does.
    visible = false;
    pass(snapshotAt(stopUnix + 400));
    // Five minutes after the first draw the cursor is still 1, as the pass was hidden. The visible
    // pass one second later moves it to 2 and changes the headline.
    EXPECT_EQ(engine->choicesSet.back(), engine->choicesSet[0]);
    visible = true;
    pass(snapshotAt(stopUnix + 401));
    EXPECT_EQ(engine->choicesSet.back().at("deck-v2:unknown:cursor"), 2);
    EXPECT_NE(store->roast.get().id, drawn);
}

TEST_F(MonitoringLoopTest, StartsOnce) {
    start();
    // The loop is already running with a sample pending; a second start must neither ask for the
    // choices again nor begin a second pass beside the first.
    store->start();
    EXPECT_EQ(engine->roastRequests.size(), 1u);
    EXPECT_EQ(engine->samples.size(), 1u);
}

// Cancellation -------------------------------------------------------------------

TEST_F(MonitoringLoopTest, CancellingDuringThePauseEndsTheLoop) {
    start();
    pass(snapshotAt(stopUnix + 100));
    // Completes the second sample but leaves its pause open, so that stopLoop falls between two
    // passes.
    finishPass(snapshotAt(stopUnix + 101));
    ASSERT_TRUE(pause);
    store->stopLoop();
    // Runs the continuation that was stored before the stop. It must see that the loop has ended,
    // so samples stays at the two entries from start() and the first pass.
    resume();
    EXPECT_EQ(engine->samples.size(), 2u);
}

TEST_F(MonitoringLoopTest, CancellingDuringASampleEndsTheLoopAtTheBoundary) {
    visible = true;
    start();
    store->stopLoop();
    finishPass(snapshotAt(stopUnix + 100));
    // A sample under way when the loop stops is still taken in; what the stop prevents is the next
    // pass.
    EXPECT_EQ(store->latestSnapshot->date, Date::fromUnix(stopUnix + 100));
    if (pause)
        resume();
    // Holds whether the store ends at once or asks for one more pause first; the check above
    // allows for both.
    EXPECT_EQ(engine->samples.size(), 1u);
}

// Notifications from the loop ----------------------------------------------------

MonitorSnapshot alarming(Date date) {
    // Holds one process and a critical thermal state. The fans keep their defaults, so a fan alert
    // needs changes by the caller.
    MonitorSnapshot fresh = snapshotAt(date.unixSeconds());
    ProcessSample::Fields process;
    process.id = loopIdentity(42, stopUnix - 600);
    process.name = "node";
    fresh.processes.push_back(ProcessSample(process));
    fresh.thermal = Thermal::critical;
    return fresh;
}

TEST_F(MonitoringLoopTest, NotificationsPostOnHiddenAndVisiblePassesWhenOn) {
    store->assignNotifications(true);
    start();
    pass(alarming(wallNow));
    EXPECT_EQ(poster->keys, std::vector<std::string>{"thermal"});

    visible = true;
    MonitorSnapshot fans = alarming(wallNow);
    fans.fans.availability = FanAvailability::available;
    fans.fans.level = FanLevel::takeoff;
    // A new date one second on, so the second snapshot is not a repeat of the first.
    fans.date = wallNow + 1;
    finishPass(fans);
    // The second snapshot is still critical, yet "thermal" appears just once: a lasting state does
    // not post again on the next pass, while the new fan alert does.
    EXPECT_EQ(poster->keys, (std::vector<std::string>{"thermal", "fans"}));
}

TEST_F(MonitoringLoopTest, NotificationsOffPostNothing) {
    start();
    pass(alarming(wallNow));
    visible = true;
    MonitorSnapshot fans = alarming(wallNow + 1);
    fans.fans.availability = FanAvailability::available;
    fans.fans.level = FanLevel::takeoff;
    pass(fans);
    EXPECT_TRUE(poster->keys.empty());
    // With notifications off no dates are recorded either, not just no posts.
    EXPECT_TRUE(store->notificationDates().empty());
}

} // namespace
} // namespace caldrix
