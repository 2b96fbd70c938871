/*
 * Runs the finding engine on made-up groups, services and processes and checks what it reports
 * about busy groups, forgotten servers and duplicate servers. High CPU builds up over successive
 * calls, so those tests keep one engine and step the time. Forgotten and duplicate findings can
 * come from a single call, so most of their tests use a fresh engine. Builders supply input that
 * is reported, and boundary cases then change one aspect to see whether the finding goes away. The
 * last parts cover the command text that ignores port values and the order of mixed findings.
 */
#include "core/monitor/FindingEngine.h"

#include "SampleBuilder.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace caldrix {
namespace {

using testing::fixtureBoot;
using testing::SampleBuilder;

// Process starts are counted in microseconds, dates in seconds; this is the factor between them.
constexpr double microseconds = 1'000'000;

// A pass clock well after every fixture start.
const Date base = Date::fromUnix(1'700'100'000);

// Keeps the order of the input, because the tests compare finding targets as ordered lists.
std::vector<ProcessIdentity> idsOf(const std::vector<ProcessSample> &processes) {
    std::vector<ProcessIdentity> ids;
    for (const ProcessSample &process : processes)
        ids.push_back(process.id);
    return ids;
}

std::vector<std::string> findingIDs(const std::vector<Finding> &findings) {
    std::vector<std::string> ids;
    for (const Finding &finding : findings)
        ids.push_back(finding.id);
    return ids;
}

ApplicationGroup makeGroup(std::string id, std::string name, std::vector<ProcessSample> processes) {
    ApplicationGroup group;
    group.id = std::move(id);
    group.name = std::move(name);
    group.kind = GroupKind::application;
    group.processes = std::move(processes);
    return group;
}

// Two processes whose cpu sums to total: the threshold is on the sum.
ApplicationGroup hotGroup(double total, std::string id = "app:editor", std::int32_t firstPID = 100) {
    // For a total of 85 the split is 45 + 40, so neither process reaches 80 alone. The helper is
    // listed second but started first, at 4000 against 5000, which shows which start ends up in
    // the finding id. Both carry memory, as a group with a missing figure is never hot.
    return makeGroup(id, "Editor",
                     {SampleBuilder(firstPID, "editor").start(5000).cpu(total - 40).memory(1 << 20),
                      SampleBuilder(firstPID + 1, "editor-helper").start(4000).cpu(40).memory(1 << 20)});
}

std::uint64_t startMicros(Date date) {
    // The date must not lie before 1970, since the result is unsigned. For whole seconds near base
    // the product is about 1.7e15, which a double holds exactly, so the two-hour boundary case
    // stays exact.
    return static_cast<std::uint64_t>(date.unixSeconds() * microseconds);
}

// ---------------------------------------------------------------- high CPU

class FindingEngineHighCPUTest : public ::testing::Test {
protected:
    // Leaves services and processes empty, so a finding can only come from the groups. The time is
    // given in seconds after base.
    std::vector<Finding> pass(const std::vector<ApplicationGroup> &groups, double at) {
        return engine.evaluate(groups, {}, {}, base + at);
    }

    // Shared by the passes of one test, because it remembers since when a group has been hot.
    // GoogleTest gives each test a new one.
    FindingEngine engine;
};

// The passes at 0 s and 30 s only build up time. The one at 61 s reports, with firstSeen set to
// the first hot pass and not to the pass that reports.
TEST_F(FindingEngineHighCPUTest, ReportsAGroupHotForOverAMinuteFromItsFirstHotPass) {
    ApplicationGroup group = hotGroup(85);
    EXPECT_TRUE(pass({group}, 0).empty());
    EXPECT_TRUE(pass({group}, 30).empty());
    std::vector<Finding> findings = pass({group}, 61);

    ASSERT_EQ(findings.size(), 1u);
    const Finding &finding = findings[0];
    EXPECT_EQ(finding.id, "cpu:app:editor:4000"); // smallest start, not the first process's
    EXPECT_EQ(finding.kind, FindingKind::highCPU);
    EXPECT_EQ(finding.title, "Editor is working overtime");
    EXPECT_EQ(finding.explanation, "80%+ of one CPU core for over a minute. May be intentional.");
    EXPECT_EQ(finding.groupID, "app:editor");
    EXPECT_EQ(finding.targets, idsOf(group.processes));
    EXPECT_EQ(finding.firstSeen, base);
}

// Both limits are inclusive: 40 + 40 = 80 percent counts as hot, and 60 s is long enough.
TEST_F(FindingEngineHighCPUTest, ReportsAtExactlySixtySecondsAndAtExactlyEightyPercent) {
    ApplicationGroup group = hotGroup(80);
    pass({group}, 0);
    EXPECT_EQ(pass({group}, 60).size(), 1u);
}

// The load is not averaged: a single pass at 79 ends the run, even after it was reported. The next
// hot pass at 80 s starts a new one, so 139 s is one second short and 140 s reports.
TEST_F(FindingEngineHighCPUTest, OnePassBelowTheThresholdClearsTheTimer) {
    pass({hotGroup(85)}, 0);
    ASSERT_EQ(pass({hotGroup(85)}, 61).size(), 1u);

    EXPECT_TRUE(pass({hotGroup(79)}, 70).empty());

    EXPECT_TRUE(pass({hotGroup(85)}, 80).empty());
    EXPECT_TRUE(pass({hotGroup(85)}, 139).empty());
    std::vector<Finding> findings = pass({hotGroup(85)}, 140);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].firstSeen, base + 80);
}

