/*
 * Checks which groups and services the lists show and in what order, and how the store moves
 * between pages when something is inspected. The first half calls filterGroups and filterServices
 * directly with small hand-made groups; the rest goes through a live store, where snapshot, page,
 * search, agent filter, sort and language together decide the result. Most tests run a table of
 * cases over one store, so they set the starting state again and clear their counters in each
 * round.
 */
#include "app/store/CaldrixStore.h"
#include "app/text/AppLocalization.h"
#include "FixtureTree.h"
#include "platform/UserDefaults.h"
#include "StoreFakes.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace caldrix {
namespace {

constexpr std::uint64_t navigationBoot = 1'700'000'000;

ProcessIdentity navigationIdentity(std::int32_t pid) {
    // The start follows from the pid, so the same pid gives an equal identity each time: 201
    // always has start 1'000'201. Tests can name a process again without keeping the object.
    return ProcessIdentity{navigationBoot, pid, 1'000'000u + static_cast<std::uint64_t>(pid)};
}

ProcessSample navigationProcess(std::int32_t pid, std::optional<std::uint64_t> memory = std::nullopt,
                                std::optional<std::string> agent = std::nullopt) {
    // Without a memory argument the process has no figure, which is not the same as 0. CPU is
    // never set here, so groups made of these processes tie in a CPU sort and fall back to name
    // order.
    ProcessSample::Fields fields;
    fields.id = navigationIdentity(pid);
    fields.name = "proc" + std::to_string(pid);
    fields.memory = memory;
    if (agent)
        fields.attribution = Attribution{*agent, navigationIdentity(1), Confidence::observed, "test", std::nullopt};
    return ProcessSample(fields);
}

ApplicationGroup group(std::string id, std::string name, GroupKind kind = GroupKind::application,
                       std::vector<ProcessSample> processes = {}, std::string subtitle = {}) {
    // A group made with the defaults has no processes and so no figures at all, which suits the
    // tests that look at names and kinds.
    ApplicationGroup made;
    made.id = std::move(id);
    made.name = std::move(name);
    made.subtitle = std::move(subtitle);
    made.kind = kind;
    made.processes = std::move(processes);
    return made;
}

// One group per memory figure; none gives a group whose process has no figure.
ApplicationGroup withMemory(std::string id, std::optional<std::uint64_t> memory, std::string name = "Same") {
    // Static, so each call takes a new pid (101, 102 and so on) and two groups made this way do
    // not share a process.
    static std::int32_t pid = 100;
    return group(std::move(id), std::move(name), GroupKind::application, {navigationProcess(++pid, memory)});
}

std::vector<std::string> groupIdsOf(const std::vector<GroupRef> &groups) {
    // Copies the ids out, so the result stays good after the groups or the snapshot they came from
    // are gone.
    std::vector<std::string> out;
    for (const ApplicationGroup &g : groups)
        out.push_back(g.id);
    return out;
}

Service service(std::int32_t rootPID) {
    ProcessSample root = navigationProcess(rootPID);
    // The root is also the first member and the next pid is the second, so service(200) contains
    // 201 as a member that is not the root.
    return Service{root, {root, navigationProcess(rootPID + 1)}};
}

MonitorSnapshot navigationSnapshot(std::vector<ApplicationGroup> groups, std::vector<Service> services = {},
                                   std::optional<double> cpu = 20, bool withProcesses = true) {
    MonitorSnapshot::Fields fields;
    fields.date = Date::fromUnix(1'700'000'000);
    fields.logicalCores = 8;
    fields.systemCPU = cpu;
    // Turning this off leaves the process list empty. Together with the cpu argument it gives the
    // four mixes of measured and unmeasured that the count and publish tests need.
    if (withProcesses)
        fields.processes = {navigationProcess(1, 1024)};
    fields.groups = std::move(groups);
    fields.services = std::move(services);
    return MonitorSnapshot(std::move(fields));
}

// A live store over fakes, with an interface language the test can switch.
class Navigation : public ::testing::Test {
protected:
    // Counts openMain calls and records what the store showed at the call.
    void watchOpenMain() {
        // The callback copies page and selection while it runs. A window opened before the store
        // had moved on would leave the old values here, even if the final state came out right.
        store->setOpenMain(std::function<void()>([this] {
            ++openMainCalls;
            pageAtOpen = store->page.get();
            groupAtOpen = store->selectedGroup.get();
        }));
    }

    // Declared before the two references below, which are bound to its members and let the tests
    // write store and localization directly.
    ActionStoreHarness harness;
    AppLocalization &localization = harness.localization;
    std::unique_ptr<CaldrixStore> &store = harness.store;
    int openMainCalls = 0;
    std::optional<Page> pageAtOpen;
    std::optional<std::string> groupAtOpen;
};

using Ids = std::vector<std::string>;

// Filtering ---------------------------------------------------------------------

TEST_F(Navigation, PagesKeepTheirKinds) {
    const std::vector<ApplicationGroup> groups = {
        group("app", "App", GroupKind::application), group("proj", "Proj", GroupKind::project),
        group("sys", "Sys", GroupKind::system), group("none", "None", GroupKind::unassigned)};
    struct Case {
        Page page;
        Ids expected;
    };
    // Projects keeps just the project kind and apps keeps all the others, unassigned included. The
    // remaining pages listed here do not filter by kind.
    const Case cases[] = {
        // No CPU figures: by name.
        {Page::overview, {"app", "none", "proj", "sys"}},
        {Page::sources, {"app", "none", "proj", "sys"}},
        {Page::apps, {"app", "none", "sys"}},
        {Page::projects, {"proj"}},
        {Page::servers, {"app", "none", "proj", "sys"}},
        {Page::hall, {"app", "none", "proj", "sys"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.page)));
        EXPECT_EQ(groupIdsOf(filterGroups(groups, c.page, "", "All agents", SortOrder::cpu, "en_US", 8)), c.expected);
    }
}

TEST_F(Navigation, SearchFoldsCaseInNameAndSubtitle) {
    // Name and subtitle are searched as one text with a blank between them, such as "Visual Code
    // editor". This explains the matches across both parts, and why even a row with an empty
    // subtitle contains a blank.
    const std::vector<ApplicationGroup> groups = {
        group("code", "Visual Code", GroupKind::application, {}, "editor"),
        group("maps", "STRASSE", GroupKind::application, {}, "maps"),
        group("cafe", "Café", GroupKind::application, {}, "bar"),
        group("blanks", "Two  blanks", GroupKind::application, {}, ""),
        group("tea", "node", GroupKind::project, {}, "Projekt Čaj"),
        group("caron", "\u01F0", GroupKind::application, {}, ""), // folds to j and a combining caron
    };
    struct Case {
        const char *search;
        Ids expected;
    };
    // No CPU figures: kept groups by name.
    const Case cases[] = {
        {"", {"cafe", "maps", "blanks", "code", "tea", "caron"}},
        {"cOdE", {"code"}},
        {"CODE EDI", {"code"}}, // across the joining blank
        {"straße", {"maps"}},   // ß against SS: full folding
        {"cafe", {}},           // accents count
        {"CAFÉ", {"cafe"}},
        {"cafe\u0301", {"cafe"}}, // decomposed é finds composed é
        {"čaj", {"tea"}},
        {" ", {"cafe", "maps", "blanks", "code", "tea", "caron"}}, // every joined text has one blank
        {"  ", {"blanks"}},                                        // not trimmed
        {" visual", {}},
        {"editor ", {}},
        {"blanks ", {"blanks"}}, // the blank before an empty subtitle
        {"j", {"tea"}},          // the bare base letter is not the letter with a caron
        {"\u01F0", {"caron"}},
        {"J\u030C", {"caron"}},
    };
    // Where several rows are kept, names go by scalar value: capitals C, S, T and V come first,
    // then the small n of "node", and last U+01F0.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("search \"") + c.search + "\"");
        EXPECT_EQ(groupIdsOf(filterGroups(groups, Page::sources, c.search, "All agents", SortOrder::cpu, "en_US", 8)),
                  c.expected);
    }
}

