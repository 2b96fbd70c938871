/*
 * Runs the integration scenario inside the test process, with its clock, CPU readings, sampling
 * and wait replaced through seams. The server it starts is still a real child process, which the
 * tests look up, question over HTTP and expect to be gone afterwards. That search takes for
 * granted that the test process has no other children. The tests go through a full pass, the
 * bounds of the CPU ratio, failures before the server starts, a server that is not detected, and
 * links in place of the fixture's files.
 */
#include "app/diagnostics/IntegrationScenario.h"

#include "FixtureTree.h"
#include "probe/cx_probe.h"
#include "SampleBuilder.h"
#include "SteppingClock.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace caldrix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using testing::SampleBuilder;
using testing::SteppingClock;

// An unreadable file gives an empty string, so a comparison with its expected content fails.
std::string readBytes(const fs::path &path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// The one child of this test process: the scenario's server.
std::optional<pid_t> ownChild() {
    CXProcess *records = nullptr;
    int count = cx_process_graph(&records);
    std::optional<pid_t> child;
    // A count of zero or less skips the loop and leaves the result empty; with several children
    // the last one listed would win.
    for (int i = 0; i < count; ++i)
        if (records[i].ppid == getpid())
            child = records[i].pid;
    cx_free(records);
    return child;
}

// Nothing this process started is left, running or unreaped.
bool noChildren() {
    errno = 0;
    // waitpid gives 0 while a child still runs and a pid when one had ended unreaped. Only -1 with
    // ECHILD means there are no children, and errno is cleared first so that an old value cannot
    // pass for it.
    return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

std::optional<int> listeningPort(pid_t pid) {
    // A server just started may not listen yet, so it is asked every 20 ms for up to 10 s. No port
    // in that time gives an empty result.
    for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
        std::uint16_t ports[4];
        if (cx_ports(pid, ports, 4) > 0)
            return ports[0];
        std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
}

// The status code of a GET on the loopback address; 0 when there is none.
int httpStatus(int port, const std::string &path) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
        std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        // MSG_NOSIGNAL turns a connection closed by the server into an error; a SIGPIPE would end
        // the whole test program.
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            char buffer[512];
            ssize_t count;
            // The reply may come in pieces, so reading goes on until the first line is complete,
            // the server closes or an error occurs.
            while (reply.find("\r\n") == std::string::npos && (count = recv(fd, buffer, sizeof buffer, 0)) > 0)
                reply.append(buffer, static_cast<std::size_t>(count));
        }
    }
    close(fd);
    // In "HTTP/1.0 404 Not Found" the first space is at 8, and atoi reads 404 from there and stops
    // at the next space.
    std::size_t space = reply.find(' ');
    return reply.starts_with("HTTP/") && space != std::string::npos ? std::atoi(reply.c_str() + space + 1) : 0;
}

// One scenario in a fixture folder of its own: the busy wait on a stepping
// clock, CPU readings that give ratio, and the wait for the server spent
// in real time (the engine's cadence is real) after a look at the server.
struct Scenario {
    FixtureTree work;
    std::shared_ptr<SteppingClock> clock = std::make_shared<SteppingClock>(0.01);
    double ratio = 1;
    std::string interpreter = "/usr/bin/python3";
    // When empty, the real engine takes the sample.
    std::function<SharedSnapshot(MonitorEngine &, Thermal, bool)> sample;
    std::function<void(pid_t server)> duringWait;
    bool waitsInRealTime = true;
    // The two counters show how far a run got before it ended.
    int sleeps = 0;
    int samples = 0;
    // Set during the wait, so it stays empty when the run ends before that or no child is found.
    std::optional<pid_t> server;

    fs::path fixture(const std::string &relative = {}) const {
        return work.path("artifacts/integration-fixture") / relative;
    }