// In both groups the known CPU figures add up to 120, well over the limit. One process without
// memory or without CPU is still enough to keep the whole group from being hot.
TEST_F(FindingEngineHighCPUTest, AGroupMissingOneFigureIsNotHot) {
    ApplicationGroup noMemory =
        makeGroup("app:editor", "Editor",
                  {SampleBuilder(100, "editor").cpu(100).memory(1 << 20), SampleBuilder(101, "helper").cpu(20)});
    ApplicationGroup noCPU = makeGroup(
        "app:editor", "Editor",
        {SampleBuilder(100, "editor").cpu(120).memory(1 << 20), SampleBuilder(101, "helper").memory(1 << 20)});
    for (const ApplicationGroup &group : {noMemory, noCPU}) {
        // Both groups have the same id, so without the reset the second could inherit state from
        // the first.
        engine.reset();
        pass({group}, 0);
        EXPECT_TRUE(pass({group}, 61).empty());
        EXPECT_TRUE(pass({group}, 200).empty());
    }
}

// The incomplete group has the same id and the same smallest start, 4000, so it is the same
// application to the engine. Its pass at 30 s still ends the run begun at 0 s, which leaves the
// pass at 61 s as a first hot pass.
TEST_F(FindingEngineHighCPUTest, AnIncompletePassRestartsTheMinute) {
    ApplicationGroup incomplete = makeGroup(
        "app:editor", "Editor",
        {SampleBuilder(100, "editor").start(5000).cpu(100), SampleBuilder(101, "helper").start(4000).cpu(20)});
    pass({hotGroup(85)}, 0);
    pass({incomplete}, 30);
    EXPECT_TRUE(pass({hotGroup(85)}, 61).empty());
}

// The smallest start is part of the key, so the new process at 9000 does not inherit the time of
// the old group. It is first seen at 61 s and reported at 121 s.
TEST_F(FindingEngineHighCPUTest, ARestartedApplicationGetsANewKeyAndStartsOver) {
    ApplicationGroup original = hotGroup(85);
    ApplicationGroup restarted =
        makeGroup("app:editor", "Editor", {SampleBuilder(300, "editor").start(9000).cpu(90).memory(1 << 20)});
    pass({original}, 0);
    EXPECT_TRUE(pass({restarted}, 61).empty());
    std::vector<Finding> findings = pass({restarted}, 121);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].id, "cpu:app:editor:9000");
    EXPECT_EQ(findings[0].firstSeen, base + 61);
}

