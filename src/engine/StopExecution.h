#pragma once

#include "core/monitor/StopRecords.h"
#include "engine/EngineState.h"
#include "engine/SerialExecutor.h"

#include <functional>
#include <vector>

namespace caldrix {

// Carries out a reviewed plan: identity-checked signals, newest process
// first, then polls every 0.25 s until every target has exited or the
// deadline (10 s, 3 s forced, on the monotonic clock) has passed. Between
// polls it re-posts itself as a timed job, so sampling passes and other
// operations run while it waits. Records one history entry at the end.
void executeStop(Executor &executor, EngineState &state, StopPlan plan, bool force,
                 std::function<void(std::vector<StopResult>)> done);

} // namespace caldrix