    // The seams hold a pointer to this object and change its counters, so it must stay in place
    // until the call returns.
    Diagnostics::IntegrationOutcome run() {
        Diagnostics::IntegrationSeams seams;
        seams.clock = clock;
        seams.folder = work.root().string();
        seams.interpreter = interpreter;
        // The first reading of each is 0 and the second is ratio here and 1.0 for the kernel, so
        // the growth of one over the other is exactly ratio. The counts live in the lambdas and
        // start afresh with each run.
        seams.measuredCPU = [this, reads = 0]() mutable { return reads++ == 0 ? 0.0 : ratio; };
        seams.kernelCPU = [reads = 0]() mutable { return reads++ == 0 ? 0.0 : 1.0; };
        seams.sample = [this](MonitorEngine &engine, Thermal thermal, bool isUIVisible) {
            ++samples;
            EXPECT_EQ(thermal, Thermal::nominal);
            EXPECT_FALSE(isUIVisible);
            if (sample)
                return sample(engine, thermal, isUIVisible);
            return engine.blocking([=](EngineState &state) { return state.sample({}, thermal, isUIVisible); });
        };
        seams.sleep = [this](double seconds) {
            ++sleeps;
            EXPECT_EQ(seconds, 2.1);
            // The end is fixed before the server is looked at, so time spent in duringWait comes
            // out of the 2.1 s and is not added to it.
            auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            server = ownChild();
            if (server && duringWait)
                duringWait(*server);
            if (waitsInRealTime)
                std::this_thread::sleep_until(end);
            return true;
        };
        return Diagnostics::integrationScenario(seams);
    }
};

void expectReaped(const Scenario &scenario) {
    ASSERT_TRUE(scenario.server.has_value()) << "the server was running during the wait";
    // Signal 0 sends nothing and only asks whether the pid exists. A process that has ended but
    // was not reaped still answers, so -1 shows that it was reaped too.
    EXPECT_EQ(kill(*scenario.server, 0), -1) << "the server is gone and reaped";
    EXPECT_TRUE(noChildren());
}

TEST(IntegrationScenario, FindsStopsAndReapsItsServer) {
    Scenario scenario;
    std::vector<int> fixtureFiles;
    scenario.duringWait = [&](pid_t server) {
        std::optional<int> port = listeningPort(server);
        // A failed ASSERT leaves just this lambda; the list then stays empty and the comparison
        // after the run fails as well.
        ASSERT_TRUE(port.has_value()) << "the server listens";
        // It offers the empty "www" folder, never the fixture with its files.
        for (const char *path : {"/package.json", "/state/history.json"})
            fixtureFiles.push_back(httpStatus(*port, path));
    };
    Diagnostics::IntegrationOutcome outcome = scenario.run();

    // 404 means that the server answered and did not have the file; 0 would mean that no answer
    // came.
    EXPECT_EQ(fixtureFiles, (std::vector<int>{404, 404}));
    EXPECT_EQ(outcome.status, 0) << outcome.report.dump();
    Json report = outcome.report;
    // The eight keys checked below, and no others.
    EXPECT_EQ(report.size(), 8u) << report.dump();
    EXPECT_EQ(report["success"], true);
    EXPECT_EQ(report["historyFailureReported"], true);
    EXPECT_EQ(report["discoveredBetweenMetricSamples"], true);
    EXPECT_EQ(report["projectDetected"], true);
    EXPECT_EQ(report["cpuRatioToGetrusage"], 1.0);
    // The test does not know the port beforehand, so it checks that there is exactly one.
    EXPECT_EQ(report["detectedPorts"].size(), 1u);
    EXPECT_EQ(report["targetCount"], 1);
    EXPECT_EQ(report["outcomes"], Json::array({"stopped"}));
    // The start read and 30 reads of 0.01 s until 0.3 s had passed.
    EXPECT_EQ(scenario.clock->reads(), 31);
    EXPECT_EQ(scenario.samples, 2);
    expectReaped(scenario);

    // The fixture stays on disk after the run, so its files can be read here.
    EXPECT_EQ(readBytes(scenario.fixture("package.json")), R"({"name":"caldrix-integration-fixture"})");
    EXPECT_TRUE(fs::is_empty(scenario.fixture("www")));
    EXPECT_EQ(readBytes(scenario.fixture("not-a-directory")), "fixture");
    Json history = Json::parse(readBytes(scenario.fixture("state/history.json")));
    ASSERT_EQ(history["actions"].size(), 1u);
    EXPECT_TRUE(history["actions"][0]["title"].get<std::string>().ends_with(" stopped"));
}

struct RatioCase {
    const char *name;
    double ratio;
    bool passes;
};