// An absent group loses its timer at once; being back at 61 s counts as a first sighting.
TEST_F(FindingEngineHighCPUTest, AGroupAbsentForOnePassStartsOver) {
    pass({hotGroup(85)}, 0);
    pass({}, 30);
    EXPECT_TRUE(pass({hotGroup(85)}, 61).empty());
}

// The two groups share name, pids and starts, and differ only in id. The second is first seen at
// 61 s, so it is reported 60 s later, at 121 s, with its own firstSeen.
TEST_F(FindingEngineHighCPUTest, GroupsOfOneNameButDifferentIDsAreTimedSeparately) {
    ApplicationGroup first = hotGroup(85, "app:one", 100);
    ApplicationGroup second = hotGroup(85, "app:two", 100);
    pass({first}, 0);
    std::vector<Finding> findings = pass({first, second}, 61);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].groupID, "app:one");

    findings = pass({first, second}, 121);
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].id, "cpu:app:one:4000");
    EXPECT_EQ(findings[1].id, "cpu:app:two:4000");
    EXPECT_EQ(findings[1].firstSeen, base + 61);
}

// A stored start of 100 s would lie in the future at 50 s, so the run starts over there. That
// makes 110 s exactly 60 s later; counted from 100 s it would be only 10 s.
TEST_F(FindingEngineHighCPUTest, AClockSetBackRestartsAtNow) {
    pass({hotGroup(85)}, 100);
    EXPECT_TRUE(pass({hotGroup(85)}, 50).empty());
    std::vector<Finding> findings = pass({hotGroup(85)}, 110);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].firstSeen, base + 50);
}

TEST_F(FindingEngineHighCPUTest, ResetForgetsSinceWhenGroupsWereHot) {
    pass({hotGroup(85)}, 0);
    engine.reset();
    EXPECT_TRUE(pass({hotGroup(85)}, 61).empty());
    EXPECT_EQ(pass({hotGroup(85)}, 121).size(), 1u);
}

// ---------------------------------------------------------------- forgotten

constexpr std::int32_t agentPID = 50;

Attribution creditTo(std::string agent, std::int32_t pid, std::optional<Date> exitedAt,
                     Confidence confidence = Confidence::observed) {
    // The agent's start is derived from its pid: pid 60 gives 1060. An empty exitedAt means that
    // no exit has been recorded.
    return {
        std::move(agent), {fixtureBoot, pid, 1000 + static_cast<std::uint64_t>(pid)}, confidence, "spawned", exitedAt};
}

// A server whose agent exited 45 min ago and whose root started 3 h ago.
struct ForgottenCase {
    Service service;
    std::vector<ProcessSample> processes;
};

// Meets all the conditions with room to spare: the agent has been gone 45 minutes where 30 are
// needed, and the root has run three hours where two are needed. The agent itself, pid 50, is not
// among the processes.
ForgottenCase passingForgotten() {
    ProcessSample root =
        SampleBuilder(200, "vite").start(startMicros(base - 3 * 3600)).project("/home/me/shop").ports({5173});
    root.attribution = creditTo("Claude", agentPID, base - 45 * 60);
    ProcessSample child = SampleBuilder(201, "esbuild").parent(200).project("/home/me/shop");
    child.attribution = root.attribution;
    // The root is stored three times: as the service's root, as its first member and in the
    // process list. A change to it has to reach all three copies.
    return {Service{root, {root, child}}, {root, child}};
}

// One call on a new engine is enough, since the waiting time comes from the dates in the samples.
// For the same reason firstSeen is the agent's exit and not the time of the call.
TEST(FindingEngineForgottenTest, ReportsAServerLongAfterItsAgentExited) {
    ForgottenCase fixture = passingForgotten();
    std::vector<Finding> findings = FindingEngine().evaluate({}, {fixture.service}, fixture.processes, base);

    ASSERT_EQ(findings.size(), 1u);
    const Finding &finding = findings[0];
    EXPECT_EQ(finding.id, "forgotten:" + fixture.service.root.id.id());
    EXPECT_EQ(finding.kind, FindingKind::forgotten);
    EXPECT_EQ(finding.title, "Vite may be forgotten");
    EXPECT_EQ(finding.explanation, "Claude exited 45m ago. The server is still running; it may still be in use.");
    EXPECT_EQ(finding.groupID, "project:/home/me/shop");
    EXPECT_EQ(finding.targets, idsOf(fixture.service.members));
    EXPECT_EQ(finding.firstSeen, base - 45 * 60);
}

