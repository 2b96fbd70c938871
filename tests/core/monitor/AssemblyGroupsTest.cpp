/*
 * Runs hand-built process lists through SnapshotAssembler and checks the rows, projects and
 * development servers that come out. Each test describes processes with SampleBuilder, adds
 * application descriptors where needed, and calls assemble, which makes a new assembler each time
 * so nothing carries over. The find and list helpers then pick out rows, processes, pids and ids
 * for comparison. Pids tie the parts together: a parent pid links samples into a tree, and a
 * descriptor's pid marks the application's main process. Parameterized suites cover the decisions
 * with many inputs, single tests the interplay of several processes.
 */
#include "core/monitor/SnapshotAssembler.h"
#include "SampleBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace caldrix {
namespace assembly_groups {
namespace {

using testing::currentUser;
using testing::fixtureBoot;
using testing::otherUser;
using testing::SampleBuilder;

const std::string pluginCache = "/home/u/.claude/plugins/cache/x";

ApplicationDescriptor application(std::string root, std::int32_t pid, std::string name) {
    ApplicationDescriptor descriptor;
    // The bundle id is built from the name before the name is moved into the descriptor; swapping
    // those lines would read a moved-from string.
    descriptor.bundleID = "org.example." + name;
    descriptor.bundlePath = std::move(root);
    descriptor.name = std::move(name);
    descriptor.pid = pid;
    return descriptor;
}

// Its pid matches the one fooMain uses, which makes that sample the application's main process.
// Other samples join through a path under /opt/Foo or as children of its processes.
const ApplicationDescriptor foo = application("/opt/Foo", 100, "Foo");

ProcessSample fooMain() {
    return SampleBuilder(100, "foo").executable("/opt/Foo/foo");
}

// The identity SampleBuilder gives a pid when start() is not called.
ProcessIdentity identity(std::int32_t pid) {
    // The third part follows from the pid, so pid 42 gives 1042. It must match SampleBuilder's own
    // default, or the expected process keys would not match the results.
    return {fixtureBoot, pid, 1000 + static_cast<std::uint64_t>(pid)};
}

SnapshotAssembler::Result assemble(std::vector<ProcessSample> samples,
                                   const std::vector<ApplicationDescriptor> &applications = {}) {
    SnapshotAssembler assembler;
    return assembler.assemble(std::move(samples), applications, Date{}, currentUser);
}

// The pointer leads into the result passed in, so that result must outlive it; a temporary would
// leave it dangling. Null means no such row, which callers assert against before they read.
const ApplicationGroup *findRow(const SnapshotAssembler::Result &result, std::string_view id) {
    auto found = std::find_if(result.groups.begin(), result.groups.end(),
                              [&](const ApplicationGroup &group) { return group.id == id; });
    return found == result.groups.end() ? nullptr : &*found;
}

// Searches the assembled samples, whose project and application may differ from what the test put
// in. The pointer is valid only as long as the result.
const ProcessSample *findProcess(const SnapshotAssembler::Result &result, std::int32_t pid) {
    auto found = std::find_if(result.processes.begin(), result.processes.end(),
                              [&](const ProcessSample &sample) { return sample.id.pid == pid; });
    return found == result.processes.end() ? nullptr : &*found;
}

std::vector<std::string> rowIds(const SnapshotAssembler::Result &result) {
    std::vector<std::string> ids;
    for (const ApplicationGroup &group : result.groups)
        ids.push_back(group.id);
    return ids;
}

// Keeps list order, so comparing its output checks the order of members as well as their presence.
std::vector<std::int32_t> pids(const std::vector<ProcessSample> &samples) {
    std::vector<std::int32_t> result;
    for (const ProcessSample &sample : samples)
        result.push_back(sample.id.pid);
    return result;
}

std::string processKey(std::int32_t pid) {
    return "process:" + identity(pid).id();
}

// ---- application rows --------------------------------------------------------

struct ApplicationRowCase {
    // The label ends up in the test name, so GoogleTest needs it unique within the suite and made
    // of letters, digits and underscores.
    const char *label;
    // Counts helpers besides the main process: 2 gives three processes in all.
    int helpers;
    bool mainIsSystem;
    bool helpersAreSystem;
    std::string subtitle;
    GroupKind kind;
    // GoogleTest finds PrintTo by argument lookup and prints the label in place of the object's
    // raw bytes.
    friend void PrintTo(const ApplicationRowCase &c, std::ostream *os) { *os << c.label; }
};

class AssemblyGroupsApplicationRow : public ::testing::TestWithParam<ApplicationRowCase> {};

TEST_P(AssemblyGroupsApplicationRow, CountsItsProcessesAndMarksSystemApplications) {
    const ApplicationRowCase &c = GetParam();
    // Pid 100 is the descriptor's pid, so this sample is the main process. Helpers take 101, 102
    // and so on, and belong by their path under /opt/Foo.
    std::vector<ProcessSample> samples = {SampleBuilder(100, "foo").executable("/opt/Foo/foo").system(c.mainIsSystem)};
    for (int helper = 1; helper <= c.helpers; ++helper)
        samples.push_back(SampleBuilder(100 + helper, "helper")
                              .executable("/opt/Foo/bin/helper" + std::to_string(helper))
                              .system(c.helpersAreSystem));
    SnapshotAssembler::Result result = assemble(samples, {foo});

    ASSERT_EQ(result.groups.size(), 1u);
    const ApplicationGroup &row = result.groups[0];
    EXPECT_EQ(row.id, "app:/opt/Foo");
    EXPECT_EQ(row.name, "Foo");
    EXPECT_EQ(row.subtitle, c.subtitle);
    EXPECT_EQ(row.kind, c.kind);
    EXPECT_EQ(row.application, foo);
    EXPECT_EQ(row.project, std::nullopt);
    EXPECT_EQ(pids(row.processes), pids(samples));
}

INSTANTIATE_TEST_SUITE_P(
    AssemblyGroups, AssemblyGroupsApplicationRow,
    ::testing::Values(ApplicationRowCase{"OneProcess", 0, false, false, "1 process", GroupKind::application},
                      ApplicationRowCase{"ThreeProcesses", 2, false, false, "3 processes", GroupKind::application},
                      ApplicationRowCase{"SystemMainProcess", 2, true, false, "3 processes \u00B7 read only",
                                         GroupKind::system},
                      // Only the main process decides.
                      ApplicationRowCase{"SystemHelpersOnly", 2, false, true, "3 processes", GroupKind::application}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(AssemblyGroupsRows, SystemMainProcessInAProjectRowLeavesAnApplicationRow) {
    // The main process is pid 100, which the project row takes. The application row keeps only 101
    // and 102, and though 101 is a system process the row stays an ordinary application, since the
    // main process that would decide is not in it.
    ApplicationDescriptor tool = application("/opt/Tool", 100, "Tool");
    SnapshotAssembler::Result result = assemble({SampleBuilder(100, "node")
                                                     .executable("/opt/Tool/bin/node")
                                                     .system()
                                                     .cwd("/home/u/site")
                                                     .project("/home/u/site"),
                                                 SampleBuilder(101, "helper").executable("/opt/Tool/helper").system(),
                                                 SampleBuilder(102, "helper").executable("/opt/Tool/helper")},
                                                {tool});

    const ApplicationGroup *row = findRow(result, "app:/opt/Tool");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kind, GroupKind::application);
    EXPECT_EQ(row->subtitle, "2 processes");
    EXPECT_EQ(pids(row->processes), (std::vector<std::int32_t>{101, 102}));
    ASSERT_NE(findRow(result, "project:/home/u/site"), nullptr);
}

// ---- rows without an application or project ------------------------------------

struct LoneProcessCase {
    const char *label;
    // Either another user's uid or the system flag makes the row read only; the last case shows
    // that the flag alone is enough for the current user.
    std::uint32_t uid;
    bool isSystem;
    std::string subtitle;
    GroupKind kind;
    friend void PrintTo(const LoneProcessCase &c, std::ostream *os) { *os << c.label; }
};

class AssemblyGroupsLoneProcess : public ::testing::TestWithParam<LoneProcessCase> {};

TEST_P(AssemblyGroupsLoneProcess, IsARowOfItsOwn) {
    const LoneProcessCase &c = GetParam();
    SnapshotAssembler::Result result = assemble({SampleBuilder(42, "sshd").uid(c.uid).system(c.isSystem)});

    ASSERT_EQ(result.groups.size(), 1u);
    const ApplicationGroup &row = result.groups[0];
    EXPECT_EQ(row.id, processKey(42));
    EXPECT_EQ(row.name, "sshd");
    EXPECT_EQ(row.subtitle, c.subtitle);
    EXPECT_EQ(row.kind, c.kind);
    EXPECT_EQ(row.application, std::nullopt);
    EXPECT_EQ(row.project, std::nullopt);
    EXPECT_EQ(pids(row.processes), std::vector<std::int32_t>{42});
}

INSTANTIATE_TEST_SUITE_P(
    AssemblyGroups, AssemblyGroupsLoneProcess,
    ::testing::Values(LoneProcessCase{"CurrentUser", currentUser, false, "Unassigned process", GroupKind::unassigned},
                      LoneProcessCase{"OtherUser", otherUser, false, "System process \u00B7 read only",
                                      GroupKind::system},
                      LoneProcessCase{"Root", 0, false, "System process \u00B7 read only", GroupKind::system},
                      LoneProcessCase{"SystemProcessOfCurrentUser", currentUser, true,
                                      "System process \u00B7 read only", GroupKind::system}),
    [](const auto &info) { return std::string(info.param.label); });

// Rows with equal figures hold their places from pass to pass, whatever order
// the process list gives: by name, then by id.
TEST(SteadyOrderAssembly, EqualFiguresOrderByNameThenIdInEveryInputOrder) {
    // Zero CPU and equal memory leave only name and id to separate these rows.
    auto idle = [](std::int32_t pid, const char *name) { return SampleBuilder(pid, name).cpu(0).memory(4096); };
    std::vector<ProcessSample> samples = {idle(30, "kworker"),   idle(31, "Xorg"), idle(32, "kworker"),
                                          idle(33, "\u00E9dit"), idle(34, "bash"), SampleBuilder(35, "zsh").cpu(2)};
    // Process 35 leads with its CPU of 2. The rest sort by name without regard to language: Xorg,
    // bash, kworker, then the accented name, as capitals precede small letters and ASCII precedes
    // the rest. The two kworkers fall back to their ids, 30 before 32.
    const std::vector<std::string> expected = {processKey(35), processKey(31), processKey(34),
                                               processKey(30), processKey(32), processKey(33)};
    // Every rotation and its reverse: the list order never shows through.
    for (std::size_t rotation = 0; rotation < samples.size(); ++rotation) {
        for (bool reversed : {false, true}) {
            std::vector<ProcessSample> input;
            // Rotation 2 reads indices 2, 3, 4, 5, 0, 1, so the list starts at pid 32 and ends at
            // pid 31.
            for (std::size_t index = 0; index < samples.size(); ++index)
                input.push_back(samples[(index + rotation) % samples.size()]);
            if (reversed)
                std::reverse(input.begin(), input.end());
            std::vector<std::string> ids;
            for (const ApplicationGroup &group : assemble(input).groups)
                ids.push_back(group.id);
            EXPECT_EQ(ids, expected) << "rotation " << rotation << (reversed ? " reversed" : "");
        }
    }
}

TEST(AssemblyGroupsRows, ProjectRowShowsTheWorktree) {
    ProcessSample server = SampleBuilder(10, "node").cwd("/home/u/site");
    // The four arguments differ so that each check shows which one it uses: the first gives the
    // row id, the third its name and the fourth its subtitle. The working folder differs from the
    // first, so the id cannot come from there.
    server.project = Project("/home/u/site-feature", "/home/u/site", "site", "feature/login");
    SnapshotAssembler::Result result = assemble({server, SampleBuilder(20, "zsh").parent(10)});

    ASSERT_EQ(result.groups.size(), 1u);
    const ApplicationGroup &row = result.groups[0];
    EXPECT_EQ(row.id, "project:/home/u/site-feature");
    EXPECT_EQ(row.name, "site");
    EXPECT_EQ(row.subtitle, "feature/login");
    EXPECT_EQ(row.kind, GroupKind::project);
    EXPECT_EQ(row.project, server.project);
    EXPECT_EQ(row.application, std::nullopt);
    // The shell has no project of its own and joins through its parent 10.
    EXPECT_EQ(pids(row.processes), (std::vector<std::int32_t>{10, 20}));
}

TEST(AssemblyGroupsRows, ProcessWithApplicationAndProjectIsInTheProjectRow) {
    SnapshotAssembler::Result result = assemble(
        {fooMain(), SampleBuilder(200, "node").parent(100).cwd("/home/u/site").project("/home/u/site")}, {foo});

    const ProcessSample *server = findProcess(result, 200);
    ASSERT_NE(server, nullptr);
    // The application stays recorded on the process even though the project row wins the grouping.
    // The process is listed in that one row, not in both.
    EXPECT_EQ(server->application, foo);
    const ApplicationGroup *project = findRow(result, "project:/home/u/site");
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(pids(project->processes), std::vector<std::int32_t>{200});
    const ApplicationGroup *app = findRow(result, "app:/opt/Foo");
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(pids(app->processes), std::vector<std::int32_t>{100});
}

// ---- which project a process keeps -------------------------------------------

struct KeepCase {
    const char *label;
    // Pid 10 in every case, since the test expects that process's own row when the project is
    // dropped.
    ProcessSample sample;
    bool keeps;
    friend void PrintTo(const KeepCase &c, std::ostream *os) { *os << c.label; }
};

class AssemblyGroupsProjectKeep : public ::testing::TestWithParam<KeepCase> {};

TEST_P(AssemblyGroupsProjectKeep, KeepsOnlyADevelopmentProjectOfTheCurrentUser) {
    const KeepCase &c = GetParam();
    // No application is passed, so a process that loses its project has nowhere to go but a row of
    // its own.
    SnapshotAssembler::Result result = assemble({c.sample});

    ASSERT_EQ(result.processes.size(), 1u);
    EXPECT_EQ(result.processes[0].project.has_value(), c.keeps);
    ASSERT_EQ(result.groups.size(), 1u);
    EXPECT_EQ(result.groups[0].id, c.keeps ? "project:/home/u/site" : processKey(10));
}

INSTANTIATE_TEST_SUITE_P(
    AssemblyGroups, AssemblyGroupsProjectKeep,
    ::testing::Values(
        KeepCase{"DevelopmentProcess", SampleBuilder(10, "node").cwd("/home/u/site").project("/home/u/site"), true},
        KeepCase{"OtherUser", SampleBuilder(10, "node").uid(otherUser).cwd("/home/u/site").project("/home/u/site"),
                 false},
        KeepCase{"PluginCacheFolder", SampleBuilder(10, "node").cwd(pluginCache).project("/home/u/site"), false},
        // Installed plug-ins live under cache; other plug-in folders are ordinary.
        KeepCase{"PluginMarketplaceFolder",
                 SampleBuilder(10, "node").cwd("/home/u/.claude/plugins/marketplaces/x").project("/home/u/site"), true},
        KeepCase{"NotADevelopmentProcess", SampleBuilder(10, "less").cwd("/home/u/site").project("/home/u/site"),
                 false}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(AssemblyGroupsProjects, PluginCacheProcessIsGroupedByItsApplication) {
    // Without its project, 200 falls back to foo, the application of its parent 100, and so shares
    // that row.
    SnapshotAssembler::Result result =
        assemble({fooMain(), SampleBuilder(200, "node").parent(100).cwd(pluginCache).project("/home/u/site")}, {foo});

    const ApplicationGroup *app = findRow(result, "app:/opt/Foo");
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(pids(app->processes), (std::vector<std::int32_t>{100, 200}));
}

// ---- project inheritance -----------------------------------------------------

struct InheritCase {
    const char *label;
    ProcessSample child; // pid 20, a child of the project's node process 10
    bool inherits;
    friend void PrintTo(const InheritCase &c, std::ostream *os) { *os << c.label; }
};

class AssemblyGroupsProjectInheritance : public ::testing::TestWithParam<InheritCase> {};

TEST_P(AssemblyGroupsProjectInheritance, ChildOfAProjectProcess) {
    const InheritCase &c = GetParam();
    // fooMain and foo are passed in every case so that the /opt/Foo paths lie inside a known
    // application root. The shell there stays out of the project, while node inherits it.
    SnapshotAssembler::Result result =
        assemble({fooMain(), SampleBuilder(10, "node").cwd("/home/u/site").project("/home/u/site"), c.child}, {foo});

    const ProcessSample *child = findProcess(result, 20);
    ASSERT_NE(child, nullptr);
    const ApplicationGroup *project = findRow(result, "project:/home/u/site");
    ASSERT_NE(project, nullptr);
    if (c.inherits) {
        // The child's sample named no project, so an equal value here was filled in from process
        // 10.
        EXPECT_EQ(child->project, findProcess(result, 10)->project);
        EXPECT_EQ(pids(project->processes), (std::vector<std::int32_t>{10, 20}));
    } else {
        EXPECT_EQ(child->project, std::nullopt);
        EXPECT_EQ(pids(project->processes), std::vector<std::int32_t>{10});
    }
}

INSTANTIATE_TEST_SUITE_P(
    AssemblyGroups, AssemblyGroupsProjectInheritance,
    ::testing::Values(InheritCase{"Shell", SampleBuilder(20, "zsh").parent(10), true},
                      InheritCase{"ShellInsideApplicationRoot",
                                  SampleBuilder(20, "zsh").parent(10).executable("/opt/Foo/bin/zsh"), false},
                      // A development process inherits wherever it runs from.
                      InheritCase{"NodeInsideApplicationRoot",
                                  SampleBuilder(20, "node").parent(10).executable("/opt/Foo/bin/node"), true},
                      InheritCase{"OtherUser", SampleBuilder(20, "zsh").parent(10).uid(otherUser), false},
                      InheritCase{"SystemProcess", SampleBuilder(20, "zsh").parent(10).system(), false},
                      InheritCase{"PluginCacheFolder", SampleBuilder(20, "zsh").parent(10).cwd(pluginCache), false}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(AssemblyGroupsProjects, PluginCacheAncestorBlocksInheritanceFromAbove) {
    // The parent chain is 40, 30, 20, 10. Only 20 runs in the plug-in cache, yet 30 and 40 gain
    // nothing either: inheritance is stopped at 20 and the project of 10 does not pass below it.
    SnapshotAssembler::Result result =
        assemble({SampleBuilder(10, "node").cwd("/home/u/site").project("/home/u/site"),
                  SampleBuilder(20, "zsh").parent(10).cwd(pluginCache), SampleBuilder(30, "zsh").parent(20),
                  SampleBuilder(40, "zsh").parent(30)});

    for (std::int32_t pid : {20, 30, 40})
        EXPECT_EQ(findProcess(result, pid)->project, std::nullopt) << pid;
}

TEST(AssemblyGroupsProjects, InheritanceCascadesBeyondFortySteps) {
    // Every shell lies within 40 steps of a shell that already inherited.
    std::vector<ProcessSample> samples = {SampleBuilder(100, "node").cwd("/home/u/site").project("/home/u/site")};
    // Each shell is the child of the pid before it, so 145 sits 45 parents below the node process.
    // Beyond a reach of 40 steps, it inherits by way of a shell in between, such as 144.
    for (std::int32_t pid = 101; pid <= 145; ++pid)
        samples.push_back(SampleBuilder(pid, "zsh").parent(pid - 1));
    SnapshotAssembler::Result result = assemble(samples);

    ASSERT_EQ(result.groups.size(), 1u);
    EXPECT_EQ(result.groups[0].id, "project:/home/u/site");
    EXPECT_EQ(result.groups[0].processes.size(), 46u);
}

// ---- order of the rows -------------------------------------------------------

TEST(AssemblyGroupsOrder, HigherCPUFirstAndNoReadingLast) {
    SnapshotAssembler::Result result =
        assemble({SampleBuilder(10, "idle").cpu(0), SampleBuilder(20, "unmeasured"),
                  SampleBuilder(100, "foo").executable("/opt/Foo/foo").cpu(3),
                  SampleBuilder(101, "helper").executable("/opt/Foo/helper").cpu(2),
                  SampleBuilder(30, "node").cwd("/home/u/site").project("/home/u/site").cpu(4)},
                 {foo});

    // The application row sums 3 and 2 to 5 and so passes the project's 4, though neither of its
    // processes does alone. A measured 0 still comes before a process with no reading.
    EXPECT_EQ(rowIds(result),
              (std::vector<std::string>{"app:/opt/Foo", "project:/home/u/site", processKey(10), processKey(20)}));
}

TEST(AssemblyGroupsOrder, EqualCPUOrdersByNameThenId) {
    // By id alone the process row would come before the project row, since "process" sorts before
    // "project"; the expected order shows that the name is compared first.
    SnapshotAssembler::Result result =
        assemble({SampleBuilder(30, "node").cwd("/home/u/site").project("/home/u/site").cpu(1),
                  SampleBuilder(10, "zsh").cpu(1), SampleBuilder(100, "foo").executable("/opt/Foo/foo").cpu(1)},
                 {foo});

    // "Foo", "site", "zsh".
    EXPECT_EQ(rowIds(result), (std::vector<std::string>{"app:/opt/Foo", "project:/home/u/site", processKey(10)}));
}

TEST(AssemblyGroupsOrder, EqualCPUComparesCodePoints) {
    // None of these samples is given a CPU reading, so the names decide. Z is U+005A, a is U+0061
    // and the accented e is U+00E9; an order that ignored case would put alpha first.
    SnapshotAssembler::Result result =
        assemble({SampleBuilder(10, "node").cwd("/home/u/\u00E9t\u00E9").project("/home/u/\u00E9t\u00E9"),
                  SampleBuilder(20, "node").cwd("/home/u/alpha").project("/home/u/alpha"),
                  SampleBuilder(30, "node").cwd("/home/u/Zeta").project("/home/u/Zeta")});

    EXPECT_EQ(rowIds(result), (std::vector<std::string>{"project:/home/u/Zeta", "project:/home/u/alpha",
                                                        "project:/home/u/\u00E9t\u00E9"}));
}

TEST(AssemblyGroupsOrder, NaNSumSortsLikeNoReading) {
    // NaN compares false with everything, so a plain comparison would give the sort no consistent
    // order. Treated as no reading, it falls behind the measured 0, and names then ids settle the
    // last three: broken 20, then unmeasured 10 and 30.
    SnapshotAssembler::Result result =
        assemble({SampleBuilder(30, "unmeasured"), SampleBuilder(20, "broken").cpu(std::nan("")),
                  SampleBuilder(40, "idle").cpu(0), SampleBuilder(10, "unmeasured")});

    EXPECT_EQ(rowIds(result),
              (std::vector<std::string>{processKey(40), processKey(20), processKey(10), processKey(30)}));
}

// ---- development servers -----------------------------------------------------

std::vector<std::string> serviceIds(const SnapshotAssembler::Result &result) {
    std::vector<std::string> ids;
    for (const Service &service : result.services)
        ids.push_back(service.id());
    return ids;
}

TEST(DevelopmentServers, CandidateBelowSameProjectCandidateIsAMember) {
    // The child is listed first: members follow the list, not the tree.
    SnapshotAssembler::Result result =
        assemble({SampleBuilder(20, "node").parent(10).ports({3001}).cwd("/home/u/site").project("/home/u/site"),
                  SampleBuilder(10, "node").ports({3000}).cwd("/home/u/site").project("/home/u/site")});

    ASSERT_EQ(result.services.size(), 1u);
    // The topmost candidate becomes the root although it is listed second.
    EXPECT_EQ(result.services[0].root.id, identity(10));
    EXPECT_EQ(pids(result.services[0].members), (std::vector<std::int32_t>{20, 10}));
}

TEST(DevelopmentServers, DifferentProjectsGiveSeparateServices) {
    SnapshotAssembler::Result result =
        assemble({SampleBuilder(10, "node").ports({3000}).cwd("/home/u/a").project("/home/u/a"),
                  SampleBuilder(15, "zsh").parent(10),
                  SampleBuilder(20, "node").parent(10).ports({3001}).cwd("/home/u/b").project("/home/u/b"),
                  SampleBuilder(30, "zsh").parent(20)});

    // The project changes at 20, so the tree is cut there: 20 starts its own service and 30 goes
    // with it, having inherited the second project. With the same project throughout, 20 would be
    // a member of the first service.
    ASSERT_EQ(result.services.size(), 2u);
    EXPECT_EQ(serviceIds(result), (std::vector<std::string>{identity(10).id(), identity(20).id()}));
    EXPECT_EQ(pids(result.services[0].members), (std::vector<std::int32_t>{10, 15}));
    EXPECT_EQ(pids(result.services[1].members), (std::vector<std::int32_t>{20, 30}));
}

TEST(DevelopmentServers, CandidatesWithoutProjectShareOneService) {
    SnapshotAssembler::Result result =
        assemble({SampleBuilder(10, "node").ports({3000}), SampleBuilder(20, "node").parent(10).ports({3001})});

    // Two absent projects count as the same one, so the child joins its parent's service.
    ASSERT_EQ(result.services.size(), 1u);
    EXPECT_EQ(result.services[0].root.id, identity(10));
    EXPECT_EQ(pids(result.services[0].members), (std::vector<std::int32_t>{10, 20}));
}

TEST(DevelopmentServers, MembersShareTheRootsUserAndAreNotSystemProcesses) {
    SnapshotAssembler::Result result = assemble({
        SampleBuilder(10, "node").ports({3000}),
        SampleBuilder(20, "zsh").parent(10),
        SampleBuilder(30, "node").parent(10).uid(otherUser),
        SampleBuilder(40, "zsh").parent(10).system(),
        // Below an excluded process, but still a descendant of the root.
        SampleBuilder(50, "zsh").parent(30),
    });

    ASSERT_EQ(result.services.size(), 1u);
    // Process 30 listens and runs node, but belongs to another user, so it is neither a member nor
    // a service of its own. Leaving it out does not cut the tree: 50 below it is still a member.
    EXPECT_EQ(pids(result.services[0].members), (std::vector<std::int32_t>{10, 20, 50}));
}

TEST(DevelopmentServers, FiguresCoverMembersOnly) {
    SnapshotAssembler::Result result = assemble({
        SampleBuilder(10, "node").ports({3001, 3000}).cpu(2),
        SampleBuilder(20, "node").parent(10).ports({3001, 4000}).cpu(3),
        SampleBuilder(30, "zsh").parent(20).cpu(1),
        SampleBuilder(40, "node").parent(10).uid(otherUser).ports({9000}).cpu(50),
    });

    ASSERT_EQ(result.services.size(), 1u);
    // Ports are merged, sorted and freed of repeats: 3001 is on both 10 and 20 but appears once
    // here. Process 40 adds neither its port 9000 nor its CPU of 50, leaving 2 + 3 + 1 = 6.
    EXPECT_EQ(result.services[0].ports(), (std::vector<int>{3000, 3001, 4000}));
    EXPECT_EQ(result.services[0].cpu(), 6.0);
}

TEST(DevelopmentServers, ListeningProcessWithInheritedProjectIsAServer) {
    // Process 10 has the project but no port, and 20 has a port but no project of its own.
    // Inheritance must therefore be settled before servers are chosen, or 20 would be judged
    // without a project.
    SnapshotAssembler::Result result = assemble({SampleBuilder(10, "node").cwd("/home/u/site").project("/home/u/site"),
                                                 SampleBuilder(20, "caddy").parent(10).ports({8080})});

    ASSERT_EQ(result.services.size(), 1u);
    EXPECT_EQ(result.services[0].root.id, identity(20));
}

struct NotAServerCase {
    const char *label;
    // A list rather than one sample, since the case inside the application root also needs the
    // main process.
    std::vector<ProcessSample> samples;
    friend void PrintTo(const NotAServerCase &c, std::ostream *os) { *os << c.label; }
};

class DevelopmentServersNone : public ::testing::TestWithParam<NotAServerCase> {};

TEST_P(DevelopmentServersNone, GivesNoService) {
    // foo is passed to every case but matters only to the last two, whose processes run under its
    // root. The others are ruled out by the missing port, the name, the agent or the user.
    SnapshotAssembler::Result result = assemble(GetParam().samples, {foo});
    EXPECT_TRUE(result.services.empty());
}

INSTANTIATE_TEST_SUITE_P(
    DevelopmentServers, DevelopmentServersNone,
    ::testing::Values(
        NotAServerCase{"NoListener", {SampleBuilder(10, "node").cwd("/home/u/site").project("/home/u/site")}},
        NotAServerCase{"NotDevelopmentWithoutProject", {SampleBuilder(10, "nginx").ports({80})}},
        NotAServerCase{"NotDevelopmentLosesItsProject",
                       {SampleBuilder(10, "nginx").ports({80}).cwd("/home/u/site").project("/home/u/site")}},
        NotAServerCase{"Agent", {SampleBuilder(10, "claude").ports({5000})}},
        NotAServerCase{"OtherUser", {SampleBuilder(10, "node").uid(otherUser).ports({3000})}},
        NotAServerCase{
            "InsideApplicationRoot",
            {fooMain(), SampleBuilder(101, "node").parent(100).executable("/opt/Foo/bin/node").ports({3000})}},
        NotAServerCase{"ApplicationMainProcess",
                       {SampleBuilder(100, "node").executable("/opt/Foo/node").ports({3000})}}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(DevelopmentServers, AgentsChildIsAServerOfItsOwn) {
    SnapshotAssembler::Result result =
        assemble({SampleBuilder(10, "claude").ports({5000}), SampleBuilder(20, "node").parent(10).ports({3000})});

    // The agent listens on 5000 yet is no server, so it cannot take its child in as a member, and
    // 20 becomes a root.
    ASSERT_EQ(result.services.size(), 1u);
    EXPECT_EQ(result.services[0].root.id, identity(20));
    // Asserted because the next line dereferences the attribution, which 20 gets from the agent
    // above it.
    ASSERT_TRUE(result.services[0].root.attribution);
    EXPECT_EQ(result.services[0].root.attribution->agent, "Claude Code");
}

TEST(DevelopmentServers, IdsSortAsText) {
    // As text 1234 comes before 999, because 1 sorts before 9. Comparing the pids as numbers would
    // give the reverse order.
    SnapshotAssembler::Result result =
        assemble({SampleBuilder(999, "node").ports({3000}), SampleBuilder(1234, "node").ports({3001})});

    EXPECT_EQ(serviceIds(result), (std::vector<std::string>{identity(1234).id(), identity(999).id()}));
}

} // namespace
} // namespace assembly_groups
} // namespace caldrix
