/*
 * Rebuilds archives from JSON, checking the type and range of each value before using it. Small
 * readers return nothing for a missing or mistyped field, and their callers decide whether that
 * means a default, a dropped record or a corrupt-data error. The collection is read as one object,
 * while days and battery history go through a shared record list that is then filtered by kind.
 * Records arrive in input order, so each list is sorted by date once it is complete, and the
 * battery history is pruned after that.
 */
#include "core/base/Json.h"
#include "core/base/PlatformError.h"
#include "core/base/Uuid.h"
#include "core/base/WallClock.h"
#include "core/battery/BatteryHistory.h"
#include "core/cloud/CloudExport.h"
#include "core/flame/FlameArchive.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace caldrix::CloudExport {

namespace {

using Json = nlohmann::json;

// Being noreturn, it lets the code after a failed check use the value that was tested without
// another branch.
[[noreturn]] void corrupt() {
    throw PlatformError(PlatformError::coderReadCorrupt);
}

// The pointer looks into object and lives no longer than it does. A JSON null is found like any
// other value and is turned away later by the type checks; a value that is not an object has no
// members.
const Json *member(const Json &object, const char *key) {
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// A finite number that a double holds exactly. nlohmann reads 1e400 as
// infinity; that counts as missing, like any other wrong type.
std::optional<double> finite(const Json *value) {
    if (value == nullptr || !value->is_number())
        return std::nullopt;
    // Tested before the signed case because nlohmann also reports unsigned numbers as integers,
    // and reading a large one as int64 would change it.
    if (value->is_number_unsigned()) {
        auto whole = value->get<std::uint64_t>();
        auto exact = static_cast<double>(whole);
        // A value near 2^64 rounds up to 2^64, which cannot be cast back, so the bound is tested
        // before the round trip. 9007199254740992 survives the trip; 9007199254740993 comes back
        // as 9007199254740992 and is refused.
        if (exact >= 18446744073709551616.0 || static_cast<std::uint64_t>(exact) != whole)
            return std::nullopt;
        return exact;
    }
    if (value->is_number_integer()) {
        auto whole = value->get<std::int64_t>();
        auto exact = static_cast<double>(whole);
        // Only the upper end needs a bound, since -2^63 is exact as a double.
        if (exact >= 9223372036854775808.0 || static_cast<std::int64_t>(exact) != whole)
            return std::nullopt;
        return exact;
    }
    double number = value->get<double>();
    return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

std::optional<double> finite(const Json &object, const char *key) {
    return finite(member(object, key));
}

std::optional<Date> date(const Json &object, const char *key) {
    std::optional<double> value = finite(object, key);
    return value ? std::optional<Date>(Date::fromUnix(*value)) : std::nullopt;
}

// A number without fraction inside int64's range; anything else is missing.
std::optional<std::int64_t> integral(const Json &object, const char *key) {
    const Json *value = member(object, key);
    if (value == nullptr || !value->is_number())
        return std::nullopt;
    // nlohmann parses a whole number without a minus sign as unsigned, so ordinary counts take
    // this branch. Values above int64's maximum are missing rather than wrapped to negative.
    if (value->is_number_unsigned()) {
        auto whole = value->get<std::uint64_t>();
        return whole <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::optional<std::int64_t>(static_cast<std::int64_t>(whole))
                   : std::nullopt;
    }
    if (value->is_number_integer())
        return value->get<std::int64_t>();
    double number = value->get<double>();
    // The limits are uneven because int64 includes -2^63 but not 2^63. 3.0 passes as 3, while 3.5
    // is refused.
    if (!std::isfinite(number) || std::trunc(number) != number || number < -9223372036854775808.0 ||
        number >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(number);
}

// Any number, its fraction dropped; a negative one gives 0, one from 2^64 up
// or not finite is missing (0 as well).
std::uint64_t byteCount(const Json &object, const char *key) {
    const Json *value = member(object, key);
    if (value == nullptr || !value->is_number())
        return 0;
    if (value->is_number_unsigned())
        return value->get<std::uint64_t>();
    // Clamped before the cast, since -1 would otherwise become the largest unsigned value.
    if (value->is_number_integer())
        return static_cast<std::uint64_t>(std::max<std::int64_t>(value->get<std::int64_t>(), 0));
    double number = value->get<double>();
    if (!std::isfinite(number) || number >= 18446744073709551616.0)
        return 0;
    // Casting a negative double to an unsigned type is undefined from -1 down, so the sign is
    // tested first: 1536.9 gives 1536 and -2.5 gives 0.
    return number <= 0 ? 0 : static_cast<std::uint64_t>(number);
}

std::optional<std::string> text(const Json &object, const char *key) {
    const Json *value = member(object, key);
    return value != nullptr && value->is_string() ? std::optional<std::string>(value->get<std::string>())
                                                  : std::nullopt;
}

// A missing field and a text that does not parse look the same to the caller.
std::optional<Uuid> uuid(const Json &object, const char *key) {
    std::optional<std::string> value = text(object, key);
    return value ? Uuid::parse(*value) : std::nullopt;
}

// Texts of an array as a set; empty when it is missing or holds anything else.
std::set<std::string> textSet(const Json &object, const char *key) {
    const Json *array = member(object, key);
    std::set<std::string> set;
    if (array == nullptr || !array->is_array())
        return set;
    for (const Json &element : *array) {
        if (!element.is_string())
            return {};
        set.insert(element.get<std::string>());
    }
    return set;
}

// All or nothing, as in textSet: a single null, text or inexact number empties the whole set.
// Repeated dates collapse into one.
std::set<Date> dateSet(const Json &object, const char *key) {
    const Json *array = member(object, key);
    std::set<Date> set;
    if (array == nullptr || !array->is_array())
        return set;
    for (const Json &element : *array) {
        std::optional<double> value = finite(&element);
        if (!value)
            return {};
        set.insert(Date::fromUnix(*value));
    }
    return set;
}

// Every number of an object, or none at all when it is missing or one is not a number.
template <class Value, class Convert>
std::map<std::string, Value> numberMap(const Json &object, const char *key, Convert convert) {
    // A missing map, a wrong type or a single bad number ends the whole restore with an error; no
    // partial map is returned.
    const Json *map = member(object, key);
    if (map == nullptr || !map->is_object())
        corrupt();
    std::map<std::string, Value> values;
    for (auto it = map->begin(); it != map->end(); ++it) {
        std::optional<double> value = finite(&it.value());
        if (!value)
            corrupt();
        values.emplace(it.key(), convert(*value));
    }
    return values;
}

std::map<std::string, FlameRecord> records(const Json &object) {
    const Json *array = member(object, "records");
    std::map<std::string, FlameRecord> records;
    if (array == nullptr || !array->is_array())
        return records;
    for (const Json &element : *array) {
        // Two degrees of damage: an element that is not an object empties the whole result, while
        // an object that lacks a field is only left out.
        if (!element.is_object())
            return {};
        std::optional<std::string> id = text(element, "id");
        std::optional<std::string> label = text(element, "name");
        std::optional<double> value = finite(element, "value");
        std::optional<Date> when = date(element, "date");
        // When an id occurs twice, the later record replaces the earlier one.
        if (id && label && value && when)
            records.insert_or_assign(*id, FlameRecord{*id, *label, *value, *when});
    }
    return records;
}

// One record of a restored list: its kind, date and payload.
struct Record {
    std::string kind;
    Date at;
    // Both pointers look into the parsed array, which must outlive the record. The element is kept
    // as well because a session's id stands beside "data", not inside it.
    const Json *data;
    const Json *element;
};

// The records of a list that have "kind", "at" and "data" of the right types.
std::pair<Json, std::vector<Record>> recordList(std::string_view bytes) {
    // The JSON and the records that point into it travel together. Moving the pair hands over the
    // array's storage without moving its elements, so the pointers stay valid; copying it would
    // leave them aimed at the first array.
    std::pair<Json, std::vector<Record>> list{parseOutsideJson(bytes), {}};
    const Json &array = list.first;
    if (!array.is_array())
        corrupt();
    for (const Json &element : array) {
        // An element that is not an object condemns the whole list, whereas an object with a
        // missing or mistyped field is skipped.
        if (!element.is_object())
            corrupt();
        std::optional<std::string> kind = text(element, "kind");
        std::optional<Date> at = date(element, "at");
        const Json *data = member(element, "data");
        if (kind && at && data != nullptr && data->is_object())
            list.second.push_back(Record{*kind, *at, data, &element});
    }
    return list;
}

// Reverses the export's state texts. "notCharging" and any unknown word both give pluggedIn, so a
// new word does not cost the point.
BatteryState state(const std::string &text) {
    if (text == "discharging")
        return BatteryState::onBattery;
    if (text == "charging")
        return BatteryState::charging;
    if (text == "full")
        return BatteryState::charged;
    return BatteryState::pluggedIn;
}

std::optional<BatteryPoint> point(const Record &record) {
    std::optional<double> charge = finite(*record.data, "charge");
    std::optional<Uuid> segment = uuid(*record.data, "segment");
    std::optional<std::string> stateText = text(*record.data, "state");
    // A point needs charge, segment and state. Watts may be null or missing and then stay unknown.
    if (!charge || !segment || !stateText)
        return std::nullopt;
    return BatteryPoint{record.at, *charge, state(*stateText), finite(*record.data, "watts"), *segment};
}

std::optional<BatteryHealthPoint> healthPoint(const Record &record) {
    // Only the capacity is required; a missing or fractional cycle count leaves the count unknown.
    std::optional<double> capacity = finite(*record.data, "capacity");
    if (!capacity)
        return std::nullopt;
    return BatteryHealthPoint{record.at, *capacity, integral(*record.data, "cycles")};
}

std::optional<BatterySession> session(const Record &record) {
    // Read from the record itself, because the export writes a session's id there and not in its
    // payload.
    std::optional<Uuid> id = uuid(*record.element, "id");
    std::optional<Date> start = date(*record.data, "start");
    std::optional<Date> end = date(*record.data, "end");
    std::optional<double> observed = finite(*record.data, "seconds");
    if (!id || !start || !end || !observed)
        return std::nullopt;
    // The application list starts empty, since the payload carries none; unknown charges stay
    // unset without dropping the session.
    return BatterySession(*id, *start, *end, finite(*record.data, "startCharge"), finite(*record.data, "endCharge"),
                          *observed, {});
}

// Stable, so entries with equal dates keep their input order. The pointer to member lets lists of
// different types share one sort.
template <class T> void sortBy(std::vector<T> &list, Date T::*field) {
    std::stable_sort(list.begin(), list.end(), [field](const T &a, const T &b) { return a.*field < b.*field; });
}

} // namespace

FlameArchive restoreCollection(std::string_view bytes) {
    Json object = parseOutsideJson(bytes);
    if (!object.is_object())
        corrupt();
    // Everything that can make the collection corrupt is read before an archive exists, so an
    // error leaves nothing half filled.
    auto metrics = numberMap<double>(object, "metrics", [](double value) { return value; });
    auto unlocked = numberMap<Date>(object, "unlocked", [](double value) { return Date::fromUnix(value); });
    std::optional<Date> started = date(object, "started");
    std::optional<std::string> timezone = text(object, "timezone");
    if (!started || !timezone)
        corrupt();

    // Fields not assigned below, the days among them, keep what init gives them.
    FlameArchive archive = FlameArchive::init();
    archive.started = *started;
    archive.timezone = *timezone;
    archive.metrics = std::move(metrics);
    archive.unlocked = std::move(unlocked);
    // From here on a missing or damaged part becomes empty instead of failing the restore.
    archive.records = records(object);
    archive.qualifiedDays = dateSet(object, "qualifiedDays");
    archive.cleanupDays = dateSet(object, "cleanupDays");
    archive.tools = textSet(object, "tools");
    archive.inspectedKinds = textSet(object, "inspectedKinds");
    return archive;
}

std::vector<FlameDay> restoreDays(std::string_view bytes) {
    // The name array is not used again, but it owns the JSON that the records point into. Keeping
    // only the list would leave those pointers dangling.
    auto [array, list] = recordList(bytes);
    std::vector<FlameDay> days;
    for (const Record &record : list) {
        if (record.kind != "day")
            continue;
        const Json &data = *record.data;
        FlameDay day;
        // Taken from the record's time rather than the payload's "date" text, which names a day
        // but no instant.
        day.date = record.at;
        day.seconds = finite(data, "seconds").value_or(0);
        // Left unset when missing, unlike the counts around it, so an unknown peak does not read
        // as 0 percent.
        day.peakCPU = finite(data, "peakCPU");
        day.stops = integral(data, "stops").value_or(0);
        day.ghosts = integral(data, "ghosts").value_or(0);
        day.folders = integral(data, "folders").value_or(0);
        day.trashBytes = byteCount(data, "trashBytes");
        days.push_back(std::move(day));
    }
    sortBy(days, &FlameDay::date);
    return days;
}

BatteryArchive restoreBattery(std::string_view bytes) {
    // As with the days, the parsed JSON has to stay in scope while the records are read.
    auto [array, list] = recordList(bytes);
    BatteryArchive archive;
    for (const Record &record : list) {
        if (record.kind == "battery") {
            // A record that cannot be built is passed over and the loop goes on, so one bad entry
            // does not cost the others. Kinds not named here are ignored.
            if (std::optional<BatteryPoint> built = point(record))
                archive.points.push_back(std::move(*built));
        } else if (record.kind == "health") {
            if (std::optional<BatteryHealthPoint> built = healthPoint(record))
                archive.health.push_back(std::move(*built));
        } else if (record.kind == "session") {
            if (std::optional<BatterySession> built = session(record))
                archive.sessions.push_back(std::move(*built));
        }
    }
    sortBy(archive.points, &BatteryPoint::date);
    sortBy(archive.health, &BatteryHealthPoint::date);
    // Sessions are ordered by their start, not their end or the record's own time; equal starts
    // keep input order.
    std::stable_sort(archive.sessions.begin(), archive.sessions.end(),
                     [](const BatterySession &a, const BatterySession &b) { return a.start < b.start; });
    // Measured from the present, not from the newest record, so the result can depend on when the
    // restore is run.
    archive.prune(WallClock::now());
    return archive;
}

} // namespace caldrix::CloudExport