TEST_F(Navigation, AgentFilterMatchesExactly) {
    // "both" has two processes of different agents and has to turn up under either; one matching
    // process is enough to keep a group.
    const std::vector<ApplicationGroup> groups = {
        group("one", "One", GroupKind::project, {navigationProcess(10, 1, "Claude")}),
        group("both", "Both", GroupKind::project,
              {navigationProcess(11, 1, "Codex"), navigationProcess(12, 1, "Claude")}),
        group("plain", "Plain", GroupKind::project, {navigationProcess(13, 1)}),
    };
    struct Case {
        const char *agent;
        Ids expected;
    };
    // The empty string is an agent name like any other and matches nothing here. Clearing the
    // filter means setting it to "All agents".
    const Case cases[] = {
        {"All agents", {"both", "one", "plain"}}, // no CPU figures: by name
        {"Claude", {"both", "one"}},
        {"Codex", {"both"}},
        {"claude", {}},     // letter case counts
        {"all agents", {}}, // only the exact label means every agent
        {"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("agent \"") + c.agent + "\"");
        EXPECT_EQ(groupIdsOf(filterGroups(groups, Page::projects, "", c.agent, SortOrder::cpu, "en_US", 8)),
                  c.expected);
    }
}

TEST_F(Navigation, PageSearchAndAgentMustAllPass) {
    // Each of the last three groups fails exactly one condition: "web-app" the page, "web-codex"
    // the agent and "api" the search. If one filter were dropped, its group would show up in the
    // result.
    const std::vector<ApplicationGroup> groups = {
        group("web", "web", GroupKind::project, {navigationProcess(10, 1, "Claude")}),
        group("web-app", "Web", GroupKind::application, {navigationProcess(11, 1, "Claude")}),
        group("web-codex", "web", GroupKind::project, {navigationProcess(12, 1, "Codex")}),
        group("api", "api", GroupKind::project, {navigationProcess(13, 1, "Claude")}),
    };
    EXPECT_EQ(groupIdsOf(filterGroups(groups, Page::projects, "WEB", "Claude", SortOrder::cpu, "en_US", 8)),
              Ids{"web"});
}

