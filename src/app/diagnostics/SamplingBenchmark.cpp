#include "app/diagnostics/SamplingBenchmark.h"

#include "app/diagnostics/ModeEngine.h"
#include "core/base/ReportPrinter.h"
#include "platform/ApplicationCatalog.h"

namespace caldrix::Diagnostics {

nlohmann::json benchmarkReport(double seconds, BenchmarkSeams seams) {
    std::shared_ptr<const EngineClock> clock = seams.clock ? seams.clock : std::make_shared<SystemClock>();
    if (!seams.sleep)
        seams.sleep = [](double pause) { sleepOnBootClock(pause); };
    if (!seams.cpuTime)
        seams.cpuTime = ownCPUSeconds;

    double cpuStart = seams.cpuTime();
    double start = clock->monotonicNow();
    int samples = 0;
    double sampleTime = 0;
    std::size_t processes = 0;
    // Tested before every pass, so a pass that starts just before the end
    // still samples and sleeps.
    while (clock->monotonicNow() - start < seconds) {
        double sampleStart = clock->monotonicNow();
        SharedSnapshot snapshot = seams.sample(Thermal::nominal, false);
        sampleTime += clock->monotonicNow() - sampleStart;
        ++samples;
        processes = snapshot->processes.size();
        seams.sleep(1);
    }
    double cpuUsed = seams.cpuTime() - cpuStart;
    double elapsed = clock->monotonicNow() - start;

    nlohmann::json report = {{"samples", samples}, {"processes", processes}};
    // Without a pass there is nothing to divide: the start-up's own time over
    // a few microseconds is no figure of the sampling.
    report["cpuPercentOfOneCore"] =
        samples > 0 && elapsed > 0 ? nlohmann::json(cpuUsed / elapsed * 100) : nlohmann::json(nullptr);
    report["meanSampleWallMs"] = samples > 0 ? nlohmann::json(sampleTime / samples * 1000) : nlohmann::json(nullptr);
    return report;
}

int benchmark(double seconds) {
    std::optional<std::string> folder = modeEngineFolderOrRefusal("artifacts/benchmark-state");
    if (!folder)
        return 1;
    MonitorEngine engine(*folder);
    ApplicationCatalog &catalog = ApplicationCatalog::shared();
    catalog.loadNow();
    BenchmarkSeams seams;
    seams.sample = [&](Thermal thermal, bool isUIVisible) {
        return sampleWithApplications(engine, catalog, thermal, isUIVisible);
    };
    printReport(benchmarkReport(seconds, std::move(seams)));
    return 0;
}

} // namespace caldrix::Diagnostics
