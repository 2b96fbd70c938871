/*
 * Checks when the store turns a monitor snapshot into desktop notifications, what they say, and
 * how the last post dates are remembered. Tests build a calm snapshot, add alarms to it, pass it
 * to notifyIfNeeded and inspect a recording poster together with the saved "notificationDates"
 * map. Time comes from the fixture's now, which the clock override reads, so a test moves time by
 * assigning it and must date its snapshots to match. The same settings object backs the store and
 * the assertions, which lets tests seed, delete and compare dates around the calls. One case
 * starts the test binary again to prove that the dates survive into another process.
 */
#include "app/store/CaldrixStore.h"
#include "app/text/AppLocalization.h"
#include "ChildProcess.h"
#include "core/base/WallClock.h"
#include "core/text/TranslationCatalog.h"
#include "FixtureTree.h"
#include "platform/NotificationPoster.h"
#include "platform/ThermalState.h"
#include "platform/UserDefaults.h"
#include "StoreFakes.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <QTimeZone>
#include <sstream>

namespace caldrix {
namespace {

// A whole number of seconds, so converting to QDateTime and printing as an integer lose nothing
// when dates are compared for equality.
constexpr double startUnix = 1'700'000'000;

struct Post {
    std::string key;
    std::string title;
    std::string body;
};

// Stands in for the desktop: it records each post in arrival order, so tests can check order as
// well as content.
class PolicyPoster : public NotificationPoster {
public:
    void post(const QString &key, const QString &title, const QString &body) override {
        posts.push_back({key.toStdString(), title.toStdString(), body.toStdString()});
    }
    std::vector<std::string> keys() const {
        std::vector<std::string> list;
        for (const Post &post : posts)
            list.push_back(post.key);
        return list;
    }
    std::vector<Post> posts;
};

// A store posting to poster, over the action engine: these tests never start
// the loop.
StoreServices servicesOver(UserDefaults &defaults, std::shared_ptr<NotificationPoster> poster,
                           AppLocalization *localization) {
    StoreServices services = actionEngineServices(defaults);
    services.updater = &AppUpdater::shared();
    services.poster = std::move(poster);
    // Kept as a plain pointer, so the localization must outlive the store. The child process test
    // passes null here.
    services.localization = localization;
    return services;
}

// The explanation is the same for each finding made here; tests expect that text back as the
// notification body.
Finding policyFinding(std::string id, FindingKind kind, std::string title) {
    Finding made;
    made.id = std::move(id);
    made.kind = kind;
    made.title = std::move(title);
    made.explanation = "80%+ of one CPU core for over a minute. May be intentional.";
    return made;
}

// A complete snapshot with one process and nothing to notify about.
MonitorSnapshot calm(Date date) {
    MonitorSnapshot::Fields fields;
    fields.date = date;
    fields.logicalCores = 8;
    fields.systemCPU = 12;
    ProcessSample::Fields process;
    // One process has to be present: the noProcesses case below shows that a snapshot with an
    // empty list posts nothing, whatever else is alarming.
    process.id = ProcessIdentity{1'699'000'000, 42, 1'699'500'000'000'000};
    process.name = "node";
    fields.processes.push_back(ProcessSample(process));
    return MonitorSnapshot(std::move(fields));
}

// Takes and returns the snapshot by value, so calls nest with withFans and calm without changing a
// snapshot the caller still holds.
MonitorSnapshot withThermal(MonitorSnapshot snapshot, Thermal thermal) {
    snapshot.thermal = thermal;
    return snapshot;
}

MonitorSnapshot withFans(MonitorSnapshot snapshot, FanAvailability availability, FanLevel level) {
    snapshot.fans.availability = availability;
    snapshot.fans.level = level;
    return snapshot;
}

// Drops any fraction of a second, so use it for expectations on whole-second dates.
QDateTime qtDate(Date date) {
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(date.unixSeconds()), QTimeZone::utc());
}

class NotificationPolicyTest : public ::testing::Test {
protected:
    NotificationPolicyTest()
        : languageDefaults(settingsAt(tree.path("Language.conf"))), localization({}, languageDefaults, untranslated),
          clock([this] { return now; }) {
        defaults = std::make_unique<UserDefaults>(settingsAt(tree.path("Caldrix.conf")));
        // Points at the object defaults owns, the same one the store is given, so a change through
        // raw is a change to the store's settings.
        raw = defaults.get();
    }