// Sorting -----------------------------------------------------------------------

// Of the whole machine (8 cores here), as the rows read it: "10.0%" and
// "10%" are one figure, "0.0%" another, whatever lies beneath.
TEST_F(Navigation, CPUSortGoesByTheShownFigureThenNameThenId) {
    // Sets average and momentary CPU to the same value, so the expected order does not depend on
    // which of the two the sort reads.
    auto withCPU = [](std::string id, std::optional<double> cpu, std::string name) {
        static std::int32_t pid = 300;
        ProcessSample::Fields fields;
        fields.id = navigationIdentity(++pid);
        fields.name = "proc";
        fields.averageCPU = cpu;
        fields.cpu = cpu;
        return group(std::move(id), std::move(name), GroupKind::application, {ProcessSample(fields)});
    };
    // Divided by 8 cores, 79.7 gives 9.96 and 80 gives 10, both shown as 10.0%, so Echo precedes
    // Mike by name. 0.4 gives 0.05, shown as 0.1%, and stays above 0.32, 0.24 and 0, which all
    // show 0.0% and go by name: Delta, api, web. A group without a figure comes last, even with
    // the name Alpha.
    const std::vector<ApplicationGroup> groups = {
        withCPU("none", std::nullopt, "Alpha"),
        withCPU("a", 0.32, "web"),
        withCPU("up", 0.4, "Yankee"),
        withCPU("busy", 80, "Mike"),
        withCPU("b", 0.24, "api"),
        withCPU("zero", 0, "Delta"),
        withCPU("big", 400, "Zulu"),
        withCPU("almost", 79.7, "Echo"),
    };
    EXPECT_EQ(groupIdsOf(filterGroups(groups, Page::sources, "", "All agents", SortOrder::cpu, "en_US", 8)),
              (Ids{"big", "almost", "busy", "up", "zero", "b", "a", "none"}));
}

TEST_F(Navigation, MemorySortPutsLargestFirstAndTiesByNameThenId) {
    std::vector<ApplicationGroup> groups = {
        group("n2", "A none", GroupKind::application, {navigationProcess(20)}),
        withMemory("é", 100, "Echo"), // é: after z in scalar order, before it in any locale
        group("n1", "B none"),        // no processes at all
        withMemory("b", 100, "Alpha"),
        withMemory("big", 300, "Zulu"),
        withMemory("zero", 0), // a figure of zero still counts as a figure
        withMemory("z", 100, "Echo"),
        group("part", "Part", GroupKind::application,
              {navigationProcess(21, 50), navigationProcess(22)}), // 50 from one process
        withMemory("a", 100, "Zulu"),
        withMemory("B", 100, "Zulu"), // capitals before lower case
    };
    // Of the rows at 100, Alpha comes first, then the two Echo rows by id, z before é, then the
    // two Zulu rows, B before a. "part" counts as 50, as its second process adds nothing. The rows
    // without a figure follow the zero and go by name, so n2 ("A none") precedes n1.
    EXPECT_EQ(groupIdsOf(filterGroups(groups, Page::sources, "", "All agents", SortOrder::memory, "en_US", 8)),
              (Ids{"big", "b", "z", "é", "B", "a", "part", "zero", "n2", "n1"}));
}

