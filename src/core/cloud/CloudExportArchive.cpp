/*
 * Turns the flame collection and the battery history into one flat list of items, each with a
 * kind, an id, a time and a JSON payload. Floating-point values and dates pass through a checked
 * helper, and the list is handed over only at the end, so one bad value abandons the whole export.
 * Ids come from the record itself, such as its day, its time and segment or its session id, so
 * exporting a record again gives the same id; the collection has the fixed id "current". One day
 * formatter, built from the collection's calendar, serves both days and health points.
 */
#include "core/base/Json.h"
#include "core/base/UnicodeText.h"
#include "core/base/WallClock.h"
#include "core/battery/BatteryHistory.h"
#include "core/cloud/CloudExport.h"
#include "core/flame/FlameArchive.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace caldrix::CloudExport {

namespace {

// Every number of a payload goes through the writer, so a value JSON cannot
// hold fails the export instead of turning into null; path names the key.
nlohmann::json number(double value, const std::string &path) {
    try {
        return JsonWriter().number(value);
    } catch (const JsonError &) {
        throw JsonError(path, "a number that is not finite cannot be written");
    }
}

nlohmann::json seconds(Date date, const std::string &path) {
    return number(date.unixSeconds(), path);
}

// Absent becomes null, which the restore reads back as absent, so an unknown value is not mistaken
// for 0.
nlohmann::json optionalNumber(const std::optional<double> &value, const std::string &path) {
    return value ? number(*value, path) : nlohmann::json();
}

// Changes only A to Z and ignores the locale, which is enough for the UUID texts it is used on.
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

std::vector<std::string> sortedTexts(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end(),
              [](const std::string &a, const std::string &b) { return unicode::scalarLess(a, b); });
    return texts;
}

// "yyyy-MM-dd" in ASCII digits, in the zone the collection counts its days in.
class DayText {
public:
    // The zone decides which day an instant belongs to: midnight in Tokyo is still the previous
    // day in UTC.
    explicit DayText(const FlameArchive &collection) {
        const std::string &zoneID = collection.calendar().zoneID();
        // ICU calls pass this status along and do nothing once it holds an error, so a single
        // check after the last of them covers all.
        UErrorCode status = U_ZERO_ERROR;
        // A fixed locale keeps the digits ASCII whatever language the user has set.
        icu::Locale posix("en_US_POSIX");
        m_format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"yyyy-MM-dd"), posix, status);
        auto calendar = std::make_unique<icu::GregorianCalendar>(
            icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneID)), posix, status);
        calendar->setGregorianChange(U_DATE_MIN, status); // ISO 8601: no Julian calendar before 1582
        if (U_FAILURE(status))
            throw JsonError("day.date", "no date formatter for the collection's zone");
        // The format takes ownership of the calendar, hence the release; keeping it in the smart
        // pointer would delete it twice.
        m_format->adoptCalendar(calendar.release());
    }

    std::string operator()(Date date) const {
        icu::UnicodeString text;
        // ICU counts milliseconds since 1970, while Date gives seconds.
        m_format->format(date.unixSeconds() * 1000.0, text);
        std::string utf8;
        return text.toUTF8String(utf8);
    }

private:
    std::unique_ptr<icu::SimpleDateFormat> m_format;
};

CloudItem collectionItem(const FlameArchive &collection, double now) {
    nlohmann::json metrics = nlohmann::json::object();
    for (const auto &[key, value] : collection.metrics)
        metrics[key] = number(value, "collection.metrics." + key);
    nlohmann::json unlocked = nlohmann::json::object();
    for (const auto &[badge, date] : collection.unlocked)
        unlocked[badge] = seconds(date, "collection.unlocked." + badge);

    // Pointers avoid copying the records and stay valid because the collection is not changed
    // during the call.
    std::vector<const FlameRecord *> sorted;
    for (const auto &entry : collection.records)
        sorted.push_back(&entry.second);
    // Sorting by id makes the array independent of the order in which the container yields its
    // entries.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const FlameRecord *a, const FlameRecord *b) { return unicode::scalarLess(a->id, b->id); });
    nlohmann::json records = nlohmann::json::array();
    for (const FlameRecord *record : sorted)
        records.push_back({{"id", record->id},
                           {"name", name(record->label)},
                           {"value", number(record->value, "collection.records.value")},
                           {"date", seconds(record->date, "collection.records.date")}});

    auto dates = [](const std::set<Date> &set, const std::string &path) {
        nlohmann::json array = nlohmann::json::array();
        for (Date date : set) // a set of dates is ascending already
            array.push_back(seconds(date, path));
        return array;
    };
    // Shortened before they are sorted below, since cutting a path can change its place.
    // "/usr/bin/git" and "/opt/git" both become "git" and stay as two entries.
    std::vector<std::string> tools;
    for (const std::string &tool : collection.tools)
        tools.push_back(name(tool));

    nlohmann::json payload = {
        {"started", seconds(collection.started, "collection.started")},
        {"timezone", collection.timezone},
        {"metrics", std::move(metrics)},
        {"unlocked", std::move(unlocked)},
        {"records", std::move(records)},
        {"qualifiedDays", dates(collection.qualifiedDays, "collection.qualifiedDays")},
        {"cleanupDays", dates(collection.cleanupDays, "collection.cleanupDays")},
        {"tools", sortedTexts(std::move(tools))},
        {"inspectedKinds", sortedTexts({collection.inspectedKinds.begin(), collection.inspectedKinds.end()})},
    };
    return CloudItem("collection", "current", now, payload);
}

