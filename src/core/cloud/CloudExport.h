#pragma once

#include "core/base/Date.h"
#include "core/cloud/CloudItem.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace caldrix {
struct BatteryArchive;
struct FlameArchive;
struct FlameDay;
} // namespace caldrix

// Operations that turn local records into what the backup sends, and back.
// Payload times count seconds since 1970.
namespace caldrix::CloudExport {

// The collection item first (at = now), then one item per day, charge point
// at or after since (every point without since), health point and session, in
// their archives' order. Throws JsonError naming kind and key ("day.peakCPU")
// for a number that is not finite, and JsonError for text that is not UTF-8;
// then no items at all.
std::vector<CloudItem> archive(const FlameArchive &collection, const BatteryArchive &battery,
                               std::optional<Date> since);

// The restores read the JSON that archive wrote, as the service returns it:
// the collection payload, or an array of {"kind","id","at","data"} records.
// Text that is not JSON throws JsonSyntaxError; a wrong shape at the top (and
// for the collection a missing or mistyped "started", "timezone", "metrics" or
// "unlocked") throws PlatformError coderReadCorrupt. Any other defect drops
// only the entry it touches or gives the field's default.

// A new archive with empty days and no credited stops.
FlameArchive restoreCollection(std::string_view bytes);
// The "day" records, oldest first; days of one date stay apart in input order.
std::vector<FlameDay> restoreDays(std::string_view bytes);
// The "battery", "health" and "session" records, each list oldest first, pruned
// at the wall clock's now.
BatteryArchive restoreBattery(std::string_view bytes);

// The short display name that backed-up records carry for an application,
// process, tool or label: the last piece of a path (either slash), without
// control and format characters, trimmed, at most 120 characters; "Unknown
// process" when nothing is left. Bytes that are not UTF-8 read as U+FFFD.
std::string name(std::string_view text);

// 64 lower-case hexadecimal digits of the SHA-256 of text's bytes.
std::string hash(std::string_view text);

} // namespace caldrix::CloudExport