TEST_F(Navigation, NameSortIsNaturalAndLocaleAware) {
    struct Case {
        const char *locale;
        std::vector<ApplicationGroup> groups;
        Ids expected;
    };
    // Digits compare as numbers, which puts x2 before x10. In English the accent counts only when
    // the letters are otherwise equal, so čaj sorts as caj; in Czech č is a letter of its own
    // after c, so cukr comes first. The last case collates alike and falls to scalar order: CODE,
    // Code, code.
    const Case cases[] = {
        {"en_US", {group("x10", "x10"), group("x2", "x2"), group("X3", "X3")}, {"x2", "X3", "x10"}},
        {"en_US", {group("b", "beta"), group("A", "Alpha"), group("c", "Gamma")}, {"A", "b", "c"}},
        {"en_US", {group("cukr", "cukr"), group("caj", "čaj")}, {"caj", "cukr"}},
        {"cs_CZ", {group("caj", "čaj"), group("cukr", "cukr")}, {"cukr", "caj"}},
        {"en_US", {group("cafe2", "café"), group("cafe1", "cafe"), group("cafg", "cafg")}, {"cafe1", "cafe2", "cafg"}},
        // Names that collate alike, letter case aside: scalar order of the names.
        {"en_US",
         {group("3", "code"), group("1", "Code"), group("2", "CODE"), group("0", "Bun")},
         {"0", "2", "1", "3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.expected.front());
        EXPECT_EQ(groupIdsOf(filterGroups(c.groups, Page::sources, "", "All agents", SortOrder::name, c.locale, 8)),
                  c.expected);
    }
}

TEST_F(Navigation, NameSortBreaksTiesByNameThenIdOnLongLists) {
    // Enough rows that an unstable sort would shuffle the ties.
    std::vector<ApplicationGroup> groups;
    // Five spellings of two names. Case aside there are just two keys, so among the 60 rows most
    // of the order comes from the tie rules.
    const char *names[] = {"node", "Bun", "NODE", "Node", "bun"};
    for (int i = 0; i < 60; ++i) {
        char id[8];
        std::snprintf(id, sizeof id, "g%02d", 59 - i); // ids descend, so the input order cannot show through
        groups.push_back(group(id, names[i % 5]));
    }
    // Builds the answer without calling a sort: for each spelling in scalar order, the ids
    // ascending. Row i got id 59 - i, so the spelling of an id is found back at (59 - id) % 5; id
    // 0, for instance, is row 59 and has names[4], "bun".
    Ids expected;
    for (const char *name : {"Bun", "bun", "NODE", "Node", "node"})
        for (int id = 0; id < 60; ++id)
            if (std::string(names[(59 - id) % 5]) == name) {
                char text[8];
                // Padded to two digits so that order by text equals order by number; "g2" would
                // otherwise sort after "g10".
                std::snprintf(text, sizeof text, "g%02d", id);
                expected.push_back(text);
            }
    EXPECT_EQ(groupIdsOf(filterGroups(groups, Page::sources, "", "All agents", SortOrder::name, "en_US", 8)), expected);
}

// Rows and servers with equal figures hold their places from pass to pass,
// in every sort, whatever order the snapshot gives.
TEST(SteadyOrderLists, EqualFiguresOrderByNameThenIdInEverySortAndInputOrder) {
    std::vector<ApplicationGroup> groups = {withMemory("w2", 4096, "web"), withMemory("a", 4096, "api"),
                                            withMemory("w1", 4096, "web"), withMemory("D", 4096, "Docs")};
    // Equal figures go by scalar order of the names; the name sort collates.
    const std::pair<SortOrder, Ids> sorts[] = {{SortOrder::memory, {"D", "a", "w1", "w2"}},
                                               {SortOrder::name, {"a", "D", "w1", "w2"}}};
    for (const auto &[sort, expected] : sorts) {
        for (int pass = 0; pass < 4; ++pass) {
            // The rotation goes on from pass to pass, so over four passes each of the four rows
            // comes first in the input once.
            std::rotate(groups.begin(), groups.begin() + 1, groups.end());
            EXPECT_EQ(groupIdsOf(filterGroups(groups, Page::sources, "", "All agents", sort, "en_US", 8)), expected)
                << rawValue(sort) << " pass " << pass;
        }
    }
    // Servers: equal CPU and memory (none measured), names alike but for case.
    std::vector<Service> services = {service(500), service(300), service(400)};
    // The root is stored twice, by itself and as the first member, and these are separate copies.
    // Both have to be renamed to keep the service consistent.
    services[0].root.name = services[0].members[0].name = "worker";
    services[1].root.name = services[1].members[0].name = "Worker";
    services[2].root.name = services[2].members[0].name = "worker";
    for (SortOrder sort : {SortOrder::cpu, SortOrder::memory, SortOrder::name}) {
        for (int pass = 0; pass < 3; ++pass) {
            std::rotate(services.begin(), services.begin() + 1, services.end());
            std::vector<std::int32_t> pids;
            for (const Service &shown : filterServices(services, "", sort, "en_US", 8))
                pids.push_back(shown.root.id.pid);
            // "Worker" precedes "worker" in scalar order, which puts 300 first; the two equal
            // names then go by id, 400 before 500.
            EXPECT_EQ(pids, (std::vector<std::int32_t>{300, 400, 500})) << rawValue(sort) << " pass " << pass;
        }
    }
}

TEST_F(Navigation, StoreListFollowsItsStateAndInterfaceLanguage) {
    store->setSnapshot(navigationSnapshot({
        group("cukr", "cukr", GroupKind::project),
        group("app", "Cuckoo", GroupKind::application),
        group("caj", "čaj", GroupKind::project),
        group("x", "xylo", GroupKind::project),
    }));
    // The project page drops "Cuckoo", which comes back further down when the page changes to
    // sources.
    store->setPage(Page::projects);
    store->setSort(SortOrder::name);
    EXPECT_EQ(groupIdsOf(store->filteredGroups()), (Ids{"caj", "cukr", "x"}));

    // Only the language changes here, so the list has to take its collation from the current
    // language on each call and not from the time the snapshot was set.
    localization.setLanguage(AppLanguage::czech);
    EXPECT_EQ(groupIdsOf(store->filteredGroups()), (Ids{"cukr", "caj", "x"}));

    store->setSearch("C");
    EXPECT_EQ(groupIdsOf(store->filteredGroups()), (Ids{"cukr"})) << "č is not c";
    store->setPage(Page::sources);
    EXPECT_EQ(groupIdsOf(store->filteredGroups()), (Ids{"app", "cukr"}));
    // None of these groups has a process, so no agent can match and the list becomes empty.
    store->setAgentFilter(std::string("Claude"));
    EXPECT_TRUE(store->filteredGroups().empty());
}

TEST_F(Navigation, StoreRowsReferToTheShownSnapshot) {
    store->setSnapshot(navigationSnapshot({withMemory("small", 1), withMemory("large", 9)}));
    store->setSort(SortOrder::memory);
    // A reference to the store's own groups. Comparing addresses below works because no other
    // snapshot is set in the meantime.
    const std::vector<ApplicationGroup> &shown = store->snapshot.get().groups;
    const std::vector<GroupRef> rows = store->filteredGroups();
    ASSERT_EQ(rows.size(), 2u);
    // Rows must stay readable after the call: they point at the snapshot's groups, not at a copy.
    EXPECT_EQ(&rows[0].get(), &shown[1]);
    EXPECT_EQ(&rows[1].get(), &shown[0]);
}

// Sidebar counts ------------------------------------------------------------------

TEST_F(Navigation, ItemCountsFollowWhatWasMeasured) {
    // Two applications, one system and one unassigned group make 4 for the apps page, and the two
    // projects make 2. The overview and sources pages count all 6 groups, the servers page the 3
    // services.
    const std::vector<ApplicationGroup> groups = {
        group("a1", "A1", GroupKind::application), group("p1", "P1", GroupKind::project),
        group("s1", "S1", GroupKind::system),      group("u1", "U1", GroupKind::unassigned),
        group("p2", "P2", GroupKind::project),     group("a2", "A2", GroupKind::application)};
    const std::vector<Service> services = {service(100), service(200), service(300)};
    using Counts = std::vector<std::optional<int>>; // in the order of allPages
    const std::optional<int> none;
    MonitorSnapshot errored = navigationSnapshot(groups, services);
    // Groups, services, processes and CPU are all present, so the empty counts expected for this
    // snapshot come from the error alone.
    errored.error = "Sampling failed";
    struct Case {
        const char *name;
        MonitorSnapshot shown;
        Counts expected;
    };
    // Either processes or a CPU reading is enough for figures, and a count may then be 0. With
    // neither, the count is absent, so that "nothing found" and "not measured" stay apart. The two
    // pages before the hall have no count in any case.
    const Case cases[] = {
        // The hall counts the badges earned: none yet.
        {"measured", navigationSnapshot(groups, services), {6, 6, 4, 2, 3, none, none, 0}},
        {"processes without CPU", navigationSnapshot(groups, services, std::nullopt), {6, 6, 4, 2, 3, none, none, 0}},
        {"CPU without processes", navigationSnapshot({}, {}, 12, false), {0, 0, 0, 0, 0, none, none, 0}},
        {"nothing measured",
         navigationSnapshot({}, {}, std::nullopt, false),
         {none, none, none, none, none, none, none, 0}},
        {"error", errored, {none, none, none, none, none, none, none, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store->setSnapshot(c.shown);
        // Reads expected by the index of allPages, so each row needs one entry per page in that
        // order. Adding or moving a page means changing all the rows.
        for (std::size_t i = 0; i < allPages.size(); ++i) {
            SCOPED_TRACE(std::string(rawValue(allPages[i])));
            EXPECT_EQ(store->itemCount(allPages[i]), c.expected[i]);
        }
    }
}

// Publishing and the report sheet ---------------------------------------------------

TEST_F(Navigation, PublishLatestWaitsForASampleOrAnError) {
    struct Case {
        const char *name;
        bool processes;
        std::optional<double> cpu;
        std::optional<std::string> error;
        bool published;
    };
    // A CPU reading alone does not count as a sample: processes are needed, or an error worth
    // showing. This is stricter than the rule for the sidebar counts, where CPU alone is enough.
    const Case cases[] = {
        {"placeholder", false, std::nullopt, std::nullopt, false},
        {"CPU only", false, 30, std::nullopt, false},
        {"failed sample", false, std::nullopt, std::string("Sampling failed"), true},
        {"sample", true, 30, std::nullopt, true},
    };
    int snapshotSignals = 0;
    Subscription watchSnapshot = store->snapshot.observe([&] { ++snapshotSignals; });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store->setSnapshot(CaldrixStore::placeholderSnapshot());
        // Cleared after the placeholder is set, as that may signal too; the count then belongs to
        // publishLatest alone.
        snapshotSignals = 0;
        MonitorSnapshot latest = navigationSnapshot({group("g", "G")}, {}, c.cpu, c.processes);
        latest.error = c.error;
        store->setLatestSnapshot(SharedSnapshot(std::move(latest)));
        store->publishLatest();
        EXPECT_EQ(snapshotSignals, c.published ? 1 : 0);
        // The placeholder has no groups and the latest snapshot has one, so the size tells which
        // of the two is shown.
        EXPECT_EQ(store->snapshot.get().groups.size(), c.published ? 1u : 0u);
        EXPECT_EQ(store->snapshot.get().error, c.published ? c.error : std::nullopt);
    }
}

TEST_F(Navigation, PresentRoastFreezesWhatTheSheetShows) {
    store->setSnapshot(navigationSnapshot({group("g", "G")}, {}, 55));
    store->setRoast(Roast("r1", "First", "One", {}, MascotMood::unknown, "cpu"));
    store->presentRoast();
    EXPECT_TRUE(store->showRoast.get());
    // Both values may be absent, so they are asserted before being dereferenced below.
    ASSERT_TRUE(store->roastSnapshot.get());
    ASSERT_TRUE(store->frozenRoast.get());
    EXPECT_EQ(store->roastSnapshot.get()->systemCPU, 55);
    EXPECT_EQ(store->frozenRoast.get()->id, "r1");

    // Later passes move on; the open sheet does not.
    store->setSnapshot(navigationSnapshot({}, {}, 77));
    store->setRoast(Roast("r2", "Second", "Two", {}, MascotMood::unknown, "memory"));
    EXPECT_EQ(store->roastSnapshot.get()->systemCPU, 55);
    // The newer snapshot has no groups, so a count of 1 shows that the sheet still holds the whole
    // earlier snapshot and not just its CPU figure.
    EXPECT_EQ(store->roastSnapshot.get()->groups.size(), 1u);
    EXPECT_EQ(store->frozenRoast.get()->id, "r1");
}

TEST_F(Navigation, ShowPageResetsTheListStateButNotTheSort) {
    // The second round starts on the page that is then asked for: the page must not signal, yet
    // selection, search and agent filter are still reset.
    for (Page from : {Page::overview, Page::sources}) {
        SCOPED_TRACE(std::string(rawValue(from)));
        store->setPage(from);
        store->setSelectedGroup(std::string("g"));
        store->setSelectedService(std::string("1:2:3"));
        store->setSearch(std::string("vite"));
        store->setAgentFilter(std::string("Claude Code"));
        store->setSort(SortOrder::name);
        int pageSignals = 0;
        // Subscribed after setPage and local to the round, so it counts just the change that
        // showPage makes.
        Subscription watchPage = store->page.observe([&] { ++pageSignals; });
        store->showPage(Page::sources);
        EXPECT_EQ(store->page.get(), Page::sources);
        EXPECT_EQ(pageSignals, from == Page::sources ? 0 : 1);
        EXPECT_EQ(store->selectedGroup.get(), std::nullopt);
        EXPECT_EQ(store->selectedService.get(), std::nullopt);
        EXPECT_EQ(store->search.get(), "");
        EXPECT_EQ(store->agentFilter.get(), "All agents");
        EXPECT_EQ(store->sort.get(), SortOrder::name);
    }
}

// Inspecting --------------------------------------------------------------------

TEST_F(Navigation, InspectGroupSelectsItAndPicksThePage) {
    struct Case {
        Page from;
        GroupKind kind;
        Page expected;
    };
    // The sources page lists both kinds and is kept. From the other pages a project leads to
    // projects and the other kinds lead to apps, even when the page shown at the time, such as
    // storage, lists no groups.
    const Case cases[] = {
        {Page::overview, GroupKind::system, Page::apps},     {Page::overview, GroupKind::application, Page::apps},
        {Page::overview, GroupKind::unassigned, Page::apps}, {Page::overview, GroupKind::project, Page::projects},
        {Page::sources, GroupKind::system, Page::sources},   {Page::sources, GroupKind::project, Page::sources},
        {Page::apps, GroupKind::project, Page::projects},    {Page::projects, GroupKind::application, Page::apps},
        {Page::apps, GroupKind::system, Page::apps},         {Page::servers, GroupKind::project, Page::projects},
        {Page::storage, GroupKind::application, Page::apps},
    };
    watchOpenMain();
    int pageSignals = 0;
    Subscription watchPage = store->page.observe([&] { ++pageSignals; });
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.from)) + " " + std::string(rawValue(c.kind)));
        store->setPage(c.from);
        store->setSelectedService(std::string("1:2:3"));
        // Cleared after setPage, which itself may signal because the observer lives through all
        // the rounds.
        pageSignals = 0;
        openMainCalls = 0;
        store->inspect(group("the-group", "G", c.kind));
        EXPECT_EQ(store->page.get(), c.expected);
        EXPECT_EQ(pageSignals, c.from == c.expected ? 0 : 1);
        EXPECT_EQ(store->selectedGroup.get(), "the-group");
        EXPECT_EQ(store->selectedService.get(), std::nullopt);
        // The window comes forward on the new page with the group selected.
        EXPECT_EQ(openMainCalls, 1);
        // The value seen inside the callback, so the page was already switched when the window was
        // asked to open.
        EXPECT_EQ(pageAtOpen, c.expected);
        EXPECT_EQ(groupAtOpen, "the-group");
    }
}

