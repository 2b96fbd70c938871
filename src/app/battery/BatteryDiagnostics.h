#pragma once

namespace caldrix::BatteryDiagnostics {

// The --battery-diagnose mode: two passes 3 s apart with an engine of its own
// under ./artifacts/battery-module/diagnostic-state, then the reading and a
// summary as two JSON documents on standard output. Returns the exit status.
int run();

} // namespace caldrix::BatteryDiagnostics