struct ForgottenBoundary {
    const char *name;
    // Edits a fixture that would otherwise be reported, so a missing finding can be put down to
    // this one change.
    std::function<void(ForgottenCase &)> change;
    bool reported;
};

class FindingEngineForgottenBoundaryTest : public ::testing::TestWithParam<ForgottenBoundary> {};

TEST_P(FindingEngineForgottenBoundaryTest, ReportsOnlyPastEveryBoundary) {
    ForgottenCase fixture = passingForgotten();
    GetParam().change(fixture);
    std::vector<Finding> findings = FindingEngine().evaluate({}, {fixture.service}, fixture.processes, base);
    EXPECT_EQ(findings.size(), GetParam().reported ? 1u : 0u);
}

// Changes the three copies of the root alike. The child keeps its own credit, so cases that alter
// the credit also show that the child's does not stand in for the root's.
void setRoot(ForgottenCase &fixture, const std::function<void(ProcessSample &)> &change) {
    change(fixture.service.root);
    change(fixture.service.members[0]);
    change(fixture.processes[0]);
}

// Both time limits are inclusive: an exit 29 minutes ago is too recent but 30 is enough, and a
// start 119 minutes ago is too recent but 7200 s, two hours, is enough. The other cases take away
// or weaken one piece of evidence, or add a second agent that is still alive.
INSTANTIATE_TEST_SUITE_P(
    FindingEngine, FindingEngineForgottenBoundaryTest,
    ::testing::Values(
        ForgottenBoundary{
            "AgentExited29MinutesAgo",
            [](ForgottenCase &f) { setRoot(f, [](ProcessSample &p) { p.attribution->exitedAt = base - 29 * 60; }); },
            false},
        ForgottenBoundary{
            "AgentExitedExactly30MinutesAgo",
            [](ForgottenCase &f) { setRoot(f, [](ProcessSample &p) { p.attribution->exitedAt = base - 30 * 60; }); },
            true},
        ForgottenBoundary{
            "RootStarted1h59mAgo",
            [](ForgottenCase &f) { setRoot(f, [](ProcessSample &p) { p.id.start = startMicros(base - 119 * 60); }); },
            false},
        ForgottenBoundary{
            "RootStartedExactly2hAgo",
            [](ForgottenCase &f) { setRoot(f, [](ProcessSample &p) { p.id.start = startMicros(base - 7200); }); },
            true},
        ForgottenBoundary{"LikelyConfidence",
                          [](ForgottenCase &f) {
                              // Only observed credit counts; a likely one is too weak even though
                              // the dates fit.
                              setRoot(f, [](ProcessSample &p) { p.attribution->confidence = Confidence::likely; });
                          },
                          false},
        ForgottenBoundary{"NoProject",
                          [](ForgottenCase &f) { setRoot(f, [](ProcessSample &p) { p.project.reset(); }); }, false},
        ForgottenBoundary{
            "NoExitDate",
            [](ForgottenCase &f) { setRoot(f, [](ProcessSample &p) { p.attribution->exitedAt.reset(); }); }, false},
        ForgottenBoundary{"NoAttribution",
                          [](ForgottenCase &f) { setRoot(f, [](ProcessSample &p) { p.attribution.reset(); }); }, false},
        ForgottenBoundary{"LiveAgentCreditedInTheSameProject",
                          [](ForgottenCase &f) {
                              ProcessSample agent = SampleBuilder(60, "claude");
                              ProcessSample worker = SampleBuilder(61, "tsc").project("/home/me/shop");
                              // No exit date, and the agent with pid 60 is in the process list, so
                              // an agent is still at work in the server's project. That holds the
                              // finding back.
                              worker.attribution = creditTo("Claude", 60, std::nullopt);
                              f.processes.push_back(agent);
                              f.processes.push_back(worker);
                          },
                          false},
        ForgottenBoundary{"LiveAgentCreditedInAnotherProject",
                          [](ForgottenCase &f) {
                              ProcessSample agent = SampleBuilder(60, "claude");
                              ProcessSample worker = SampleBuilder(61, "tsc").project("/home/me/blog");
                              // The same live agent, but credited in another project, so it says
                              // nothing about this server and the finding stays.
                              worker.attribution = creditTo("Claude", 60, std::nullopt);
                              f.processes.push_back(agent);
                              f.processes.push_back(worker);
                          },
                          true}),
    [](const ::testing::TestParamInfo<ForgottenBoundary> &info) { return std::string(info.param.name); });

