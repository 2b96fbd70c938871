/*
 * Runs hand-built process lists through the SnapshotAssembler and checks the processes, groups and
 * services that come out. One assembler lives for a whole test: its lineage map and detection
 * cache carry over from one run() to the next, while the result is replaced. Tests use this by
 * filling lineage beforehand or by running twice with changed input. They cover which application
 * and which agent a process is credited to, how far and under what conditions parents are
 * followed, and when cached recognition must be redone.
 */
#include "core/monitor/SnapshotAssembler.h"

#include "core/monitor/StopPlanner.h"
#include "SampleBuilder.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace caldrix {
namespace snapshot_assembler {
namespace {

using testing::currentUser;
using testing::fixtureBoot;
using testing::SampleBuilder;

// Expected texts are compared as part of whole Attribution values, so they must match the
// assembler's wording character for character.
const std::string directReason = "Recognized the running agent executable or application identity.";
const std::string claudeChainReason = "Observed a live parent-child chain to Claude Code.";
const std::string codexPackage = "/usr/lib/node_modules/@openai/codex/bin/codex.js";

ApplicationDescriptor application(std::string root, std::int32_t pid, std::string name, std::string bundleID = {}) {
    ApplicationDescriptor descriptor;
    // Without a bundle identifier the root stands in for it. This has to happen before the next
    // line moves root away. processStart is left unset, which the assembler treats as an unknown
    // start.
    descriptor.bundleID = bundleID.empty() ? root : std::move(bundleID);
    descriptor.bundlePath = std::move(root);
    descriptor.name = std::move(name);
    descriptor.pid = pid;
    return descriptor;
}

// The identity SampleBuilder gives a pid when start() is not called.
ProcessIdentity identity(std::int32_t pid) {
    // Starts rise with the pid: pid 10 starts at 1010 and pid 20 at 1020. A parent must not start
    // after its child, so with default starts a parent needs the lower pid; tests that break this
    // pattern call start() themselves.
    return {fixtureBoot, pid, 1000 + static_cast<std::uint64_t>(pid)};
}

Attribution attribution(std::string agent, ProcessIdentity origin, std::string reason,
                        std::optional<Date> exitedAt = std::nullopt) {
    return {std::move(agent), origin, Confidence::observed, std::move(reason), exitedAt};
}

// Common base of the test groups below, most of which are plain aliases that only give their tests
// another suite name.
class AssemblerFixture : public ::testing::Test {
protected:
    void run(std::vector<ProcessSample> samples, const std::vector<ApplicationDescriptor> &applications = {}) {
        // The time and the user are the same on each call, so a difference between two runs comes
        // from the samples, the applications or the state kept in the assembler.
        result = assembler.assemble(std::move(samples), applications, Date{}, currentUser);
    }

    // The first output sample with the pid.
    const ProcessSample &process(std::int32_t pid) const {
        // The returned reference points into result, so it is valid only until the next run().
        auto found = std::find_if(result.processes.begin(), result.processes.end(),
                                  [&](const ProcessSample &sample) { return sample.id.pid == pid; });
        if (found == result.processes.end()) {
            ADD_FAILURE() << "no process " << pid;
            // A missing pid is recorded as a failure, but the function still has to return a
            // reference. The static default sample outlives the call, so the test can go on and
            // report its other checks.
            static const ProcessSample none;
            return none;
        }
        return *found;
    }