TEST(IntegrationScenario, JudgesTheCPURatioAtItsBounds) {
    // The bounds belong to the accepted range: 0.8 and 1.2 pass, 0.79 and 1.21 do not.
    const RatioCase cases[] = {
        {"lowest", 0.8, true}, {"highest", 1.2, true}, {"belowLowest", 0.79, false}, {"aboveHighest", 1.21, false}};
    for (const RatioCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new scenario for each row gives it a fresh folder, clock and counters.
        Scenario scenario;
        scenario.ratio = c.ratio;
        Diagnostics::IntegrationOutcome outcome = scenario.run();
        // A mismatch still runs to the final report.
        EXPECT_EQ(outcome.report.size(), 8u) << outcome.report.dump();
        EXPECT_EQ(outcome.report["cpuRatioToGetrusage"], c.ratio);
        EXPECT_EQ(outcome.report["outcomes"], Json::array({"stopped"}));
        EXPECT_EQ(outcome.report["success"], c.passes);
        // The exit status follows the success flag, so a mismatch shows in both.
        EXPECT_EQ(outcome.status, c.passes ? 0 : 1);
        expectReaped(scenario);
    }
}

struct BlockedFixtureCase {
    const char *name;
    const char *regularFile; // where a folder of the fixture must go
};

TEST(IntegrationScenario, AFixtureThatCannotBeMadeStartsNoServer) {
    // The first row blocks the topmost folder; the second lets the fixture folder be made and
    // blocks the one inside it.
    const BlockedFixtureCase cases[] = {{"artifacts", "artifacts"}, {"www", "artifacts/integration-fixture/www"}};
    for (const BlockedFixtureCase &c : cases) {
        SCOPED_TRACE(c.name);
        Scenario scenario;
        // A regular file stops even root, for whom no folder is read-only.
        scenario.work.write(c.regularFile, "in the way");
        Diagnostics::IntegrationOutcome outcome = scenario.run();
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.report.size(), 2u) << outcome.report.dump();
        EXPECT_EQ(outcome.report["success"], false);
        EXPECT_NE(outcome.report["error"].get<std::string>().find("Not a directory"), std::string::npos)
            << outcome.report.dump();
        // Neither a sample nor a wait took place, so the run gave up during its preparations.
        EXPECT_EQ(scenario.samples, 0);
        EXPECT_EQ(scenario.sleeps, 0);
        EXPECT_TRUE(noChildren());
    }
}

TEST(IntegrationScenario, AnInterpreterThatCannotStartIsAFailure) {
    Scenario scenario;
    // The folder "missing" is never made, so the path cannot lead to a program.
    scenario.interpreter = scenario.work.path("missing/python3").string();
    Diagnostics::IntegrationOutcome outcome = scenario.run();
    EXPECT_EQ(outcome.status, 1);
    // Comparing the whole report also shows that it has no further keys.
    EXPECT_EQ(outcome.report, (Json{{"success", false}, {"error", "No such file or directory"}}));
    EXPECT_EQ(scenario.sleeps, 0);
    EXPECT_TRUE(noChildren());
}

TEST(IntegrationScenario, AServerNotDetectedIsStillStopped) {
    Scenario scenario;
    // A folder left by an earlier run is no obstacle.
    scenario.work.makeFolder("artifacts/integration-fixture/www");
    // The sample below is made up, so real time would add nothing but delay.
    scenario.waitsInRealTime = false;
    // The same three processes come back at each call and the real server is not among them; the 3
    // in the report is their number.
    scenario.sample = [](MonitorEngine &, Thermal, bool) {
        return SharedSnapshot(
            testing::snapshotOf({SampleBuilder(1, "init"), SampleBuilder(2, "sh"), SampleBuilder(3, "node")}));
    };
    Diagnostics::IntegrationOutcome outcome = scenario.run();
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.report, (Json{{"success", false}, {"reason", "Fixture server not detected"}, {"processes", 3}}));
    // The real server did run, so a run that fails to detect it still has to stop and reap it.
    expectReaped(scenario);
}

TEST(IntegrationScenario, LinksAtItsFileNamesAreReplacedNotFollowed) {
    Scenario scenario;
    FixtureTree outside;
    outside.write("precious", "keep me");
    // Both names lead to the same outside file, so writing through either link would spoil it.
    for (const char *name : {"package.json", "not-a-directory"})
        scenario.work.makeLink(std::string("artifacts/integration-fixture/") + name, outside.path("precious"));
    Diagnostics::IntegrationOutcome outcome = scenario.run();
    EXPECT_EQ(outcome.status, 0) << outcome.report.dump();
    EXPECT_EQ(readBytes(outside.path("precious")), "keep me");
    // symlink_status looks at the name itself. Plain status would follow a link to the regular
    // file behind it and pass even if the link were still there.
    for (const char *name : {"package.json", "not-a-directory"})
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(scenario.fixture(name)))) << name;
    EXPECT_EQ(readBytes(scenario.fixture("not-a-directory")), "fixture");
    expectReaped(scenario);
}

} // namespace
} // namespace caldrix