// The worker still carries a credit without an exit date in the second call; only the agent's own
// process is missing. The process list therefore decides whether the agent is alive, and the
// finding appears in the next pass without a further wait.
TEST(FindingEngineForgottenTest, ReportsOnceTheOtherAgentHasExited) {
    ForgottenCase fixture = passingForgotten();
    ProcessSample agent = SampleBuilder(60, "claude");
    ProcessSample worker = SampleBuilder(61, "tsc").project("/home/me/shop");
    worker.attribution = creditTo("Claude", 60, std::nullopt);

    FindingEngine engine;
    std::vector<ProcessSample> withAgent = fixture.processes;
    withAgent.push_back(agent);
    withAgent.push_back(worker);
    EXPECT_TRUE(engine.evaluate({}, {fixture.service}, withAgent, base).empty());

    std::vector<ProcessSample> agentGone = fixture.processes;
    agentGone.push_back(worker);
    EXPECT_EQ(engine.evaluate({}, {fixture.service}, agentGone, base + 5).size(), 1u);
}

// ---------------------------------------------------------------- duplicates

ProcessSample devServer(std::int32_t pid, int port, std::string project = "/home/me/shop",
                        std::string folder = "/home/me/shop/web") {
    // The port appears both in the arguments and in the open ports. Two servers built this way
    // have different raw commands, which become equal once the port value is replaced.
    return SampleBuilder(pid, "node")
        .arguments({"node", "server.js", "--port", std::to_string(port)})
        .cwd(std::move(folder))
        .project(std::move(project))
        .ports({port});
}

// Puts the root first among the members, with the extra processes after it in the given order.
Service serviceOf(ProcessSample root, std::vector<ProcessSample> extra = {}) {
    Service service{root, {root}};
    for (ProcessSample &member : extra)
        service.members.push_back(std::move(member));
    return service;
}

// The process list is empty here, so this finding rests on the services alone. It needs no earlier
// pass either, which is why firstSeen equals the time of the call.
TEST(FindingEngineDuplicateTest, ReportsCopiesOfOneServerOnDifferentPorts) {
    // pid 10 sorts before pid 9 as text: the id must not follow pid order.
    Service first = serviceOf(devServer(9, 3000), {SampleBuilder(20, "worker").parent(9)});
    Service second = serviceOf(devServer(10, 3001), {SampleBuilder(21, "worker").parent(10)});
    Date now = base + 12.5;
    std::vector<Finding> findings = FindingEngine().evaluate({}, {first, second}, {}, now);

    ASSERT_EQ(findings.size(), 1u);
    const Finding &finding = findings[0];
    // The ids are joined in text order, where "10" comes before "9", so the second service leads.
    // This keeps the finding id independent of the order in which the services arrive.
    EXPECT_EQ(finding.id, "duplicate:" + second.id() + ";" + first.id());
    EXPECT_EQ(finding.kind, FindingKind::duplicate);
    EXPECT_EQ(finding.title, "2 similar servers");
    EXPECT_EQ(finding.explanation, "Same worktree, directory and command; different ports. Check whether both "
                                   "instances are intentional.");
    EXPECT_EQ(finding.groupID, "project:/home/me/shop");
    // Unlike the id, the targets follow the order of the services as passed in, and include the
    // members below each root.
    std::vector<ProcessIdentity> targets = idsOf(first.members);
    for (const ProcessIdentity &id : idsOf(second.members))
        targets.push_back(id);
    EXPECT_EQ(finding.targets, targets);
    EXPECT_EQ(finding.firstSeen, now);
}