CloudItem dayItem(const FlameDay &day, const FlameArchive &collection, const DayText &dayText) {
    // Converting the date first makes a non-finite one throw before it reaches the formatter.
    nlohmann::json at = seconds(day.date, "day.date");
    // The day text is both the payload's date and the item's id, so two entries for one day share
    // an id.
    std::string text = dayText(day.date);
    nlohmann::json payload = {
        {"date", text},
        {"timezone", collection.timezone},
        {"seconds", number(day.seconds, "day.seconds")},
        {"peakCPU", optionalNumber(day.peakCPU, "day.peakCPU")},
        {"stops", day.stops},
        {"ghosts", day.ghosts},
        {"folders", day.folders},
        {"trashBytes", day.trashBytes},
    };
    return CloudItem("day", text, at.get<double>(), payload);
}

std::string_view stateText(BatteryState state) {
    // There is no default case, so a compiler can warn when a new state is not handled. Plugged in
    // without charging falls through to the text after the switch.
    switch (state) {
    case BatteryState::onBattery:
        return "discharging";
    case BatteryState::charging:
        return "charging";
    case BatteryState::charged:
        return "full";
    case BatteryState::pluggedIn:
        break;
    }
    return "notCharging";
}

// The shortest digits that read back as the same double, in plain notation,
// always with a fraction: "1700000000.0", "1700000000.25".
std::string pointKey(double at, const Uuid &segment) {
    // 400 characters hold any finite double in fixed notation: the largest has 309 digits and the
    // smallest needs about 326 characters. The conversion therefore cannot run out of room.
    std::array<char, 400> buffer;
    std::to_chars_result written =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), at, std::chars_format::fixed);
    std::string key(buffer.data(), written.ptr);
    // Whole numbers come out without a point, so the fraction is added to keep one form for all
    // keys.
    if (key.find('.') == std::string::npos)
        key += ".0";
    // The segment keeps two points of the same instant apart. It goes in exactly as text() gives
    // it, not lower-cased as in the payload; changing that, or the number format, could change the
    // ids of points already sent.
    return key + ":" + segment.text();
}

CloudItem batteryItem(const BatteryPoint &point) {
    // The checked helper runs before the key is built, so pointKey is never given NaN or infinity.
    double at = seconds(point.date, "battery.date").get<double>();
    nlohmann::json payload = {
        {"charge", number(point.charge, "battery.charge")},
        {"watts", optionalNumber(point.watts, "battery.watts")},
        {"state", stateText(point.state)},
        {"segment", lowercased(point.segment.text())},
    };
    return CloudItem("battery", hash(pointKey(at, point.segment)), at, payload);
}

CloudItem healthItem(const BatteryHealthPoint &point, const DayText &dayText) {
    double at = seconds(point.date, "health.date").get<double>();
    // An unknown cycle count is written as null rather than 0.
    nlohmann::json payload = {
        {"capacity", number(point.capacity, "health.capacity")},
        {"cycles", point.cycles ? nlohmann::json(*point.cycles) : nlohmann::json()},
    };
    // The id depends on the day alone, so health points of one day share it whatever their hour or
    // capacity.
    return CloudItem("health", hash(dayText(point.date)), at, payload);
}

// The impact of each application is not part of the payload, so a restored session comes back
// without it.
CloudItem sessionItem(const BatterySession &session) {
    nlohmann::json start = seconds(session.start, "session.start");
    nlohmann::json payload = {
        {"start", start},
        {"end", seconds(session.end, "session.end")},
        {"seconds", number(session.observedSeconds, "session.seconds")},
        {"startCharge", optionalNumber(session.startCharge, "session.startCharge")},
        {"endCharge", optionalNumber(session.endCharge, "session.endCharge")},
    };
    return CloudItem("session", lowercased(session.id.text()), start.get<double>(), payload);
}

} // namespace

std::vector<CloudItem> archive(const FlameArchive &collection, const BatteryArchive &battery,
                               std::optional<Date> since) {
    // Stamps only the collection item; the other items carry the times of their own records.
    double now = WallClock::now().unixSeconds();
    std::vector<CloudItem> items;
    // An upper bound, because points before since are skipped below.
    items.reserve(1 + collection.days.size() + battery.points.size() + battery.health.size() + battery.sessions.size());
    items.push_back(collectionItem(collection, now));

    DayText dayText(collection); // one formatter for the whole call
    for (const FlameDay &day : collection.days)
        items.push_back(dayItem(day, collection, dayText));
    // A point dated exactly at since is included again, under the same id as before. Days, health
    // points and sessions are not filtered by since.
    for (const BatteryPoint &point : battery.points)
        if (!since || point.date >= *since)
            items.push_back(batteryItem(point));
    for (const BatteryHealthPoint &point : battery.health)
        items.push_back(healthItem(point, dayText));
    for (const BatterySession &session : battery.sessions)
        items.push_back(sessionItem(session));
    return items;
}

} // namespace caldrix::CloudExport
