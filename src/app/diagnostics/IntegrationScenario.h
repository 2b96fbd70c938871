#pragma once

#include "engine/EngineClock.h"
#include "engine/MonitorEngine.h"

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace caldrix::Diagnostics {

// What the scenario asks of the machine; the real ones by default.
struct IntegrationSeams {
    // One pass of the scenario's engine; the engine's own pass with no
    // applications when empty.
    std::function<SharedSnapshot(MonitorEngine &engine, Thermal thermal, bool isUIVisible)> sample;
    // Its monotonic clock times the busy wait; SystemClock when null.
    std::shared_ptr<const EngineClock> clock;
    // The wait for the server to come up; the boot clock's sleep when empty.
    // False when a signal cut it short.
    std::function<bool(double seconds)> sleep;
    // The own process's CPU seconds as the probe layer reads them (its process
    // list) and as the kernel's getrusage reports them.
    std::function<double()> measuredCPU;
    std::function<double()> kernelCPU;
    std::string interpreter = "/usr/bin/python3";
    // Where "artifacts/integration-fixture" goes; the working folder when empty.
    std::string folder;
};

struct IntegrationOutcome {
    nlohmann::json report; // the one report of the run
    int status = 1;        // 0 only when the verdict is success
};

// Checks the probe's CPU time of this process against getrusage, starts a
// throwaway web server in a fixture project, checks that an engine discovers
// it between two full measurements and stops it with identity checks, and
// that an engine whose saves fail says so. The server is stopped and reaped
// before this returns, whatever the outcome.
IntegrationOutcome integrationScenario(IntegrationSeams seams);

// --integration-test: the scenario on the real machine, its report printed.
int integration();

} // namespace caldrix::Diagnostics