TEST(FindingEngineDuplicateTest, CountsEveryCopy) {
    std::vector<Service> services = {serviceOf(devServer(9, 3000)), serviceOf(devServer(10, 3001)),
                                     serviceOf(devServer(11, 3002))};
    std::vector<Finding> findings = FindingEngine().evaluate({}, services, {}, base);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].title, "3 similar servers");
}

TEST(FindingEngineDuplicateTest, CopiesOnOnePortAreNotReported) {
    ProcessSample second = devServer(10, 3001);
    // Only the open port is changed; the arguments still say 3001. The commands match after the
    // port is replaced, so it is the shared port 3000 that rules the pair out.
    second.ports = {3000};
    EXPECT_TRUE(FindingEngine().evaluate({}, {serviceOf(devServer(9, 3000)), serviceOf(second)}, {}, base).empty());
}

struct NonCandidate {
    const char *name;
    std::function<void(ProcessSample &)> change;
};

class FindingEngineDuplicateCandidateTest : public ::testing::TestWithParam<NonCandidate> {};

// The change is made to both servers, so they still match each other. The pair is left out because
// a piece is missing and not because the two differ; two empty values must not count as equal.
TEST_P(FindingEngineDuplicateCandidateTest, ServersMissingAPieceAreNotCompared) {
    ProcessSample first = devServer(9, 3000);
    ProcessSample second = devServer(10, 3001);
    GetParam().change(first);
    GetParam().change(second);
    EXPECT_TRUE(FindingEngine().evaluate({}, {serviceOf(first), serviceOf(second)}, {}, base).empty());
}

INSTANTIATE_TEST_SUITE_P(
    FindingEngine, FindingEngineDuplicateCandidateTest,
    ::testing::Values(NonCandidate{"NoWorkingFolder", [](ProcessSample &p) { p.cwd.reset(); }},
                      NonCandidate{"PortsUnreadable", [](ProcessSample &p) { p.portsAvailable = false; }},
                      NonCandidate{"NoArguments", [](ProcessSample &p) { p.arguments.clear(); }},
                      NonCandidate{"NoProject", [](ProcessSample &p) { p.project.reset(); }}),
    [](const ::testing::TestParamInfo<NonCandidate> &info) { return std::string(info.param.name); });

// The pairs differ in project, in folder and, for the last one, in command, while the ports differ
// throughout. One difference is enough to keep two servers apart.
TEST(FindingEngineDuplicateTest, ServersDifferingInOneKeyPartAreSeparate) {
    std::vector<std::pair<ProcessSample, ProcessSample>> pairs = {
        {devServer(9, 3000, "/home/me/shop"), devServer(10, 3001, "/home/me/blog")},
        {devServer(9, 3000, "/home/me/shop", "/a"), devServer(10, 3001, "/home/me/shop", "/b")},
        // A "|" inside the parts would make both join to "/p|q|r".
        {devServer(9, 3000, "/p|q", "r"), devServer(10, 3001, "/p", "q|r")},
    };
    // Same project and folder as its partner; only the script differs, so the command text has to
    // separate them.
    ProcessSample otherCommand = devServer(10, 3001);
    otherCommand.arguments = {"node", "other.js", "--port", "3001"};
    pairs.emplace_back(devServer(9, 3000), otherCommand);
    for (const auto &[first, second] : pairs)
        EXPECT_TRUE(FindingEngine().evaluate({}, {serviceOf(first), serviceOf(second)}, {}, base).empty())
            << first.project->root << " " << *first.cwd << " / " << second.project->root << " " << *second.cwd;
}

// ---------------------------------------------------------------- normalizedCommand

struct NormalizeCase {
    std::vector<std::string> arguments;
    std::string expected;
};

