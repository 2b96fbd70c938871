#pragma once

#include "core/monitor/MonitorSnapshot.h"

#include <nlohmann/json.hpp>

// The diagnostic modes: each measures the real machine with an engine of its
// own under the working folder and prints JSON on standard output through
// printReport. Each returns the process's exit status.
namespace caldrix::Diagnostics {

// --diagnose: two passes 2 s apart under ./artifacts/diagnostic-state, then
// the report of the second one. Always 0.
int run();

// The --diagnose report of one snapshot.
nlohmann::json report(const MonitorSnapshot &snapshot);

} // namespace caldrix::Diagnostics
