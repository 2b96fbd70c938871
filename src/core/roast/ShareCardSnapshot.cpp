/*
 * Freezes one monitor snapshot into the texts and counts of a report card, all within the
 * constructor. The initializer list sets the date, roast, CPU text and counts; the body then works
 * out memory, the fan texts and the project names. The names come last because the constructor
 * returns early when they are not wanted, leaving their list empty.
 */
#include "core/roast/ShareCardSnapshot.h"

#include "core/base/UnicodeText.h"
#include "core/monitor/Display.h"
#include "core/text/PluralForms.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>

namespace caldrix {

ShareCardSnapshot::ShareCardSnapshot(const MonitorSnapshot &snapshot, Roast givenRoast, bool includeProjectNames)
    : date(snapshot.date), roast(std::move(givenRoast)), cpu(Display::cpu(snapshot.systemCPU)),
      serverCount(static_cast<int>(snapshot.services.size())), toolCount(snapshot.agentCount()) {
    std::optional<std::uint64_t> bytes = snapshot.processMemory();
    // An unknown total is passed on as unknown, and one past the signed 64-bit maximum is cut to
    // that maximum.
    if (bytes)
        bytes = std::min<std::uint64_t>(*bytes, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    memory = Display::memory(bytes);

    const FanSnapshot &reading = snapshot.fans;
    fans = Display::rpm(reading.fastest());
    // Only the fanless case replaces the speed text made above; the others keep it and set just
    // the detail.
    switch (reading.availability) {
    case FanAvailability::fanless:
        fans = "Fanless";
        fanDetail = "No fan in this computer";
        break;
    case FanAvailability::available:
        fanDetail = reading.fans.empty()       ? "No sensor reading"
                    : reading.fans.size() == 1 ? "1 fan \u00B7 measured speed"
                                               : "Fastest of " + countedText(reading.fans.size(), "fan", "fans");
        break;
    case FanAvailability::unavailable:
        fanDetail = "Sensor unavailable";
        break;
    case FanAvailability::stale:
        fanDetail = "Waiting for fresh readings";
        break;
    }

    if (!includeProjectNames)
        return;
    // Canonically equal spellings are one name; the first one met is kept.
    std::set<std::string> seen;
    for (const ApplicationGroup &group : snapshot.groups)
        if (group.project && seen.insert(unicode::normalized(group.project->name)).second)
            projectNames.push_back(group.project->name);
    std::sort(projectNames.begin(), projectNames.end(),
              [](const std::string &left, const std::string &right) { return unicode::scalarLess(left, right); });
}

} // namespace caldrix