TEST_F(Navigation, InspectingAGroupCreditsItsKindOnlyInALiveStore) {
    // Built around a given snapshot, which makes it a preview and not a live store. It has a data
    // directory of its own, so the two archives cannot mix.
    CaldrixStore preview(navigationSnapshot({}), harness.tree.path("preview").string(), harness.services());
    for (GroupKind kind : {GroupKind::application, GroupKind::project, GroupKind::system, GroupKind::unassigned}) {
        store->inspect(group("g", "G", kind));
        preview.inspect(group("g", "G", kind));
    }
    const FlameArchive &live = store->collection().collection.get().archive();
    // Four kinds were inspected but three are credited: unassigned does not count.
    EXPECT_EQ(live.inspectedKinds, (std::set<std::string>{"application", "project", "system"}));
    EXPECT_TRUE(preview.collection().collection.get().archive().inspectedKinds.empty());

    // Three kinds earn a badge; the hall counts it whatever the snapshot holds.
    ASSERT_EQ(live.unlocked.size(), 1u);
    MonitorSnapshot errored = navigationSnapshot({});
    errored.error = "Sampling failed";
    // The hall's count comes from the collection, so it stays 1 with an empty snapshot and also
    // with an error, which blanks the counts of the pages that list groups and services.
    for (const MonitorSnapshot &shown : {navigationSnapshot({}), errored}) {
        store->setSnapshot(shown);
        EXPECT_EQ(store->itemCount(Page::hall), 1);
    }
    EXPECT_EQ(preview.itemCount(Page::hall), 0);
}

