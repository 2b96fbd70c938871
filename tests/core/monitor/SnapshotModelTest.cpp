/*
 * Pins down, in gtest cases, how the monitor's value types compare, serialise, sum and count, from
 * single identities up to a whole snapshot. Small builders stack on one another: identity feeds
 * fields, fields feeds sample and attributed, and the finished samples go into group or snapshot.
 * JSON cases write a value, pass it through text with roundTripText and decode it again, while
 * failingPath turns a decoding error into a path that can be compared. The cases share constants
 * and builders but no mutable fixture, so their order does not matter.
 */
#include "core/base/Json.h"
#include "core/base/UnicodeText.h"
#include "core/base/WallClock.h"
#include "core/monitor/ApplicationGroup.h"
#include "core/monitor/Attribution.h"
#include "core/monitor/Finding.h"
#include "core/monitor/MonitorSnapshot.h"
#include "core/monitor/ProcessIdentity.h"
#include "core/monitor/ProcessSample.h"
#include "core/monitor/Project.h"
#include "core/monitor/Service.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace caldrix {
namespace snapshot_model {
namespace {

// Top of the unsigned 64-bit range, used both as the ceiling that memory sums stop at and as an
// extreme boot or start value.
constexpr std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max();

// Boot is fixed at 700 and start defaults to 900, so samples built from this differ by pid alone.
// Give distinct pids where distinct identities matter; sample(10), for example, has the id
// "700:10:900".
ProcessIdentity identity(std::int32_t pid, std::uint64_t start = 900) {
    return {700, pid, start};
}

// Returns the fields rather than a finished sample so that a test can still change them before
// ProcessSample's constructor runs, which is when a missing average is filled in. CPU, memory,
// ports and attribution are left as they default.
ProcessSample::Fields fields(std::int32_t pid, std::string name = "proc") {
    ProcessSample::Fields f;
    f.id = identity(pid);
    f.parentPID = 1;
    f.name = std::move(name);
    return f;
}

// Puts one figure in both cpu and averageCPU, so totals over either agree. A test that must tell
// the two apart has to set the members itself after construction.
ProcessSample sample(std::int32_t pid, std::optional<double> averageCPU = std::nullopt,
                     std::optional<std::uint64_t> memory = std::nullopt, std::vector<int> ports = {}) {
    ProcessSample::Fields f = fields(pid);
    f.cpu = averageCPU;
    f.averageCPU = averageCPU;
    f.memory = memory;
    f.ports = std::move(ports);
    return ProcessSample(std::move(f));
}

// Agent and origin vary; the confidence and the reason text stay the same whatever agent is
// passed, and exitedAt starts out absent, meaning an origin not marked as exited.
Attribution attribution(std::string agent, ProcessIdentity origin) {
    return {std::move(agent), origin, Confidence::observed, "Observed a live parent-child chain to Codex.",
            std::nullopt};
}

// Carries no CPU or memory figures, so it suits the agent tests, where only the attribution and
// the identity count.
ProcessSample attributed(std::int32_t pid, std::string agent, ProcessIdentity origin) {
    ProcessSample::Fields f = fields(pid);
    f.attribution = attribution(std::move(agent), origin);
    return ProcessSample(std::move(f));
}

ApplicationGroup group(std::vector<ProcessSample> processes) {
    ApplicationGroup g;
    g.id = "group";
    g.name = "Group";
    g.kind = GroupKind::project;
    g.processes = std::move(processes);
    return g;
}

// The date is fixed at 100, independent of the wall clock, and eight cores is the default divisor
// for normalized().
MonitorSnapshot snapshot(std::vector<ProcessSample> processes, int logicalCores = 8) {
    MonitorSnapshot::Fields f;
    f.date = Date{100};
    f.processes = std::move(processes);
    f.logicalCores = logicalCores;
    return MonitorSnapshot(std::move(f));
}

// Going through real text, not just the in-memory tree, also proves that large integers and
// fractions survive being printed and parsed.
nlohmann::json roundTripText(const nlohmann::json &json) {
    return nlohmann::json::parse(jsonText(json));
}

// Runs decode and returns the path of the JsonError it throws.
std::optional<std::string> failingPath(const std::function<void()> &decode) {
    // Only JsonError is caught. An exception of another type leaves this function and fails the
    // calling test by itself.
    try {
        decode();
    } catch (const JsonError &error) {
        return error.path();
    }
    // Reached when decode succeeds. An empty optional equals no expected key, so input that is
    // wrongly accepted fails the comparison.
    return std::nullopt;
}

// ---- ProcessIdentity -----------------------------------------------------

TEST(SnapshotModelIdentity, IdJoinsBootPidAndStart) {
    // The extra parentheses keep the preprocessor from splitting the braced values at their commas
    // into separate macro arguments.
    EXPECT_EQ((ProcessIdentity{700, 42, 900}).id(), "700:42:900");
    EXPECT_EQ((ProcessIdentity{700, -1, 900}).id(), "700:-1:900");
    EXPECT_EQ((ProcessIdentity{0, 0, 0}).id(), "0:0:0");
    // Both outer numbers are unsigned and the pid is signed. Formatting boot through a signed
    // 64-bit type would print -1 instead of 18446744073709551615.
    EXPECT_EQ((ProcessIdentity{maxBytes, std::numeric_limits<std::int32_t>::min(), maxBytes}).id(),
              "18446744073709551615:-2147483648:18446744073709551615");
}

TEST(SnapshotModelIdentity, EveryFieldTakesPartInEquality) {
    const ProcessIdentity base{700, 42, 900};
    const std::hash<ProcessIdentity> hash;
    EXPECT_EQ(base, (ProcessIdentity{700, 42, 900}));
    // Equal values must hash equally. Unequal values are not checked for different hashes, because
    // collisions are allowed.
    EXPECT_EQ(hash(base), hash(ProcessIdentity{700, 42, 900}));
    EXPECT_NE(base, (ProcessIdentity{701, 42, 900})) << "same process after a reboot";
    EXPECT_NE(base, (ProcessIdentity{700, 42, 901})) << "reused pid";
    EXPECT_NE(base, (ProcessIdentity{700, 43, 900}));
}

// Out of pid order, with a pid listed twice: only whole identities are in.
TEST(SnapshotModelIdentity, ASetHoldsExactlyTheIdentitiesItWasGiven) {
    // Pid 42 appears with starts 900 and 950, so a lookup that settles for the first entry with a
    // matching pid would miss one of them.
    IdentitySet set({{700, 42, 900}, {700, 7, 100}, {700, 42, 950}, {701, 3, 5}});
    for (ProcessIdentity in : {ProcessIdentity{700, 42, 900}, {700, 7, 100}, {700, 42, 950}, {701, 3, 5}})
        EXPECT_TRUE(set.contains(in)) << in.id();
    // Near misses: the first three differ from a member in one field, and {700, 3, 5} has the pid
    // and start of a member from boot 701. Matching on part of an identity would let one of them
    // in.
    for (ProcessIdentity out : {ProcessIdentity{700, 42, 901}, {701, 42, 900}, {700, 43, 900}, {700, 3, 5}, {}})
        EXPECT_FALSE(set.contains(out)) << out.id();
    EXPECT_FALSE(IdentitySet().contains({700, 42, 900}));
}

TEST(SnapshotModelIdentity, StartedAtIsStartInMicrosecondsSince1970) {
    // 1,500,000 microseconds divided by 1,000,000 gives 1.5 seconds.
    EXPECT_EQ((ProcessIdentity{700, 42, 1'500'000}).startedAt(), Date::fromUnix(1.5));
    EXPECT_EQ((ProcessIdentity{700, 42, 0}).startedAt(), Date::fromUnix(0));
    // A present-day start keeps its quarter second: 1,700,000,000,250,000 microseconds is
    // 1,700,000,000.25 seconds. The comparison tolerates the last few bits of rounding in a
    // double.
    EXPECT_DOUBLE_EQ((ProcessIdentity{700, 42, 1'700'000'000'250'000}).startedAt().unixSeconds(), 1'700'000'000.25);
}

TEST(SnapshotModelIdentity, JsonRoundTrip) {
    // The boot value fits neither a signed 64-bit integer nor a double exactly, so a decoder that
    // goes through either would return a different identity.
    const ProcessIdentity original{maxBytes, -1, 1'700'000'000'123'456};
    nlohmann::json json = roundTripText(original.toJson());
    // Three keys means that just the stored fields are written; the joined id text is derived and
    // must not be added as a fourth.
    EXPECT_EQ(json.size(), 3u);
    EXPECT_EQ(ProcessIdentity::fromJson(JsonReader(json)), original);
}

TEST(SnapshotModelIdentity, EveryKeyIsRequired) {
    for (const char *key : {"boot", "pid", "start"}) {
        SCOPED_TRACE(key);
        // Starts from a complete object and removes a single key, so the reported path can only
        // come from that key.
        nlohmann::json json = ProcessIdentity{700, 42, 900}.toJson();
        json.erase(key);
        EXPECT_EQ(failingPath([&] { ProcessIdentity::fromJson(JsonReader(json)); }), key);
    }
}

// ---- Confidence and Attribution ------------------------------------------

TEST(SnapshotModelConfidence, RawTextsRoundTrip) {
    struct Case {
        Confidence confidence;
        const char *raw;
    };
    for (const Case &c : {Case{Confidence::observed, "Observed"}, Case{Confidence::likely, "Likely"},
                          Case{Confidence::unknown, "Unknown"}}) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(rawValue(c.confidence), c.raw);
        EXPECT_EQ(parseConfidence(c.raw), c.confidence);
    }
    // Matching is case-sensitive, and unrecognised text gives no value instead of falling back to
    // Confidence::unknown, which has its own text.
    EXPECT_EQ(parseConfidence("observed"), std::nullopt);
    EXPECT_EQ(parseConfidence(""), std::nullopt);
}

TEST(SnapshotModelAttribution, WithoutExitedAtLeavesTheKeyOutAndReadsBackEqual) {
    const Attribution original = attribution("Codex", ProcessIdentity{700, 42, 900});
    nlohmann::json json = roundTripText(original.toJson(JsonWriter()));
    // An absent date is left out of the object, not written as null.
    EXPECT_FALSE(json.contains("exitedAt"));
    EXPECT_EQ(json.at("confidence"), "Observed");
    EXPECT_EQ(json.at("origin").at("pid"), 42);
    Attribution decoded = Attribution::fromJson(JsonReader(json));
    EXPECT_EQ(decoded, original);
    EXPECT_FALSE(decoded.exitedAt.has_value());
}

TEST(SnapshotModelAttribution, WithExitedAtRoundTrips) {
    Attribution original = attribution("Claude Code", ProcessIdentity{700, 42, 900});
    original.confidence = Confidence::likely;
    // 123456.75 has an exact binary form, so the whole attribution can be compared for equality
    // after the trip through text.
    original.exitedAt = Date{123456.75};
    nlohmann::json json = roundTripText(original.toJson(JsonWriter()));
    EXPECT_DOUBLE_EQ(json.at("exitedAt").get<double>(), 123456.75);
    EXPECT_EQ(Attribution::fromJson(JsonReader(json)), original);
}

TEST(SnapshotModelAttribution, NullExitedAtReadsAsAbsent) {
    nlohmann::json json = attribution("Codex", ProcessIdentity{700, 42, 900}).toJson(JsonWriter());
    // The writer leaves the key out when there is no date, but the reader must also accept an
    // explicit null with the same meaning.
    json["exitedAt"] = nullptr;
    EXPECT_FALSE(Attribution::fromJson(JsonReader(json)).exitedAt.has_value());
}

TEST(SnapshotModelAttribution, DecodingFailuresNameTheKey) {
    const nlohmann::json valid = attribution("Codex", ProcessIdentity{700, 42, 900}).toJson(JsonWriter());
    struct Case {
        const char *label;
        std::function<void(nlohmann::json &)> spoil;
        const char *path;
    };
    // A missing key, a wrong type and unknown enumeration text all have to report where they
    // occurred. Errors inside a nested object carry the outer key as well, joined with a dot:
    // "origin.start".
    const Case cases[] = {
        {"lower-case confidence", [](nlohmann::json &j) { j["confidence"] = "observed"; }, "confidence"},
        {"missing agent", [](nlohmann::json &j) { j.erase("agent"); }, "agent"},
        {"missing reason", [](nlohmann::json &j) { j.erase("reason"); }, "reason"},
        {"missing confidence", [](nlohmann::json &j) { j.erase("confidence"); }, "confidence"},
        {"missing origin", [](nlohmann::json &j) { j.erase("origin"); }, "origin"},
        {"origin without start", [](nlohmann::json &j) { j["origin"].erase("start"); }, "origin.start"},
        {"exitedAt not a number", [](nlohmann::json &j) { j["exitedAt"] = "yesterday"; }, "exitedAt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh copy for each case keeps one case's damage out of the next.
        nlohmann::json json = valid;
        c.spoil(json);
        EXPECT_EQ(failingPath([&] { Attribution::fromJson(JsonReader(json)); }), c.path);
    }
}

TEST(SnapshotModelAttribution, EqualityAndHashCoverExitedAt) {
    const Attribution running = attribution("Codex", ProcessIdentity{700, 42, 900});
    Attribution exited = running;
    // The same attribution with and without an exit date must differ, otherwise code comparing two
    // values would not notice that the origin has exited.
    exited.exitedAt = Date{5};
    const std::hash<Attribution> hash;
    EXPECT_EQ(hash(running), hash(attribution("Codex", ProcessIdentity{700, 42, 900})));
    EXPECT_NE(running, exited);
    Attribution otherOrigin = running;
    otherOrigin.origin.start = 901;
    EXPECT_NE(running, otherOrigin);
}

// ---- Project -------------------------------------------------------------

TEST(SnapshotModelProject, RepositoryDefaultsToRoot) {
    // With no repository given, the constructor copies the root into it, so later code can read
    // repository without checking for absence.
    const Project local("/home/u/site", std::nullopt, "site", "Local project");
    EXPECT_EQ(local.repository, "/home/u/site");
    EXPECT_EQ(local.id(), "/home/u/site");

    // A given repository is kept as it is: the worktree has its own root but points back to the
    // shared repository path.
    const Project worktree("/home/u/wt/feature", std::string("/home/u/site"), "site", "feature");
    EXPECT_EQ(worktree.repository, "/home/u/site");
    EXPECT_EQ(worktree.root, "/home/u/wt/feature");
}

TEST(SnapshotModelProject, JsonRoundTrip) {
    const Project original("/home/u/wt/feature", std::string("/home/u/site"), "site", "feature");
    nlohmann::json json = roundTripText(original.toJson());
    EXPECT_EQ(json.at("repository"), "/home/u/site");
    EXPECT_EQ(Project::fromJson(JsonReader(json)), original);
    EXPECT_EQ(std::hash<Project>{}(Project::fromJson(JsonReader(json))), std::hash<Project>{}(original));
}

// The repository key is required even where it equals the root, as it does here. The constructor's
// fallback does not extend to decoding.
TEST(SnapshotModelProject, EveryKeyIsRequired) {
    for (const char *key : {"root", "repository", "name", "worktree"}) {
        SCOPED_TRACE(key);
        nlohmann::json json = Project("/r", std::nullopt, "r", "main").toJson();
        json.erase(key);
        EXPECT_EQ(failingPath([&] { Project::fromJson(JsonReader(json)); }), key);
    }
}

// ---- Enumerations --------------------------------------------------------

TEST(SnapshotModelKinds, GroupKindRawTextRoundTrips) {
    // Paired with allGroupKinds by index, so the order here must follow the order of that array.
    const char *raws[] = {"application", "project", "system", "unassigned"};
    // An assertion, not an expectation: it stops the test before the loop could index past the
    // four texts above.
    ASSERT_EQ(allGroupKinds.size(), 4u);
    for (std::size_t index = 0; index < allGroupKinds.size(); ++index) {
        SCOPED_TRACE(raws[index]);
        EXPECT_EQ(rawValue(allGroupKinds[index]), raws[index]);
        EXPECT_EQ(parseGroupKind(raws[index]), allGroupKinds[index]);
    }
    EXPECT_EQ(parseGroupKind("Application"), std::nullopt);
    EXPECT_EQ(parseGroupKind("other"), std::nullopt);
}

TEST(SnapshotModelKinds, FindingKindRawTextRoundTrips) {
    struct Case {
        FindingKind kind;
        const char *raw;
    };
    for (const Case &c : {Case{FindingKind::highCPU, "highCPU"}, Case{FindingKind::forgotten, "forgotten"},
                          Case{FindingKind::duplicate, "duplicate"}, Case{FindingKind::restarted, "restarted"}}) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(rawValue(c.kind), c.raw);
        EXPECT_EQ(parseFindingKind(c.raw), c.kind);
    }
    // A difference in letter case alone is enough for a text to be rejected.
    EXPECT_EQ(parseFindingKind("highcpu"), std::nullopt);
    EXPECT_EQ(parseFindingKind(""), std::nullopt);
}

// ---- ProcessSample -------------------------------------------------------

TEST(SnapshotModelProcessSample, AverageFallsBackToCurrentCPU) {
    struct Case {
        const char *label;
        std::optional<double> cpu;
        std::optional<double> average;
        std::optional<double> expectedAverage;
    };
    // The fallback runs one way. A lone cpu of 12 also becomes the average, but a lone average of
    // 3 leaves cpu absent, so a missing current reading stays visible.
    const Case cases[] = {
        {"cpu only", 12.0, std::nullopt, 12.0},
        {"neither", std::nullopt, std::nullopt, std::nullopt},
        {"both", 12.0, 3.0, 3.0},
        {"average only", std::nullopt, 3.0, 3.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ProcessSample::Fields f = fields(42);
        f.cpu = c.cpu;
        f.averageCPU = c.average;
        ProcessSample process(std::move(f));
        EXPECT_EQ(process.cpu, c.cpu);
        EXPECT_EQ(process.averageCPU, c.expectedAverage);
        // Energy figures have no such fallback: a CPU reading does not produce one.
        EXPECT_FALSE(process.energyImpact.has_value());
        EXPECT_FALSE(process.instantaneousEnergyImpact.has_value());
    }
}

TEST(SnapshotModelProcessSample, ServiceName) {
    struct Case {
        const char *label;
        std::string name;
        std::vector<std::string> arguments;
        std::vector<int> ports;
        std::string expected;
    };
    // A recognised framework supplies the name with or without ports. Otherwise having a port
    // appends "server" to the process name: node on port 3000 becomes "node server", and without
    // ports it stays "node".
    const Case cases[] = {
        {"ports without framework", "node", {"node", "server.js"}, {3000}, "node server"},
        {"no ports", "node", {"node", "server.js"}, {}, "node"},
        {"framework with ports", "node", {"node", "/app/node_modules/.bin/vite"}, {5173}, "Vite"},
        {"framework without ports", "next-server (v14.2.3)", {}, {}, "Next.js"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ProcessSample::Fields f = fields(42, c.name);
        f.arguments = c.arguments;
        f.ports = c.ports;
        EXPECT_EQ(ProcessSample(std::move(f)).serviceName(), c.expected);
    }
}

TEST(SnapshotModelProcessSample, DerivedDetectorFacts) {
    ProcessSample::Fields f = fields(42, "python3");
    f.executable = "/usr/bin/python3";
    // The interpreter's name does not identify a framework by itself; here the arguments are what
    // point to Django.
    f.arguments = {"python3", "manage.py", "runserver"};
    ProcessSample django(std::move(f));
    EXPECT_TRUE(django.isDevelopment());
    EXPECT_EQ(django.framework(), "Django");

    ProcessSample::Fields g = fields(43, "bash");
    g.executable = "/usr/bin/bash";
    ProcessSample shell(std::move(g));
    EXPECT_FALSE(shell.isDevelopment());
    EXPECT_EQ(shell.framework(), std::nullopt);
}

// ---- ApplicationGroup ----------------------------------------------------

TEST(SnapshotModelGroup, EmptyGroup) {
    const ApplicationGroup empty = group({});
    // With no members there is nothing to add, so totals are absent rather than 0. The group still
    // counts as complete, because no member lacks a figure.
    EXPECT_EQ(empty.cpu(), std::nullopt);
    EXPECT_EQ(empty.instantaneousCPU(), std::nullopt);
    EXPECT_EQ(empty.memory(), std::nullopt);
    EXPECT_EQ(empty.energyImpact(), std::nullopt);
    EXPECT_EQ(empty.instantaneousEnergyImpact(), std::nullopt);
    EXPECT_TRUE(empty.ports().empty());
    EXPECT_TRUE(empty.agents().empty());
    EXPECT_FALSE(empty.incomplete());
    EXPECT_FALSE(empty.energyIncomplete());
}

TEST(SnapshotModelGroup, SumsSkipAbsentFigures) {
    // The sample without a figure is skipped and does not void the total: 5 + 7 = 12.
    EXPECT_EQ(group({sample(1, 5.0), sample(2), sample(3, 7.0)}).cpu(), 12.0);
    EXPECT_EQ(group({sample(1), sample(2)}).cpu(), std::nullopt) << "all absent is absent, not 0";
    EXPECT_EQ(group({sample(1, std::nullopt, 10), sample(2), sample(3, std::nullopt, 32)}).memory(), 42u);
    EXPECT_EQ(group({sample(1), sample(2)}).memory(), std::nullopt);
    EXPECT_EQ(group({sample(1, 0.0)}).cpu(), 0.0) << "a measured zero stays a value";
}

// The names cross over: cpu() adds the averageCPU members, 10 + 20 = 30, while instantaneousCPU()
// adds the cpu members, 1 + 2 = 3. Each figure has its own power of ten, so reading the wrong
// member shows up in the total.
TEST(SnapshotModelGroup, EachSumReadsItsOwnFigure) {
    ProcessSample a = sample(1);
    a.cpu = 1;
    a.averageCPU = 10;
    a.energyImpact = 100;
    a.instantaneousEnergyImpact = 1000;
    ProcessSample b = a;
    b.id = identity(2);
    b.cpu = 2;
    b.averageCPU = 20;
    b.energyImpact = 200;
    b.instantaneousEnergyImpact = 2000;
    const ApplicationGroup g = group({a, b});
    EXPECT_EQ(g.cpu(), 30.0);
    EXPECT_EQ(g.instantaneousCPU(), 3.0);
    EXPECT_EQ(g.energyImpact(), 300.0);
    EXPECT_EQ(g.instantaneousEnergyImpact(), 3000.0);
}

TEST(SnapshotModelGroup, MemorySumSaturates) {
    // Plain unsigned addition would wrap round to 3 here and show a huge group as almost empty;
    // the sum stops at the maximum instead.
    EXPECT_EQ(group({sample(1, std::nullopt, maxBytes - 1), sample(2, std::nullopt, 5)}).memory(), maxBytes);
    EXPECT_EQ(group({sample(1, std::nullopt, maxBytes), sample(2, std::nullopt, maxBytes), sample(3, std::nullopt, 1)})
                  .memory(),
              maxBytes);
    // The boundary case: this sum reaches the maximum exactly, without overflowing.
    EXPECT_EQ(group({sample(1, std::nullopt, maxBytes - 5), sample(2, std::nullopt, 5)}).memory(), maxBytes);
}

TEST(SnapshotModelGroup, PortsAreDistinctAndAscending) {
    // Port 3000 is held by two processes but listed once, and the process without ports adds
    // nothing.
    EXPECT_EQ(group({sample(1, std::nullopt, std::nullopt, {5173, 3000}), sample(2),
                     sample(3, std::nullopt, std::nullopt, {3000, 8080})})
                  .ports(),
              (std::vector<int>{3000, 5173, 8080}));
}

TEST(SnapshotModelGroup, AgentsAreDistinctAndSorted) {
    const ProcessIdentity origin{700, 1, 1};
    // Names come from the members' attributions, so the origin itself need not be in the group,
    // and the unattributed sample 4 contributes none.
    EXPECT_EQ(group({attributed(2, "Codex", origin), attributed(3, "Claude Code", origin), sample(4),
                     attributed(5, "Codex", origin)})
                  .agents(),
              (std::vector<std::string>{"Claude Code", "Codex"}));
    // Upper case before lower case, by scalar value.
    EXPECT_EQ(group({attributed(2, "codex", origin), attributed(3, "Codex", origin)}).agents(),
              (std::vector<std::string>{"Codex", "codex"}));
}

// An exited origin still gives its name to the group. This differs from
// MonitorSnapshot::agentCount(), which needs the origin among the live processes.
TEST(SnapshotModelGroup, AgentsIncludeExitedOrigins) {
    ProcessSample::Fields f = fields(2);
    f.attribution = attribution("Codex", ProcessIdentity{700, 1, 1});
    f.attribution->exitedAt = Date{10};
    EXPECT_EQ(group({ProcessSample(std::move(f))}).agents(), (std::vector<std::string>{"Codex"}));
}

TEST(SnapshotModelGroup, AgentsSortAfterCanonicalComposition) {
    // Decomposed É sorts as U+00C9, after "F"; by raw bytes it would sort first.
    const ProcessIdentity origin{700, 1, 1};
    std::vector<std::string> agents =
        group({attributed(2, "E\u0301cole", origin), attributed(3, "Fable", origin)}).agents();
    // Guards the two index reads below.
    ASSERT_EQ(agents.size(), 2u);
    EXPECT_EQ(agents[0], "Fable");
    // Normalised before comparing because the list may hold the name in the decomposed spelling it
    // came with.
    EXPECT_EQ(unicode::normalized(agents[1]), "\u00C9cole");

    // Two spellings of one name are one agent, the first seen kept.
    agents = group({attributed(2, "E\u0301cole", origin), attributed(3, "\u00C9cole", origin)}).agents();
    EXPECT_EQ(agents, (std::vector<std::string>{"E\u0301cole"}));
}

TEST(SnapshotModelGroup, Incompleteness) {
    ProcessSample full = sample(1, 5.0, 10);
    // sample() sets no energy figure, so without this the copies below would start out
    // energy-incomplete and the cases could not isolate one missing figure.
    full.energyImpact = 1;
    ProcessSample noCPU = full;
    noCPU.cpu.reset();
    ProcessSample noMemory = full;
    noMemory.memory.reset();
    ProcessSample noEnergy = full;
    noEnergy.energyImpact.reset();
    // The instantaneous energy figure is present on purpose: it must not make up for the missing
    // energyImpact.
    noEnergy.instantaneousEnergyImpact = 3;
    ProcessSample noAverage = full;
    noAverage.averageCPU.reset();

    struct Case {
        const char *label;
        std::vector<ProcessSample> processes;
        bool incomplete;
        bool energyIncomplete;
    };
    const Case cases[] = {
        {"complete", {full, full}, false, false},
        {"one without cpu", {full, noCPU}, true, false},
        {"one without memory", {noMemory, full}, true, false},
        {"one without energy", {full, noEnergy}, false, true},
        // Only the current cpu counts, not the average.
        {"one without average", {noAverage}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const ApplicationGroup g = group(c.processes);
        EXPECT_EQ(g.incomplete(), c.incomplete);
        EXPECT_EQ(g.energyIncomplete(), c.energyIncomplete);
    }
}

// ---- Service -------------------------------------------------------------

TEST(SnapshotModelService, FiguresCountMembersOnly) {
    // The root is kept out of the members, and its 50, 1000 and port 9999 must not leak into the
    // figures. The totals come from the members: 5 + 7 = 12 for CPU, and 10 for memory because the
    // second member has none.
    ProcessSample root = sample(10, 50.0, 1000, {9999});
    root.name = "node";
    Service service{root, {sample(11, 5.0, 10, {5173, 3000}), sample(12, 7.0, std::nullopt, {3000})}};
    EXPECT_EQ(service.cpu(), 12.0);
    EXPECT_EQ(service.memory(), 10u);
    EXPECT_EQ(service.ports(), (std::vector<int>{3000, 5173}));
    // Identity and name, unlike the figures, come from the root.
    EXPECT_EQ(service.id(), "700:10:900");
    EXPECT_EQ(service.name(), "node server");
}

TEST(SnapshotModelService, RootCountsThroughItsPlaceAmongMembers) {
    ProcessSample root = sample(10, 50.0, 1000, {9999});
    // Listing the root as a member is what makes it count, and it counts once: 50 + 5 = 55. Its
    // 1000 bytes on top of the maximum would wrap to 999 without saturation.
    Service service{root, {root, sample(11, 5.0, std::numeric_limits<std::uint64_t>::max())}};
    EXPECT_EQ(service.cpu(), 55.0);
    EXPECT_EQ(service.memory(), maxBytes);
    EXPECT_EQ(service.ports(), (std::vector<int>{9999}));
}

TEST(SnapshotModelService, NoMembersHaveNoFigures) {
    // The root's own figures are no substitute when there are no members.
    Service service{sample(10, 50.0, 1000, {9999}), {}};
    EXPECT_EQ(service.cpu(), std::nullopt);
    EXPECT_EQ(service.memory(), std::nullopt);
    EXPECT_TRUE(service.ports().empty());
}

// ---- MonitorSnapshot -----------------------------------------------------

TEST(SnapshotModelSnapshot, Normalized) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char *label;
        int cores;
        std::optional<double> value;
        std::optional<double> expected;
    };
    // The value is divided by the core count, taken as at least one, and held between 0 and 100:
    // 400 / 8 = 50, while 1200 / 8 = 150 becomes 100. Not-a-number needs its own rule because it
    // compares false with both limits. An absent value stays absent rather than turning into 0.
    const Case cases[] = {
        {"half of eight cores", 8, 400.0, 50.0},
        {"above the machine", 8, 1200.0, 100.0},
        {"negative", 8, -3.0, 0.0},
        {"not a number", 8, nan, 0.0},
        {"infinite", 8, infinity, 100.0},
        {"negative infinite", 8, -infinity, 0.0},
        {"absent", 8, std::nullopt, std::nullopt},
        {"zero cores divide by one", 0, 40.0, 40.0},
        {"negative cores divide by one", -4, 40.0, 40.0},
        {"one core", 1, 150.0, 100.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(snapshot({}, c.cores).normalized(c.value), c.expected);
    }
}

TEST(SnapshotModelSnapshot, AgentCountCountsLiveOriginsOnce) {
    ProcessSample::Fields agentFields = fields(100, "codex");
    agentFields.executable = "/usr/bin/codex";
    const ProcessSample agentProcess(std::move(agentFields));
    const ProcessIdentity origin = agentProcess.id;

    // Three processes credited to one origin make one agent, not three.
    std::vector<ProcessSample> credited = {attributed(101, "Codex", origin), attributed(102, "Codex", origin),
                                           attributed(103, "Codex", origin)};
    std::vector<ProcessSample> withAgent = credited;
    withAgent.push_back(agentProcess);
    EXPECT_EQ(snapshot(withAgent).agentCount(), 1);
    EXPECT_EQ(snapshot(credited).agentCount(), 0) << "the agent process is gone";

    // An origin that matches pid only (a reused pid) is not the agent.
    std::vector<ProcessSample> reused = credited;
    ProcessSample newer = agentProcess;
    // The pid stays at 100 but the start moves from 900 to 901, which makes it a different
    // identity.
    newer.id.start += 1;
    reused.push_back(newer);
    EXPECT_EQ(snapshot(reused).agentCount(), 0);

    // Two live agents.
    std::vector<ProcessSample> two = withAgent;
    // A plain sample named "proc" is enough to count as an agent here: what matters is that a
    // credited origin is in the snapshot, not what that process is called.
    ProcessSample otherAgent = sample(200);
    two.push_back(otherAgent);
    two.push_back(attributed(201, "Claude Code", otherAgent.id));
    EXPECT_EQ(snapshot(two).agentCount(), 2);
}

TEST(SnapshotModelSnapshot, DevelopmentCount) {
    auto process = [](std::int32_t pid, std::string name, std::string executable) {
        ProcessSample::Fields f = fields(pid, std::move(name));
        f.executable = std::move(executable);
        return ProcessSample(std::move(f));
    };
    // Three of the four count as development processes; bash is the one that does not. The version
    // suffix in python3.12 must not prevent recognition.
    EXPECT_EQ(snapshot({process(1, "node", "/usr/bin/node"), process(2, "bash", "/usr/bin/bash"),
                        process(3, "python3.12", "/usr/local/bin/python3.12"), process(4, "claude", "")})
                  .developmentCount(),
              3);
    EXPECT_EQ(snapshot({}).developmentCount(), 0);
}

TEST(SnapshotModelSnapshot, ProcessMemorySumsAndSaturates) {
    EXPECT_EQ(snapshot({sample(1, std::nullopt, 10), sample(2), sample(3, std::nullopt, 5)}).processMemory(), 15u);
    // No readings and no processes at all both give an absent total, so a caller can tell
    // "unknown" from a measured zero.
    EXPECT_EQ(snapshot({sample(1), sample(2)}).processMemory(), std::nullopt);
    EXPECT_EQ(snapshot({}).processMemory(), std::nullopt);
    // Adding 1 to the maximum would otherwise wrap to 0.
    EXPECT_EQ(snapshot({sample(1, std::nullopt, maxBytes), sample(2, std::nullopt, 1)}).processMemory(), maxBytes);
}

TEST(SnapshotModelSnapshot, StartsWithThePlaceholderBattery) {
    // Must be in place before the snapshot is built, because the placeholder battery reading takes
    // its date from the wall clock at that point.
    WallClock::Override clock([] { return Date{5000}; });
    const MonitorSnapshot s = snapshot({sample(1)});
    EXPECT_EQ(s.battery.reading.date, Date{5000});
    EXPECT_EQ(s.battery.reading.availability, BatteryAvailability::unavailable);
    EXPECT_TRUE(s.battery.archive().points.empty());
    EXPECT_EQ(s.battery.archive().version, 1);
    EXPECT_FALSE(s.battery.currentSessionID.has_value());
    EXPECT_FALSE(s.battery.dischargeWatts.has_value());
    EXPECT_FALSE(s.battery.warning.has_value());
    EXPECT_FALSE(s.systemCPU.has_value());
    EXPECT_FALSE(s.error.has_value());
    // The snapshot keeps the date it was given, 100, although the clock reads 5000 and the battery
    // reading uses that.
    EXPECT_EQ(s.date, Date{100});
}

} // namespace
} // namespace snapshot_model
} // namespace caldrix
