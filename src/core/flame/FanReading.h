#pragma once

#include "core/monitor/MonitorSnapshot.h"

namespace caldrix {

// A fan reading that counts: available, with a measuring date from 0 to
// 15 s before the snapshot's date.
bool freshFanReading(const MonitorSnapshot &snapshot);
// A fresh reading with at least one plausible fan (Fan::ratio).
bool plausibleFanReading(const MonitorSnapshot &snapshot);

} // namespace caldrix