TEST_F(Navigation, InspectWithoutOpenMainStillNavigates) {
    // No openMain callback is set in this test, so inspecting has to cope with its absence and
    // still change page and selection.
    store->inspect(group("p", "P", GroupKind::project));
    EXPECT_EQ(store->page.get(), Page::projects);
    // The previous call left the store on projects. This finding has a group but no targets, so it
    // leads to apps and selects the group by its id.
    store->inspect(Finding{"f", FindingKind::highCPU, "", "", std::string("g"), {}, Date()});
    EXPECT_EQ(store->page.get(), Page::apps);
    EXPECT_EQ(store->selectedGroup.get(), "g");
}

TEST_F(Navigation, InspectFindingChoosesTheFirstServerItTargets) {
    store->setSnapshot(navigationSnapshot({}, {service(100), service(200), service(300)}));
    const ProcessIdentity first = navigationIdentity(100), second = navigationIdentity(200),
                          third = navigationIdentity(300);
    // Same boot and pid with a later start, as when the system hands a pid to a new process.
    // Together with otherBoot it shows that the whole identity has to match, not just the pid.
    ProcessIdentity restarted = second;
    restarted.start += 1;
    ProcessIdentity otherBoot = first;
    otherBoot.boot += 1;
    struct Case {
        const char *name;
        Page from;
        std::optional<std::string> groupID;
        std::vector<ProcessIdentity> targets;
        std::optional<std::string> service;
    };
    // In the first case the targets name 300 before 200, but services are tried in snapshot order,
    // so 200 is chosen. Targets are compared with the roots: 201 belongs to the second service as
    // a member and still selects nothing.
    const Case cases[] = {
        {"snapshot order wins over target order", Page::overview, std::string("proj"), {third, second}, second.id()},
        {"one target", Page::apps, std::nullopt, {first}, first.id()},
        {"pid reused", Page::overview, std::string("proj"), {restarted}, std::nullopt},
        {"other boot", Page::overview, std::string("proj"), {otherBoot}, std::nullopt},
        {"a member is not the root", Page::overview, std::string("proj"), {navigationIdentity(201)}, std::nullopt},
        {"no targets", Page::projects, std::string("proj"), {}, std::nullopt},
        {"the sources page is left too", Page::sources, std::string("proj"), {}, std::nullopt},
        {"no group", Page::servers, std::nullopt, {}, std::nullopt},
    };
    watchOpenMain();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store->setPage(c.from);
        // Old selections are planted so that an absent group or service must really be cleared;
        // with empty ones a forgotten reset would not show.
        store->setSelectedGroup(std::string("previous"));
        store->setSelectedService(std::string("previous"));
        openMainCalls = 0;
        store->inspect(Finding{"finding", FindingKind::duplicate, "t", "e", c.groupID, c.targets, Date()});
        EXPECT_EQ(store->selectedGroup.get(), c.groupID);
        EXPECT_EQ(store->selectedService.get(), c.service);
        // A matched server leads to the servers page and anything else to apps. Unlike inspecting
        // a group, this leaves the sources page too, and a finding with the group "proj" does not
        // lead to projects.
        const Page expected = c.service ? Page::servers : Page::apps;
        EXPECT_EQ(store->page.get(), expected);
        EXPECT_EQ(openMainCalls, 1);
        EXPECT_EQ(pageAtOpen, expected);
    }
}

} // namespace
} // namespace caldrix