    // Built on first use, so a test can seed the settings before the store exists. Later calls
    // return the same store with its remembered dates.
    CaldrixStore &store() {
        if (!m_store)
            m_store = std::make_unique<CaldrixStore>(std::nullopt, std::string("/nonexistent/notify"),
                                                     servicesOver(*defaults, poster, &localization));
        return *m_store;
    }

    // Reads the settings rather than the store's own map, so it shows what was written. It is
    // empty when nothing has been saved, which differs from a saved map with no entries.
    std::optional<std::map<QString, QDateTime>> stored() const { return defaults->dateMap("notificationDates"); }

    // Order matters here: members are built from top to bottom and destroyed in reverse. The tree
    // exists before the settings files placed in it, now before the clock that reads it, and the
    // store, declared last, goes before the settings, localization and clock it was built over.
    FixtureTree tree;
    UserDefaults *raw = nullptr;
    std::unique_ptr<UserDefaults> defaults;
    UserDefaults languageDefaults;
    AppLocalization localization;
    Date now = Date::fromUnix(startUnix);
    WallClock::Override clock;
    std::shared_ptr<PolicyPoster> poster = std::make_shared<PolicyPoster>();

private:
    std::unique_ptr<CaldrixStore> m_store;
};

// Freshness gate -----------------------------------------------------------------

struct AgeCase {
    const char *name;
    // Seconds between the snapshot's date and now; 0 means it was taken this instant.
    double age;
    bool posts;
};

class NotificationPolicyAge : public NotificationPolicyTest, public ::testing::WithParamInterface<AgeCase> {};

// The limit excludes its edge: 14.9 seconds still posts, exactly 15 does not. A rejected snapshot
// must also leave no saved dates.
TEST_P(NotificationPolicyAge, OnlySnapshotsYoungerThanFifteenSecondsPost) {
    store().notifyIfNeeded(withThermal(calm(now - GetParam().age), Thermal::critical));
    EXPECT_EQ(poster->posts.size(), GetParam().posts ? 1u : 0u);
    EXPECT_EQ(stored().has_value(), GetParam().posts);
}

INSTANTIATE_TEST_SUITE_P(Ages, NotificationPolicyAge,
                         ::testing::Values(AgeCase{"fresh", 0, true}, AgeCase{"almostStale", 14.9, true},
                                           AgeCase{"fifteenSeconds", 15, false}, AgeCase{"old", 600, false}),
                         [](const auto &info) { return std::string(info.param.name); });

struct IncompleteCase {
    const char *name;
    bool withError;
    bool withProcesses;
};

class NotificationPolicyIncomplete : public NotificationPolicyTest,
                                     public ::testing::WithParamInterface<IncompleteCase> {};

// Combines a finding, critical heat and fans at takeoff, each of which posts on its own in other
// tests, so silence here can come only from the error or the empty process list.
TEST_P(NotificationPolicyIncomplete, PostsNothingEvenWithEverythingAlarming) {
    MonitorSnapshot snapshot =
        withFans(withThermal(calm(now), Thermal::critical), FanAvailability::available, FanLevel::takeoff);
    snapshot.findings.push_back(policyFinding("cpu:a", FindingKind::highCPU, "node is busy"));
    if (GetParam().withError)
        snapshot.error = "Process measurements are unavailable. Last successful update is shown.";
    if (!GetParam().withProcesses)
        snapshot.processes.clear();
    store().notifyIfNeeded(snapshot);
    EXPECT_TRUE(poster->posts.empty());
    EXPECT_TRUE(store().notificationDates().empty());
    EXPECT_FALSE(raw->contains("notificationDates"));
}

INSTANTIATE_TEST_SUITE_P(Cases, NotificationPolicyIncomplete,
                         ::testing::Values(IncompleteCase{"error", true, true},
                                           IncompleteCase{"noProcesses", false, false},
                                           IncompleteCase{"both", true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Repeat limit -------------------------------------------------------------------

// The name a finding was composed from is isolated in the title, its
// direction controls shown as markers; the catalogue's words stay.
TEST_F(NotificationPolicyTest, AFindingsNameIsIsolatedInItsTitle) {
    MonitorSnapshot snapshot = calm(now);
    // U+202E is the right-to-left override, which would make the end of this name display as
    // "exe.png".
    snapshot.findings.push_back(
        policyFinding("cpu:app:/opt/evil", FindingKind::highCPU, "evil\u202Egnp.exe is working overtime"));
    store().notifyIfNeeded(snapshot);
    ASSERT_EQ(poster->posts.size(), 1u);
    // U+2068 and U+2069 wrap just the name, the override turns into the visible text ‹U+202E›, and
    // " is working overtime" stays outside the isolate.
    EXPECT_EQ(poster->posts[0].title, "\u2068evil\u2039U+202E\u203Agnp.exe\u2069 is working overtime");
    EXPECT_EQ(poster->posts[0].body, "80%+ of one CPU core for over a minute. May be intentional.");
}

TEST_F(NotificationPolicyTest, AFindingPostsAgainOnlyAfterMoreThanThirtyMinutes) {
    // Dates a new snapshot at the current now on each call; reusing the first one would fail the
    // 15 second freshness limit and hide what the repeat limit does.
    auto busy = [this] {
        MonitorSnapshot snapshot = calm(now);
        snapshot.findings.push_back(policyFinding("cpu:app:/opt/Editor", FindingKind::highCPU, "Editor is busy"));
        return snapshot;
    };
    store().notifyIfNeeded(busy());
    ASSERT_EQ(poster->posts.size(), 1u);
    EXPECT_EQ(poster->posts[0].key, "cpu:app:/opt/Editor");
    EXPECT_EQ(poster->posts[0].title, "Editor is busy");
    EXPECT_EQ(poster->posts[0].body, "80%+ of one CPU core for over a minute. May be intentional.");

    // 1800 seconds is still blocked and 1801 is not, so the comparison is strict. The blocked
    // tries must not move the remembered date either: if the one at 1800 did, the post at 1801
    // would be just one second after it.
    for (double after : {1.0, 900.0, 1800.0}) {
        now = Date::fromUnix(startUnix + after);
        store().notifyIfNeeded(busy());
        EXPECT_EQ(poster->posts.size(), 1u) << after;
    }
    now = Date::fromUnix(startUnix + 1801);
    store().notifyIfNeeded(busy());
    EXPECT_EQ(poster->posts.size(), 2u);
    // The second post replaces the first date, so the next half hour counts from 1801.
    EXPECT_EQ(store().notificationDates().at("cpu:app:/opt/Editor"), qtDate(now));
}

// The level is not part of the key: a serious reading 600 seconds after a critical post is held
// back by it. Once the limit has passed, the body names the current level.
TEST_F(NotificationPolicyTest, ThermalPressurePostsUnderOneKey) {
    store().notifyIfNeeded(withThermal(calm(now), Thermal::critical));
    ASSERT_EQ(poster->posts.size(), 1u);
    EXPECT_EQ(poster->posts[0].key, "thermal");
    EXPECT_EQ(poster->posts[0].title, "Your computer could use a breather");
    EXPECT_EQ(poster->posts[0].body, "The system reports critical thermal pressure.");

    now = now + 600;
    store().notifyIfNeeded(withThermal(calm(now), Thermal::serious));
    EXPECT_EQ(poster->posts.size(), 1u);

    now = Date::fromUnix(startUnix + 1801);
    store().notifyIfNeeded(withThermal(calm(now), Thermal::serious));
    ASSERT_EQ(poster->posts.size(), 2u);
    EXPECT_EQ(poster->posts[1].key, "thermal");
    EXPECT_EQ(poster->posts[1].body, "The system reports serious thermal pressure.");
}

// Fair and nominal share one test since neither posts, so the first call leaves no date that could
// block the second.
TEST_F(NotificationPolicyTest, MildThermalPressurePostsNothing) {
    store().notifyIfNeeded(withThermal(calm(now), Thermal::fair));
    store().notifyIfNeeded(withThermal(calm(now), Thermal::nominal));
    EXPECT_TRUE(poster->posts.empty());
}

struct FanCase {
    const char *name;
    FanAvailability availability;
    FanLevel level;
    bool posts;
};

class NotificationPolicyFans : public NotificationPolicyTest, public ::testing::WithParamInterface<FanCase> {};

TEST_P(NotificationPolicyFans, OnlyAvailableFansAtTakeoffPost) {
    store().notifyIfNeeded(withFans(calm(now), GetParam().availability, GetParam().level));
    // Leaves before the checks below, which index the first post.
    if (!GetParam().posts) {
        EXPECT_TRUE(poster->posts.empty());
        return;
    }
    ASSERT_EQ(poster->posts.size(), 1u);
    EXPECT_EQ(poster->posts[0].key, "fans");
    EXPECT_EQ(poster->posts[0].title, "Cabin crew, prepare for localhost.");
    EXPECT_EQ(poster->posts[0].body, "Open Caldrix to see current activity.");
}

// The four silent cases each differ from the posting one in a single field, so a failure points at
// either availability or level.
INSTANTIATE_TEST_SUITE_P(
    Cases, NotificationPolicyFans,
    ::testing::Values(FanCase{"availableTakeoff", FanAvailability::available, FanLevel::takeoff, true},
                      FanCase{"staleTakeoff", FanAvailability::stale, FanLevel::takeoff, false},
                      FanCase{"fanlessTakeoff", FanAvailability::fanless, FanLevel::takeoff, false},
                      FanCase{"unavailableTakeoff", FanAvailability::unavailable, FanLevel::takeoff, false},
                      FanCase{"availableVacuum", FanAvailability::available, FanLevel::vacuum, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Findings come first, in snapshot order, then thermal, then fans. Of the five findings just the
// two highCPU ones post; forgotten, duplicate and restarted are passed over.
TEST_F(NotificationPolicyTest, EverythingAtOncePostsInOrderWithOwnKeys) {
    MonitorSnapshot snapshot =
        withFans(withThermal(calm(now), Thermal::serious), FanAvailability::available, FanLevel::takeoff);
    snapshot.findings = {policyFinding("cpu:a", FindingKind::highCPU, "First is busy"),
                         policyFinding("forgotten:b", FindingKind::forgotten, "Forgotten server"),
                         policyFinding("duplicate:c", FindingKind::duplicate, "Two servers"),
                         policyFinding("restarted:d", FindingKind::restarted, "Vite started again"),
                         policyFinding("cpu:e", FindingKind::highCPU, "Second is busy")};
    store().notifyIfNeeded(snapshot);
    EXPECT_EQ(poster->keys(), (std::vector<std::string>{"cpu:a", "cpu:e", "thermal", "fans"}));
    ASSERT_EQ(poster->posts.size(), 4u);
    EXPECT_EQ(poster->posts[1].title, "Second is busy");
    EXPECT_EQ(store().notificationDates().size(), 4u);
}

// Remembered dates ---------------------------------------------------------------

TEST_F(NotificationPolicyTest, OldEntriesStayUntilTheNextPostDropsThem) {
    // Seeded before the first store() call. The ages are 2400, 1800 and 100 seconds, placing one
    // entry past the limit, one exactly on it and one inside.
    defaults->setDateMap(
        "notificationDates",
        {{"cpu:old", qtDate(now - 2400)}, {"cpu:boundary", qtDate(now - 1800)}, {"fans", qtDate(now - 100)}});
    store().notifyIfNeeded(calm(now));
    // Blocked by its recent entry: no post, so no pruning either.
    store().notifyIfNeeded(withFans(calm(now), FanAvailability::available, FanLevel::takeoff));
    EXPECT_TRUE(poster->posts.empty());
    EXPECT_EQ(store().notificationDates().size(), 3u);
    EXPECT_EQ(stored()->size(), 3u);

    store().notifyIfNeeded(withThermal(calm(now), Thermal::critical));
    ASSERT_EQ(poster->keys(), std::vector<std::string>{"thermal"});
    // Posting thermal prunes the 2400 and 1800 second entries and keeps fans at 100. At exactly
    // 1800 an entry is dropped here, though at that age it would still block its own key, so the
    // two comparisons differ at the edge.
    std::map<QString, QDateTime> expected{{"fans", qtDate(now - 100)}, {"thermal", qtDate(now)}};
    EXPECT_EQ(store().notificationDates(), expected);
    EXPECT_EQ(stored(), expected);
}

// Covers a clock that was set back. The elapsed time is -600, so a bare "more than 1800" check
// would keep thermal silent for over 40 minutes; instead it posts and the future date is replaced
// by now.
TEST_F(NotificationPolicyTest, ALastPostInTheFutureDoesNotBlock) {
    defaults->setDateMap("notificationDates", {{"thermal", qtDate(now + 600)}});
    store().notifyIfNeeded(withThermal(calm(now), Thermal::critical));
    EXPECT_EQ(poster->keys(), std::vector<std::string>{"thermal"});
    EXPECT_EQ(store().notificationDates().at("thermal"), qtDate(now));
}

TEST_F(NotificationPolicyTest, DatesAreWrittenOnlyWhenSomethingPosts) {
    MonitorSnapshot both =
        withFans(withThermal(calm(now), Thermal::critical), FanAvailability::available, FanLevel::takeoff);
    store().notifyIfNeeded(both);
    ASSERT_EQ(poster->posts.size(), 2u);
    std::map<QString, QDateTime> expected{{"fans", qtDate(now)}, {"thermal", qtDate(now)}};
    EXPECT_EQ(stored(), expected);

    // Take the value away: calls that post nothing must not put it back.
    raw->remove("notificationDates");
    now = now + 60;
    store().notifyIfNeeded(withThermal(calm(now), Thermal::critical));      // within the limit
    store().notifyIfNeeded(withThermal(calm(now - 20), Thermal::critical)); // stale
    store().notifyIfNeeded(calm(now));                                      // nothing to say
    EXPECT_FALSE(raw->contains("notificationDates"));

    MonitorSnapshot busy = calm(now);
    busy.findings.push_back(policyFinding("cpu:a", FindingKind::highCPU, "node is busy"));
    store().notifyIfNeeded(busy);
    // The whole map is written, not just the new entry: fans and thermal, 60 seconds old, return
    // to the settings along with cpu:a.
    expected["cpu:a"] = qtDate(now);
    EXPECT_EQ(stored(), expected);
}

// Runs only in a child process: prints the dates a new store reads back.
TEST(NotificationPolicyChild, DISABLED_PrintStoredDates) {
    const char *file = std::getenv("CALDRIX_NOTIFICATION_SETTINGS");
    ASSERT_NE(file, nullptr);
    UserDefaults defaults(settingsAt(file));
    CaldrixStore store(std::nullopt, std::string("/nonexistent/child"),
                       servicesOver(defaults, std::make_shared<PolicyPoster>(), nullptr));
    // The parent test searches for this exact "date key=seconds" form, so change both together.
    for (const auto &[key, date] : store.notificationDates())
        std::cout << "date " << key.toStdString() << "=" << date.toSecsSinceEpoch() << "\n";
    std::cout.flush();
}

TEST_F(NotificationPolicyTest, DatesReadBackInANewProcess) {
    MonitorSnapshot snapshot = withThermal(calm(now), Thermal::critical);
    snapshot.findings.push_back(policyFinding("cpu:app:/opt/My App", FindingKind::highCPU, "My App is busy"));
    store().notifyIfNeeded(snapshot);
    ASSERT_EQ(poster->posts.size(), 2u);
    // Pushes the settings out to the file before another process opens it.
    defaults->sync();

    // On Linux /proc/self/exe names the running binary. Both flags are needed: the filter selects
    // the child test and the other one lets a disabled test run.
    CommandResult child =
        runCommand({"/proc/self/exe", "--gtest_also_run_disabled_tests", "--gtest_filter=NotificationPolicyChild.*"},
                   {"CALDRIX_NOTIFICATION_SETTINGS=" + tree.path("Caldrix.conf").string()});
    ASSERT_EQ(child.status, 0) << child.output;
    std::string seconds = std::to_string(static_cast<long long>(startUnix));
    // Looks for substrings because gtest prints its own lines around the dates. The key with
    // slashes and a space must come back unchanged.
    for (std::string line : {"date cpu:app:/opt/My App=" + seconds, "date thermal=" + seconds})
        EXPECT_NE(child.output.find(line), std::string::npos) << line << "\n" << child.output;
}

// Language -----------------------------------------------------------------------

std::string czechCatalogue() {
    // A file that cannot be opened yields an empty string rather than an error, which the size
    // check in the test is there to catch.
    std::ifstream file(std::filesystem::path(CALDRIX_SOURCE_DIR) / "resources/cs.json");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST_F(NotificationPolicyTest, TitlesAndBodiesArriveInTheChosenLanguage) {
    UserDefaults czechDefaults(settingsAt(tree.path("Czech.conf")));
    czechDefaults.setText("appLanguage", "cs");
    auto catalogue = std::make_shared<TranslationCatalog>(TranslationCatalog::fromJson(czechCatalogue()));
    ASSERT_GT(catalogue->size(), 0u);
    // The lambda holds its own shared pointer, keeping the catalogue alive as long as the
    // translator is.
    AppLocalization czech({}, czechDefaults,
                          [catalogue](std::string_view english) { return catalogue->translate(english); });
    // Uses its own store since store() is tied to the untranslated localization, but shares the
    // fixture's settings and poster. It is declared after czech so that it is destroyed first.
    CaldrixStore czechStore(std::nullopt, std::string("/nonexistent/czech"), servicesOver(*defaults, poster, &czech));

    czechStore.notifyIfNeeded(
        withFans(withThermal(calm(now), Thermal::critical), FanAvailability::available, FanLevel::takeoff));
    ASSERT_EQ(poster->posts.size(), 2u);
    EXPECT_EQ(poster->posts[0].key, "thermal");
    EXPECT_EQ(poster->posts[0].title, "Tvůj počítač by potřeboval vydechnout");
    EXPECT_EQ(poster->posts[0].body, "Systém hlásí kritické tepelné zatížení.");
    EXPECT_EQ(poster->posts[1].key, "fans");
    EXPECT_EQ(poster->posts[1].title, "Posádko, připravte se na localhost.");
    // U+00A0 is a no-break space that keeps the one-letter word "a" on the same line as the next
    // word; an ordinary space would not match.
    EXPECT_EQ(poster->posts[1].body, "Otevři Caldrix a\u00A0podívej se na aktuální aktivitu.");

    // One second past the limit, so thermal may post again, this time with the serious wording.
    now = now + 1801;
    czechStore.notifyIfNeeded(withThermal(calm(now), Thermal::serious));
    ASSERT_EQ(poster->posts.size(), 3u);
    EXPECT_EQ(poster->posts[2].body, "Systém hlásí vážné tepelné zatížení.");
}

} // namespace
} // namespace caldrix