    SnapshotAssembler assembler;
    SnapshotAssembler::Result result;
};

// ---- the call as a whole ---------------------------------------------------

using SnapshotAssemblerCall = AssemblerFixture;

TEST_F(SnapshotAssemblerCall, EmptyListGivesEmptyResultsAndKeepsLineage) {
    run({SampleBuilder(10, "claude"), SampleBuilder(20, "node").parent(10), SampleBuilder(30, "zsh")});
    ASSERT_EQ(assembler.detectionCacheSize(), 3u);
    // Identity 99 is in no process list. Its entry must survive even so, since absence from a
    // snapshot is no reason for the assembler to forget lineage. The detection cache behaves the
    // opposite way and is emptied.
    assembler.lineage[identity(99)] = attribution("Codex", identity(98), "loaded", Date{40});
    auto lineageBefore = assembler.lineage;

    run({});

    EXPECT_TRUE(result.processes.empty());
    EXPECT_TRUE(result.groups.empty());
    EXPECT_TRUE(result.services.empty());
    EXPECT_EQ(assembler.lineage, lineageBefore);
    EXPECT_EQ(assembler.detectionCacheSize(), 0u);
}

TEST_F(SnapshotAssemblerCall, DetectionCacheHoldsOnlyThisCallsIdentities) {
    run({SampleBuilder(10, "node"), SampleBuilder(20, "zsh"), SampleBuilder(30, "less")});
    EXPECT_EQ(assembler.detectionCacheSize(), 3u);

    // One old, one new, and pid 30 reused by a new process.
    run({SampleBuilder(20, "zsh"), SampleBuilder(40, "node"), SampleBuilder(30, "less").start(5000)});
    EXPECT_EQ(assembler.detectionCacheSize(), 3u);

    run({SampleBuilder(40, "node")});
    EXPECT_EQ(assembler.detectionCacheSize(), 1u);
}

TEST_F(SnapshotAssemblerCall, KeepsInputOrderAndPassesOtherFieldsThrough) {
    // The pids are listed as 30, 10, 20, so sorted output would fail the order checks.
    ProcessSample measured = SampleBuilder(30, "zsh").cpu(2.5).memory(4096).ports({22}).cwd("/tmp");
    ProcessSample stale = SampleBuilder(10, "less");
    stale.application = application("/opt/Gone", 10, "Gone"); // no such application runs now
    run({measured, stale, SampleBuilder(20, "node")});

    ASSERT_EQ(result.processes.size(), 3u);
    EXPECT_EQ(result.processes[0].id, identity(30));
    EXPECT_EQ(result.processes[1].id, identity(10));
    EXPECT_EQ(result.processes[2].id, identity(20));
    EXPECT_EQ(result.processes[0].averageCPU, 2.5);
    EXPECT_EQ(result.processes[0].memory, 4096u);
    EXPECT_EQ(result.processes[0].ports, std::vector<int>{22});
    EXPECT_EQ(result.processes[0].cwd, "/tmp");
    // The application is worked out anew on each call, so a descriptor that arrives on a sample
    // does not pass through as the measured fields do.
    EXPECT_EQ(result.processes[1].application, std::nullopt);
}

TEST_F(SnapshotAssemblerCall, RepeatedPidKeepsTheFirstSampleAsParent) {
    // Both samples with pid 50 started before the child at 2000, so the start rule allows either
    // as its parent. Only the list order settles it, and the first one is the agent.
    run({SampleBuilder(50, "claude").start(1000), SampleBuilder(50, "zsh").start(1001),
         SampleBuilder(60, "node").parent(50).start(2000)});

    ASSERT_EQ(result.processes.size(), 3u);
    ASSERT_TRUE(result.processes[2].attribution);
    EXPECT_EQ(result.processes[2].attribution->origin, (ProcessIdentity{fixtureBoot, 50, 1000}));
    // The later sample of the pid still gets a row of its own.
    EXPECT_TRUE(std::any_of(result.groups.begin(), result.groups.end(), [](const ApplicationGroup &group) {
        return group.id == "process:" + ProcessIdentity{fixtureBoot, 50, 1001}.id();
    }));
    // Two samples that share a pid but not a start time are different processes, so they are not
    // merged into one row.
    EXPECT_EQ(result.groups.size(), 3u);
}

TEST_F(SnapshotAssemblerCall, OneIdentityListedTwiceIsOneRowOfTwo) {
    // Here pid and start both match. The two samples share one group id, and the group holds both
    // of them instead of dropping the second.
    run({SampleBuilder(50, "zsh").start(1000), SampleBuilder(60, "node").start(2000),
         SampleBuilder(50, "zsh").start(1000)});

    ASSERT_EQ(result.groups.size(), 2u);
    auto row = std::find_if(result.groups.begin(), result.groups.end(), [](const ApplicationGroup &group) {
        return group.id == "process:" + ProcessIdentity{fixtureBoot, 50, 1000}.id();
    });
    ASSERT_NE(row, result.groups.end());
    EXPECT_EQ(row->processes.size(), 2u);
}

// ---- running applications ----------------------------------------------------

using SnapshotAssemblerApplications = AssemblerFixture;

TEST_F(SnapshotAssemblerApplications, ApplicationWithReusedPidIsIgnored) {
    ApplicationDescriptor foo = application("/opt/Foo", 100, "Foo", "com.openai.codex");
    foo.processStart = 5; // the sample with pid 100 started at 1100
    // Each sample would reach the application by a different route: 100 as its main process, 101
    // through its executable path, 102 through its parent. A start time that does not match has to
    // close all three, and also keep the bundle identifier from marking pid 100 as Codex.
    run({SampleBuilder(100, "foo").executable("/opt/Foo/foo"),
         SampleBuilder(101, "helper").executable("/opt/Foo/bin/helper"), SampleBuilder(102, "zsh").parent(100)},
        {foo});

    for (const ProcessSample &sample : result.processes) {
        EXPECT_EQ(sample.application, std::nullopt) << sample.id.pid;
        EXPECT_EQ(sample.attribution, std::nullopt) << sample.id.pid;
    }
}

TEST_F(SnapshotAssemblerApplications, ApplicationWithMatchingOrUnknownStartIsLive) {
    ApplicationDescriptor matching = application("/opt/Foo", 100, "Foo");
    // Equals the default start of pid 100, 1000 + 100. The other descriptor has no start to
    // compare and is accepted on its pid.
    matching.processStart = 1100;
    ApplicationDescriptor unknown = application("/opt/Bar", 200, "Bar");
    run({SampleBuilder(100, "foo").executable("/opt/Foo/foo"), SampleBuilder(200, "bar").executable("/opt/Bar/bar")},
        {matching, unknown});

    EXPECT_EQ(process(100).application, matching);
    EXPECT_EQ(process(200).application, unknown);
}

TEST_F(SnapshotAssemblerApplications, SecondInstanceCarriesFirstDescriptorWithoutItsIdentifier) {
    ApplicationDescriptor first = application("/opt/Foo", 100, "Foo", "org.example.foo");
    ApplicationDescriptor second = application("/opt/Foo", 200, "Foo", "com.openai.codex");
    // Both main processes run from one root, and a root belongs to the descriptor listed first.
    // The shell under pid 200 therefore carries the first descriptor too, although its parent is
    // the second instance.
    std::vector<ProcessSample> samples = {SampleBuilder(100, "foo").executable("/opt/Foo/foo"),
                                          SampleBuilder(200, "foo").executable("/opt/Foo/foo"),
                                          SampleBuilder(201, "zsh").parent(200)};
    run(samples, {first, second});

    EXPECT_EQ(process(100).application, first);
    EXPECT_EQ(process(200).application, first);
    EXPECT_EQ(process(201).application, first);
    // The second instance's identifier would make it Codex.
    EXPECT_EQ(process(200).attribution, std::nullopt);

    // Listed first, that instance does use its identifier.
    SnapshotAssembler fresh;
    // A new assembler is used so that neither lineage nor cached recognition from the first order
    // can influence the second. Results are read by index because process() looks only at the
    // fixture's own result.
    SnapshotAssembler::Result swapped = fresh.assemble(samples, {second, first}, Date{}, currentUser);
    ASSERT_TRUE(swapped.processes[1].attribution);
    EXPECT_EQ(swapped.processes[1].attribution->agent, "Codex");
    EXPECT_EQ(swapped.processes[0].attribution, std::nullopt);
}

TEST_F(SnapshotAssemblerApplications, NestedRootBelongsToTheOutermostRunningRoot) {
    // Inner has an identifier that would be recognised as Codex, so any use of its descriptor
    // would show up in the attribution as well as in the application.
    ApplicationDescriptor inner = application("/opt/Outer/lib/Inner", 200, "Inner", "com.openai.codex");
    ApplicationDescriptor outer = application("/opt/Outer", 100, "Outer");
    // Inner is listed first: nesting, not order, decides.
    run({SampleBuilder(100, "outer").executable("/opt/Outer/outer"),
         SampleBuilder(200, "inner").executable("/opt/Outer/lib/Inner/inner"),
         SampleBuilder(300, "helper").executable("/opt/Outer/lib/Inner/bin/helper")},
        {inner, outer});

    EXPECT_EQ(process(100).application, outer);
    EXPECT_EQ(process(200).application, outer);
    EXPECT_EQ(process(300).application, outer);
    // Owned through the outer root, Inner's identifier is not used.
    EXPECT_EQ(process(200).attribution, std::nullopt);
}

TEST_F(SnapshotAssemblerApplications, NestedRootOwnsItselfWhenTheOuterDoesNotRun) {
    // The counterpart of the test above: the same inner application, but no running application at
    // /opt/Outer. The path alone does not make Inner part of something else, so its own descriptor
    // and identifier apply.
    ApplicationDescriptor inner = application("/opt/Outer/lib/Inner", 200, "Inner", "com.openai.codex");
    run({SampleBuilder(200, "inner").executable("/opt/Outer/lib/Inner/inner"),
         SampleBuilder(300, "helper").executable("/opt/Outer/lib/Inner/bin/helper")},
        {inner});

    EXPECT_EQ(process(200).application, inner);
    EXPECT_EQ(process(300).application, inner);
    ASSERT_TRUE(process(200).attribution);
    EXPECT_EQ(process(200).attribution->agent, "Codex");
}

TEST_F(SnapshotAssemblerApplications, ExecutableInsideARootGetsThatApplication) {
    ApplicationDescriptor foo = application("/opt/Foo", 100, "Foo");
    run({SampleBuilder(100, "foo").executable("/opt/Foo/foo"),
         SampleBuilder(300, "helper").executable("/opt/Foo/bin/helper"),
         SampleBuilder(400, "x").executable("/opt/Foobar/bin/x")},
        {foo});

    EXPECT_EQ(process(300).application, foo);
    EXPECT_EQ(process(400).application, std::nullopt);
}

TEST_F(SnapshotAssemblerApplications, ShellFromATerminalAndItsServerCarryTheTerminal) {
    ApplicationDescriptor terminal = application("/opt/Terminal", 100, "Terminal");
    // The shell and the server reach the terminal by following parents: 300 to 200 to 100.
    run({SampleBuilder(100, "terminal").executable("/opt/Terminal/terminal"), SampleBuilder(200, "zsh").parent(100),
         SampleBuilder(300, "node").parent(200).ports({3000}).cwd("/home/u/site").project("/home/u/site")},
        {terminal});

    EXPECT_EQ(process(200).application, terminal);
    EXPECT_EQ(process(300).application, terminal);
    // Carrying the terminal only through its ancestors does not protect the server.
    EXPECT_TRUE(StopPlanner::canStopProcess(process(300), currentUser, -1));
    // Only the node process that listens on a port yields a service, and it is the service's root
    // although it has a shell and a terminal above it.
    ASSERT_EQ(result.services.size(), 1u);
    EXPECT_EQ(result.services[0].root.id, identity(300));
}

// ---- the ancestor chain ----------------------------------------------------

struct ParentStartCase {
    const char *label;
    // Compared with a child that starts at 5000.
    std::uint64_t parentStart;
    bool followed;
    // GoogleTest finds this through the argument's type and prints the label in failure messages
    // instead of the raw bytes of the struct.
    friend void PrintTo(const ParentStartCase &c, std::ostream *os) { *os << c.label; }
};

class SnapshotAssemblerParentStart : public AssemblerFixture, public ::testing::WithParamInterface<ParentStartCase> {};

TEST_P(SnapshotAssemblerParentStart, ParentMustNotStartAfterTheChild) {
    const ParentStartCase &c = GetParam();
    // A real parent exists before its child. If the process now holding the parent's pid started
    // later, the pid was reused and the link must not be followed. Equal starts still count as a
    // valid link.
    run({SampleBuilder(20, "claude").start(c.parentStart), SampleBuilder(30, "node").parent(20).start(5000)});
    EXPECT_EQ(process(30).attribution.has_value(), c.followed);
}

// The label becomes part of the test name, so it may contain only letters, digits and underscores
// and must be unique in the list.
INSTANTIATE_TEST_SUITE_P(SnapshotAssembler, SnapshotAssemblerParentStart,
                         ::testing::Values(ParentStartCase{"Earlier", 4999, true}, ParentStartCase{"Equal", 5000, true},
                                           ParentStartCase{"Later", 5001, false}),
                         [](const auto &info) { return std::string(info.param.label); });

using SnapshotAssemblerAncestors = AssemblerFixture;

TEST_F(SnapshotAssemblerAncestors, ParentLoopStopsAtTheRepeatedPid) {
    // All starts are equal so that the start rule does not cut the loop first; with default
    // starts, 20 would count as younger than its child 10. The walk from 30 goes to 20, then 10,
    // where it finds the agent. The pair 40 and 50 has no agent, so there the walk must end with
    // nothing when a pid comes round again.
    run({SampleBuilder(10, "claude").parent(20).start(5000), SampleBuilder(20, "node").parent(10).start(5000),
         SampleBuilder(30, "zsh").parent(20).start(5000), SampleBuilder(40, "zsh").parent(50).start(5000),
         SampleBuilder(50, "zsh").parent(40).start(5000)});

    ProcessIdentity claude{fixtureBoot, 10, 5000};
    ASSERT_TRUE(process(20).attribution);
    EXPECT_EQ(process(20).attribution->origin, claude);
    ASSERT_TRUE(process(30).attribution);
    EXPECT_EQ(process(30).attribution->origin, claude);
    EXPECT_EQ(process(40).attribution, std::nullopt);
    EXPECT_EQ(process(50).attribution, std::nullopt);
}

TEST_F(SnapshotAssemblerAncestors, ChainIsCutAfterFortyAncestors) {
    ApplicationDescriptor foo = application("/opt/Foo", 100, "Foo");
    std::vector<ProcessSample> samples = {SampleBuilder(100, "foo").executable("/opt/Foo/foo")};
    // Builds one unbroken line in which the depth below the application is pid - 100. The shells
    // have nothing but their ancestors to link them to it.
    for (std::int32_t pid = 101; pid <= 145; ++pid)
        samples.push_back(SampleBuilder(pid, "zsh").parent(pid - 1));
    run(samples, {foo});

    for (std::int32_t pid = 101; pid <= 145; ++pid) {
        // Pid 140 is at depth 40 and still reaches the application; pid 141 is one step too far.
        // Applications are not handed down from parent to child, so the limit holds even though
        // parents come first in the list.
        bool withinForty = pid - 100 <= 40;
        EXPECT_EQ(process(pid).application.has_value(), withinForty) << "depth " << pid - 100;
    }
}

TEST_F(SnapshotAssemblerAncestors, AgentCreditsOnlyItsFortyNearestDescendantsWhenTheyComeFirst) {
    // Deepest first, so no descendant can copy an entry from its parent.
    std::vector<ProcessSample> samples;
    // Order matters here because attribution, unlike the application, can be copied from a parent
    // that already has a lineage entry, and that would carry the credit past depth 40. Listing
    // children before parents makes each one walk the chain itself.
    for (std::int32_t pid = 145; pid >= 101; --pid)
        samples.push_back(SampleBuilder(pid, "zsh").parent(pid - 1));
    samples.push_back(SampleBuilder(100, "claude"));
    run(samples);

    for (std::int32_t pid = 101; pid <= 145; ++pid)
        EXPECT_EQ(process(pid).attribution.has_value(), pid - 100 <= 40) << "depth " << pid - 100;
}

// ---- agent attribution -----------------------------------------------------

using SnapshotAssemblerAttribution = AssemblerFixture;

TEST_F(SnapshotAssemblerAttribution, AgentChildAndGrandchild) {
    run({SampleBuilder(10, "claude"), SampleBuilder(20, "node").parent(10), SampleBuilder(30, "zsh").parent(20)});

    // The origin names the agent process, not the direct parent, so the grandchild 30 points at 10
    // just as 20 does. Only the agent itself gets the direct reason.
    Attribution direct = attribution("Claude Code", identity(10), directReason);
    Attribution chain = attribution("Claude Code", identity(10), claudeChainReason);
    EXPECT_EQ(process(10).attribution, direct);
    EXPECT_EQ(process(20).attribution, chain);
    EXPECT_EQ(process(30).attribution, chain);
    // Whatever is credited is also stored in lineage under the process's own identity, which is
    // how it can outlast the agent.
    EXPECT_EQ(assembler.lineage.at(identity(10)), direct);
    EXPECT_EQ(assembler.lineage.at(identity(20)), chain);
    EXPECT_EQ(assembler.lineage.at(identity(30)), chain);
}

TEST_F(SnapshotAssemblerAttribution, ProcessWithoutAgentKeepsWhatItCameWith) {
    ProcessSample given = SampleBuilder(20, "node");
    given.attribution = attribution("Codex", identity(7), "given");
    run({given, SampleBuilder(30, "zsh")});

    EXPECT_EQ(process(20).attribution, given.attribution);
    EXPECT_EQ(process(30).attribution, std::nullopt);
    // An attribution that arrives on the sample is left in place but not adopted into lineage, so
    // later calls do not inherit it from here.
    EXPECT_TRUE(assembler.lineage.empty());
}

TEST_F(SnapshotAssemblerAttribution, LiveOriginClearsExitedAt) {
    // The stored entry says the agent has exited, yet that same identity, pid and start included,
    // is in the list. Seeing it alive overrides the recorded exit, in the sample and in lineage
    // alike.
    assembler.lineage[identity(20)] = attribution("Claude Code", identity(10), claudeChainReason, Date{50});
    run({SampleBuilder(10, "claude"), SampleBuilder(20, "node").parent(10)});

    Attribution cleared = attribution("Claude Code", identity(10), claudeChainReason);
    EXPECT_EQ(process(20).attribution, cleared);
    EXPECT_EQ(assembler.lineage.at(identity(20)), cleared);
}

TEST_F(SnapshotAssemblerAttribution, GoneOriginKeepsExitedAt) {
    Attribution loaded = attribution("Claude Code", identity(10), claudeChainReason, Date{50});
    // The origin, pid 10, is missing from this list and there is no ancestor to follow, so the
    // stored entry is the sole source of the credit and its exit date stays.
    assembler.lineage[identity(20)] = loaded;
    run({SampleBuilder(20, "node")});

    EXPECT_EQ(process(20).attribution, loaded);
    EXPECT_EQ(assembler.lineage.at(identity(20)), loaded);
}

TEST_F(SnapshotAssemblerAttribution, LoadedEntryWinsOverANewChainAndIsCopiedDown) {
    // The origin, pid 7, is not running, so the exit date stays and the full entry can be
    // compared. The agent differs from the live one above pid 20, which shows which source was
    // used.
    Attribution loaded = attribution("Codex", identity(7), "loaded", Date{50});
    assembler.lineage[identity(20)] = loaded;
    run({SampleBuilder(10, "claude"), SampleBuilder(20, "node").parent(10), SampleBuilder(30, "zsh").parent(20)});

    EXPECT_EQ(process(20).attribution, loaded);
    // The grandchild copies its parent's entry rather than walking on to Claude.
    EXPECT_EQ(process(30).attribution, loaded);
    EXPECT_EQ(assembler.lineage.at(identity(30)), loaded);
}

TEST_F(SnapshotAssemblerAttribution, OwnAgentReplacesAnInheritedEntry) {
    // A stored entry beats the parent chain, but direct recognition beats both. Pid 20 is itself
    // an agent, so it becomes its own origin.
    assembler.lineage[identity(20)] = attribution("Claude Code", identity(10), claudeChainReason);
    run({SampleBuilder(10, "claude"), SampleBuilder(20, "codex").parent(10)});

    Attribution direct = attribution("Codex", identity(20), directReason);
    EXPECT_EQ(process(20).attribution, direct);
    EXPECT_EQ(assembler.lineage.at(identity(20)), direct);
}

TEST_F(SnapshotAssemblerAttribution, CreditOutlivesTheAgentAndReparenting) {
    run({SampleBuilder(10, "claude"), SampleBuilder(20, "node").parent(10)});
    // What the sampling pass does once the agent is confirmed gone.
    assembler.lineage.at(identity(20)).exitedAt = Date{60};

    // The server now hangs below another agent.
    run({SampleBuilder(5, "codex").start(900), SampleBuilder(20, "node").parent(5)});

    EXPECT_EQ(process(20).attribution, attribution("Claude Code", identity(10), claudeChainReason, Date{60}));
}

// ---- recognition and its cache ----------------------------------------------

struct RecognitionChange {
    const char *label;
    // The first state must not be recognised as an agent and the second must be recognised as
    // Codex. Both need the same identity.
    ProcessSample before;
    ProcessSample after;
    std::optional<std::string> bundleBefore; // of an application whose main process is the sample
    std::optional<std::string> bundleAfter;
    friend void PrintTo(const RecognitionChange &c, std::ostream *os) { *os << c.label; }
};

class SnapshotAssemblerRecognition : public AssemblerFixture, public ::testing::WithParamInterface<RecognitionChange> {
protected:
    // Runs the sample alone. A bundle identifier adds a running application at /opt/Foo whose main
    // process is that sample; without one, no application is passed.
    void runWithBundle(const ProcessSample &sample, const std::optional<std::string> &bundle) {
        std::vector<ApplicationDescriptor> applications;
        if (bundle)
            applications.push_back(application("/opt/Foo", sample.id.pid, "Foo", *bundle));
        run({sample}, applications);
    }
};

TEST_P(SnapshotAssemblerRecognition, SameIdentityWithChangedFactsIsRecognisedAgain) {
    const RecognitionChange &c = GetParam();
    // With different identities the second run would miss the cache anyway, and the test would
    // prove nothing about stale entries.
    ASSERT_EQ(c.before.id, c.after.id);

    runWithBundle(c.before, c.bundleBefore);
    ASSERT_EQ(process(20).attribution, std::nullopt);

    runWithBundle(c.after, c.bundleAfter);
    EXPECT_EQ(process(20).attribution, attribution("Codex", identity(20), directReason));
    // The new outcome replaces the old one under the same key instead of being added beside it.
    EXPECT_EQ(assembler.detectionCacheSize(), 1u);
}

// Each case changes one fact and holds the rest still, so a fact left out of the cache check fails
// under its own label. The third clears the executable and arguments so that the name is the only
// thing left to recognise. In the fourth the sample is identical both times, and only the
// application's identifier changes.
INSTANTIATE_TEST_SUITE_P(
    SnapshotAssembler, SnapshotAssemblerRecognition,
    ::testing::Values(
        RecognitionChange{"Arguments", SampleBuilder(20, "node").arguments({"node", "server.js"}),
                          SampleBuilder(20, "node").arguments({"node", codexPackage}), std::nullopt, std::nullopt},
        RecognitionChange{"Executable", SampleBuilder(20, "tool").executable("/usr/bin/node"),
                          SampleBuilder(20, "tool").executable("/usr/local/bin/codex"), std::nullopt, std::nullopt},
        RecognitionChange{"NameWithoutExecutable", SampleBuilder(20, "node").executable("").arguments({}),
                          SampleBuilder(20, "codex").executable("").arguments({}), std::nullopt, std::nullopt},
        RecognitionChange{"BundleIdentifier", SampleBuilder(20, "foo").executable("/opt/Foo/foo"),
                          SampleBuilder(20, "foo").executable("/opt/Foo/foo"), "org.example.foo", "com.openai.codex"}),
    [](const auto &info) { return std::string(info.param.label); });

using SnapshotAssemblerRecognitionCache = AssemblerFixture;

TEST_F(SnapshotAssemblerRecognitionCache, ChangedExecutableRecomputesTheDevelopmentFlag) {
    run({SampleBuilder(20, "node").cwd("/home/u/site").project("/home/u/site")});
    ASSERT_TRUE(process(20).project);

    // The same process now runs a pager: not a development process, so no project.
    run({SampleBuilder(20, "node").executable("/usr/bin/less").cwd("/home/u/site").project("/home/u/site")});
    EXPECT_EQ(process(20).project, std::nullopt);
}

TEST_F(SnapshotAssemblerRecognitionCache, ApplicationPathFollowsTheRunningRoots) {
    // The very same sample is passed twice. Whether its path lies inside an application depends on
    // the roots running at that moment, so a "no application" result from the first call must not
    // be reused in the second.
    ProcessSample helper = SampleBuilder(300, "helper").executable("/opt/Foo/bin/helper");
    run({helper});
    EXPECT_EQ(process(300).application, std::nullopt);

    // Same identity and command line; only the running applications changed.
    ApplicationDescriptor foo = application("/opt/Foo", 100, "Foo");
    run({SampleBuilder(100, "foo").executable("/opt/Foo/foo"), helper}, {foo});
    EXPECT_EQ(process(300).application, foo);
}

} // namespace
} // namespace snapshot_assembler
} // namespace caldrix