class FindingEngineNormalizedCommandTest : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(FindingEngineNormalizedCommandTest, ReplacesPortValues) {
    EXPECT_EQ(FindingEngine::normalizedCommand(GetParam().arguments), GetParam().expected);
}

// Arguments are joined with tabs, and the argument after --port or -p is replaced whatever it is,
// even another option such as --host. An option at the end has nothing to replace and stays as it
// is. Names must match exactly, including case, so --PORT, -P, --ports=1 and -port are left alone.
// An empty list gives an empty string.
INSTANTIATE_TEST_SUITE_P(
    FindingEngine, FindingEngineNormalizedCommandTest,
    ::testing::Values(NormalizeCase{{"vite", "--port=8080"}, "vite\t--port=<port>"},
                      NormalizeCase{{"vite", "--port="}, "vite\t--port=<port>"},
                      NormalizeCase{{"vite", "-p", "3000"}, "vite\t-p\t<port>"},
                      NormalizeCase{{"vite", "--port", "3000", "--open"}, "vite\t--port\t<port>\t--open"},
                      NormalizeCase{{"vite", "--port"}, "vite\t--port"}, NormalizeCase{{"vite", "-p"}, "vite\t-p"},
                      NormalizeCase{{"vite", "--port", "--host"}, "vite\t--port\t<port>"},
                      NormalizeCase{{"vite", "--PORT", "3000", "-P", "1"}, "vite\t--PORT\t3000\t-P\t1"},
                      NormalizeCase{{"vite", "--ports=1", "-port", "2"}, "vite\t--ports=1\t-port\t2"},
                      NormalizeCase{{}, ""}));

// Only the value is replaced, not the option's spelling, so the two forms of the same setting give
// different command texts.
TEST(FindingEngineNormalizedCommandPortOptionTest, ShortAndLongPortOptionsStayDistinct) {
    EXPECT_NE(FindingEngine::normalizedCommand({"vite", "-p", "3000"}),
              FindingEngine::normalizedCommand({"vite", "--port", "3000"}));
}

// ---------------------------------------------------------------- order

TEST(FindingEngineOrderTest, SortsByKindThenID) {
    // Both start from the same fixture, so the root's pid is the only thing that tells them apart.
    // Changing it to 199 puts the second server's id before the first one's, which has pid 200.
    ForgottenCase forgottenA = passingForgotten();
    ForgottenCase forgottenB = passingForgotten();
    for (ProcessSample *sample : {&forgottenB.service.root, &forgottenB.service.members[0]})
        sample->id.pid = 199;
    std::vector<ProcessSample> processes = forgottenA.processes;
    // Takes the root from the service because the copy in forgottenB.processes still has pid 200.
    processes.push_back(forgottenB.service.root);

    // The /a pair has pids 9 and 10 and the /z pair 11 and 12. As text the /a id starts with 10
    // and the /z id with 11, so /a comes first although it is listed last.
    std::vector<Service> services = {
        forgottenA.service, serviceOf(devServer(12, 3001, "/z")), serviceOf(devServer(11, 3000, "/z")),
        forgottenB.service, serviceOf(devServer(9, 3000, "/a")),  serviceOf(devServer(10, 3001, "/a"))};
    std::vector<ApplicationGroup> groups = {hotGroup(90, "app:b", 100), hotGroup(90, "app:a", 110)};

    FindingEngine engine;
    // The first call only starts the CPU timers. The second, 61 s later, is the one in which all
    // three kinds appear together.
    engine.evaluate(groups, services, processes, base);
    std::vector<Finding> findings = engine.evaluate(groups, services, processes, base + 61);

    std::vector<std::string> expected = {"cpu:app:a:4000",
                                         "cpu:app:b:4000",
                                         "duplicate:" + services[5].id() + ";" + services[4].id(),
                                         "duplicate:" + services[2].id() + ";" + services[1].id(),
                                         "forgotten:" + forgottenB.service.id(),
                                         "forgotten:" + forgottenA.service.id()};
    EXPECT_EQ(findingIDs(findings), expected);
}

} // namespace
} // namespace caldrix
