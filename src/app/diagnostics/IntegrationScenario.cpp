#include "app/diagnostics/IntegrationScenario.h"

#include "app/diagnostics/FixtureServer.h"
#include "app/diagnostics/ModeEngine.h"
#include "core/base/AtomicFile.h"
#include "core/base/ReportPrinter.h"
#include "core/base/SystemText.h"
#include "core/monitor/StopPlanner.h"
#include "probe/cx_probe.h"

#include <cerrno>
#include <future>
#include <memory>
#include <system_error>
#include <unistd.h>

namespace caldrix::Diagnostics {

namespace {

constexpr const char *packageJson = R"({"name":"caldrix-integration-fixture"})";

// The own process's CPU seconds as the probe's list reads it; 0 when it
// cannot be read. One record, not the whole list: a listing of thousands of
// processes costs more CPU than the work measured, and part of it would
// count on one side of the comparison only.
double probeCPUSeconds() {
    CXProcess record{};
    if (cx_process(getpid(), 1, &record) != 0)
        return 0;
    return static_cast<double>(record.cpu_ns) / 1e9;
}

// The probe's CPU time against the kernel's over about 0.3 s of work on this
// thread: their ratio. A difference of nothing (or NaN) divides by 1 µs.
// On a busy machine 0.3 s of waiting holds less work, and the readings' tick
// would weigh more: the work goes on until the kernel counts 0.3 s of it, or
// 10 s have passed.
double cpuRatio(IntegrationSeams &seams) {
    double measuredStart = seams.measuredCPU();
    double kernelStart = seams.kernelCPU();
    double start = seams.clock->monotonicNow();
    double waited = 0;
    while (waited < 0.3 || (waited < 10 && seams.kernelCPU() - kernelStart < 0.3))
        waited = seams.clock->monotonicNow() - start;
    double measured = seams.measuredCPU() - measuredStart;
    double kernel = seams.kernelCPU() - kernelStart;
    return measured / (kernel > 0.000001 ? kernel : 0.000001);
}

bool cpuAgrees(double ratio) {
    return ratio >= 0.8 && ratio <= 1.2;
}

IntegrationOutcome failure(const std::string &error) {
    return {{{"success", false}, {"error", error}}, 1};
}

std::string planningFailure(StopPlanningError error) {
    switch (error) {
    case StopPlanningError::unavailable:
        return "Stop planning failed: unavailable";
    case StopPlanningError::protectedProcess:
        return "Stop planning failed: protectedProcess";
    case StopPlanningError::changed:
        return "Stop planning failed: changed";
    }
    return "Stop planning failed";
}

// The fixture project: package.json, then the empty folder the server offers.
// Written through the atomic writer, so a link planted at a name is replaced.
void writeFixture(const std::string &fixture) {
    atomicFile::createFolders(fixture);
    atomicFile::write(fixture + "/package.json", packageJson);
    atomicFile::createFolders(fixture + "/www");
}

// The stop's polls are timed jobs on the engine's executor, so the results
// come through the completion rather than a blocking call.
std::vector<StopResult> stop(MonitorEngine &engine, StopPlan plan) {
    auto promise = std::make_shared<std::promise<std::vector<StopResult>>>();
    std::future<std::vector<StopResult>> results = promise->get_future();
    engine.execute(std::move(plan), false,
                   [promise](std::vector<StopResult> done) { promise->set_value(std::move(done)); });
    return results.get();
}

// An engine whose data folder is a regular file can save nothing; it must say so.
bool reportsFailedSave(const std::string &file) {
    MonitorEngine failing(file);
    return failing.blocking([](EngineState &state) {
        state.clearHistory();
        return state.historyError().has_value();
    });
}

const Service *serviceOf(const MonitorSnapshot &snapshot, pid_t pid) {
    for (const Service &service : snapshot.services)
        if (service.root.id.pid == pid)
            return &service;
    return nullptr;
}

void fillDefaults(IntegrationSeams &seams) {
    if (!seams.sample)
        seams.sample = [](MonitorEngine &engine, Thermal thermal, bool isUIVisible) {
            return engine.blocking([=](EngineState &state) { return state.sample({}, thermal, isUIVisible); });
        };
    if (!seams.clock)
        seams.clock = std::make_shared<SystemClock>();
    if (!seams.sleep)
        seams.sleep = sleepOnBootClock;
    if (!seams.measuredCPU)
        seams.measuredCPU = probeCPUSeconds;
    if (!seams.kernelCPU)
        seams.kernelCPU = ownCPUSeconds;
}

} // namespace

IntegrationOutcome integrationScenario(IntegrationSeams seams) {
    fillDefaults(seams);
    double ratio = cpuRatio(seams);

    std::string fixture;
    try {
        std::string relative = "artifacts/integration-fixture";
        fixture = seams.folder.empty() ? modeEngineFolder(relative) : seams.folder + "/" + relative;
        writeFixture(fixture);
    } catch (const std::exception &error) {
        return failure(error.what());
    }

    MonitorEngine engine(fixture + "/state");
    // A full reading from before the server exists.
    seams.sample(engine, Thermal::nominal, false);
    FixtureServer server(seams.interpreter, fixture, fixture + "/www");
    if (server.error() != 0)
        return failure(errorText(server.error()));
    // Past the engine's 2 s reuse window and before its next full reading at
    // 5 s: the new server shows on the light list only, without a CPU figure.
    if (!seams.sleep(2.1))
        return failure(errorText(EINTR));
    SharedSnapshot sampled = seams.sample(engine, Thermal::nominal, false);
    const MonitorSnapshot &second = *sampled;

    const Service *service = serviceOf(second, server.pid());
    if (service == nullptr)
        return {{{"success", false}, {"reason", "Fixture server not detected"}, {"processes", second.processes.size()}},
                1};
    StopPlan plan;
    try {
        plan = StopPlanner::make(*service, second, getuid(), getpid());
    } catch (StopPlanningError error) {
        return failure(planningFailure(error));
    }
    std::size_t targetCount = plan.targets.size();
    std::vector<StopResult> results = stop(engine, std::move(plan));

    std::string notADirectory = fixture + "/not-a-directory";
    try {
        atomicFile::write(notADirectory, "fixture");
    } catch (const std::exception &error) {
        return failure(error.what());
    }
    bool historyFailureReported = reportsFailedSave(notADirectory);

    const ProcessSample &root = service->root;
    bool discovered = !root.cpu.has_value();
    bool projectDetected = root.project.has_value();
    nlohmann::json outcomes = nlohmann::json::array();
    bool allGone = true;
    for (const StopResult &result : results) {
        outcomes.push_back(rawValue(result.outcome));
        allGone = allGone && result.gone();
    }
    bool success = historyFailureReported && cpuAgrees(ratio) && discovered && projectDetected && allGone;
    nlohmann::json report = {{"success", success},
                             {"historyFailureReported", historyFailureReported},
                             {"discoveredBetweenMetricSamples", discovered},
                             {"cpuRatioToGetrusage", ratio},
                             {"detectedPorts", service->ports()},
                             {"projectDetected", projectDetected},
                             {"targetCount", targetCount},
                             {"outcomes", outcomes}};
    return {report, success ? 0 : 1};
}

int integration() {
    IntegrationOutcome outcome = integrationScenario({});
    printReport(outcome.report);
    return outcome.status;
}

} // namespace caldrix::Diagnostics
