/*
 * Answers day and week questions for one time zone through ICU. A zone's calendar is configured
 * once, cached by id and then only cloned; each question sets its own clone to the date, changes
 * fields and reads the time back. A date that is not finite, a failed setup or an ICU error ends
 * in an empty optional, so callers must handle a missing answer.
 */
#include "core/flame/FlameCalendar.h"

#include <cmath>
#include <mutex>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>
#include <unordered_map>

namespace caldrix {

// A configured calendar to clone: ICU calendars change as they compute.
struct FlameCalendar::Zone {
    std::string id;
    // Null when ICU could not set the calendar up; calendarAt then gives none for each date.
    std::unique_ptr<const icu::Calendar> prototype;
};

namespace {

std::shared_ptr<const FlameCalendar::Zone> makeZone(std::string_view id) {
    auto zone = std::make_shared<FlameCalendar::Zone>();
    std::unique_ptr<icu::TimeZone> timeZone(icu::TimeZone::createTimeZone(
        icu::UnicodeString::fromUTF8(icu::StringPiece(id.data(), static_cast<int32_t>(id.size())))));
    // ICU answers an unrecognised id with its unknown zone, not with null, so the result has to be
    // compared.
    bool known = *timeZone != icu::TimeZone::getUnknown();
    zone->id = known ? std::string(id) : "GMT";
    if (!known)
        timeZone.reset(icu::TimeZone::getGMT()->clone());
    UErrorCode status = U_ZERO_ERROR;
    // The calendar takes ownership of the zone, hence release.
    auto calendar = std::make_unique<icu::GregorianCalendar>(timeZone.release(), icu::Locale::getRoot(), status);
    calendar->setGregorianChange(U_DATE_MIN, status); // no Julian calendar before 1582
    calendar->setFirstDayOfWeek(UCAL_MONDAY);
    calendar->setMinimalDaysInFirstWeek(4);
    // Where clocks jump from 00:00 to 01:00, midnight resolves to 01:00, the day's first moment.
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    if (U_SUCCESS(status))
        zone->prototype = std::move(calendar);
    return zone;
}

std::shared_ptr<const FlameCalendar::Zone> sharedZone(std::string_view id) {
    static std::mutex lock;
    static std::unordered_map<std::string, std::shared_ptr<const FlameCalendar::Zone>> zones;
    // Held while a zone is built too, so two threads asking for a new id build it once.
    std::lock_guard guard(lock);
    auto found = zones.find(std::string(id));
    if (found == zones.end())
        found = zones.emplace(std::string(id), makeZone(id)).first;
    return found->second;
}

// A calendar set to date, or none.
std::unique_ptr<icu::Calendar> calendarAt(const FlameCalendar::Zone &zone, Date date) {
    if (!zone.prototype || !std::isfinite(date.secondsSince2001))
        return nullptr;
    std::unique_ptr<icu::Calendar> calendar(zone.prototype->clone());
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(date.unixSeconds() * 1000.0, status);
    return U_SUCCESS(status) ? std::move(calendar) : nullptr;
}

std::optional<Date> timeOf(icu::Calendar &calendar) {
    UErrorCode status = U_ZERO_ERROR;
    UDate millis = calendar.getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return Date::fromUnix(millis / 1000.0);
}

std::optional<Date> midnight(icu::Calendar &calendar) {
    // Setting a field only marks it; the time is worked out in timeOf, after all four are zero.
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
    return timeOf(calendar);
}

std::optional<Date> adding(const FlameCalendar::Zone &zone, Date date, UCalendarDateFields field, int amount) {
    std::unique_ptr<icu::Calendar> calendar = calendarAt(zone, date);
    if (!calendar)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // Adds in calendar fields, so one day across a clock change may be 23 or 25 hours.
    calendar->add(field, amount, status);
    return U_SUCCESS(status) ? timeOf(*calendar) : std::nullopt;
}

} // namespace

FlameCalendar::FlameCalendar(std::string_view zoneID) : m_zone(sharedZone(zoneID)) {}

const std::string &FlameCalendar::zoneID() const {
    return m_zone->id;
}

std::optional<Date> FlameCalendar::startOfDay(Date date) const {
    std::unique_ptr<icu::Calendar> calendar = calendarAt(*m_zone, date);
    return calendar ? midnight(*calendar) : std::nullopt;
}

std::optional<Date> FlameCalendar::addingDays(Date date, int days) const {
    return adding(*m_zone, date, UCAL_DATE, days);
}

std::optional<Date> FlameCalendar::addingWeeks(Date date, int weeks) const {
    return adding(*m_zone, date, UCAL_WEEK_OF_YEAR, weeks);
}

std::optional<FlameCalendar::Interval> FlameCalendar::week(Date date) const {
    std::unique_ptr<icu::Calendar> calendar = calendarAt(*m_zone, date);
    if (!calendar)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // ICU numbers Sunday 1 and Monday 2: Wednesday gives (4 - 2 + 7) % 7 = 2 and Sunday (1 - 2 +
    // 7) % 7 = 6, so Sunday ends the week.
    int sinceMonday = (calendar->get(UCAL_DAY_OF_WEEK, status) - UCAL_MONDAY + 7) % 7;
    // Steps from noon, which no daylight-saving change skips.
    calendar->set(UCAL_HOUR_OF_DAY, 12);
    calendar->add(UCAL_DATE, -sinceMonday, status);
    std::optional<Date> start = midnight(*calendar);
    // The calendar now stands at Monday's start; it goes back to noon before the next step for the
    // same reason.
    calendar->set(UCAL_HOUR_OF_DAY, 12);
    calendar->add(UCAL_DATE, 7, status);
    std::optional<Date> end = midnight(*calendar);
    if (U_FAILURE(status) || !start || !end)
        return std::nullopt;
    return Interval{*start, *end};
}

} // namespace caldrix
