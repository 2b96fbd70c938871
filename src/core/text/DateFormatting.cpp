/*
 * Formats dates through ICU, either from a skeleton of wanted fields, which ICU arranges into the
 * locale's own pattern, or as a distance from another moment. Style pairs are turned into a
 * skeleton first and then take the same path, whose formatters are cached per thread and so need
 * no lock. The interface locale is the one value shared between threads, guarded by a mutex and
 * read by Date::localized at each call. Input that cannot be formatted yields an empty string.
 */
#include "core/text/DateFormatting.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <utility>

namespace caldrix {

namespace {

std::mutex localeLock;
std::string currentLocale = "en_US";

const char *dateSkeleton(DateStyle style) {
    switch (style) {
    case DateStyle::numeric:
        return "yMd";
    case DateStyle::abbreviated:
        return "yMMMd";
    case DateStyle::long_:
        return "yMMMMd";
    case DateStyle::complete:
        return "yMMMMEEEEd";
    case DateStyle::omitted:
        break;
    }
    return "";
}

// The j in these skeletons asks ICU for the locale's preferred hour cycle, so the same style can
// give a 12-hour or a 24-hour clock.
const char *timeSkeleton(TimeStyle style) {
    switch (style) {
    case TimeStyle::shortened:
        return "jm";
    case TimeStyle::standard:
        return "jms";
    case TimeStyle::complete:
        return "jmsz";
    case TimeStyle::omitted:
        break;
    }
    return "";
}

// A formatter for a skeleton in a locale and zone. Building one loads the
// locale's patterns and symbols, far more than a format; views format the
// same few kinds of date at every paint, so each thread keeps the ones it
// built. Null when ICU cannot build it.
icu::SimpleDateFormat *cachedFormat(const std::string &skeleton, const std::string &locale,
                                    const std::optional<std::string> &zone) {
    // An ICU formatter must not be used by two threads at once, and callers here also change its
    // time zone; one map per thread keeps both apart.
    thread_local std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> formats;
    // The "=" keeps an empty zone name distinct from no zone at all, and the newlines keep
    // neighbouring parts from running together.
    std::string key = skeleton + '\n' + locale + '\n' + (zone ? "=" + *zone : std::string());
    if (auto found = formats.find(key); found != formats.end())
        return found->second.get();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale where(locale.c_str());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(where, status));
    if (U_FAILURE(status))
        return nullptr;
    icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString::fromUTF8(skeleton), status);
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, where, status);
    if (U_FAILURE(status))
        return nullptr;
    auto *calendar = new icu::GregorianCalendar(where, status); // adopted below
    if (zone)
        calendar->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(*zone)));
    format->adoptCalendar(calendar);
    constexpr std::size_t kept = 64; // more means an unusual caller; start over
    // This destroys every formatter handed out earlier on this thread, so a returned pointer must
    // not be held across another call.
    if (formats.size() >= kept)
        formats.clear();
    return formats.emplace(std::move(key), std::move(format)).first->second.get();
}

} // namespace

void setInterfaceLocale(std::string locale) {
    std::lock_guard lock(localeLock);
    currentLocale = std::move(locale);
}

// Returns a copy made under the lock; a reference could be read while another thread replaces the
// string.
std::string interfaceLocale() {
    std::lock_guard lock(localeLock);
    return currentLocale;
}

std::string formatDate(Date date, DateStyle dateStyle, TimeStyle timeStyle, const std::string &locale,
                       const std::optional<std::string> &zone) {
    // Abbreviated with shortened joins to "yMMMdjm"; both styles omitted leave an empty skeleton
    // and so an empty result.
    return formatDate(date, std::string(dateSkeleton(dateStyle)) + timeSkeleton(timeStyle), locale, zone);
}

std::string formatDate(Date date, const std::string &skeleton, const std::string &locale,
                       const std::optional<std::string> &zone) {
    if (skeleton.empty() || !std::isfinite(date.secondsSince2001))
        return {};
    icu::SimpleDateFormat *format = cachedFormat(skeleton, locale, zone);
    if (format == nullptr)
        return {};
    if (!zone) // the default zone as it is now, not as it was when the formatter was built
        format->adoptTimeZone(icu::TimeZone::createDefault());
    icu::UnicodeString text;
    // ICU counts time in milliseconds since 1970, hence the factor of 1000.
    format->format(date.unixSeconds() * 1000.0, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string formatRelative(Date date, Date now, RelativeStyle style, const std::string &locale,
                           const std::optional<std::string> &zone) {
    if (!std::isfinite(date.secondsSince2001) || !std::isfinite(now.secondsSince2001))
        return {};
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale where(locale.c_str());
    icu::GregorianCalendar calendar(where, status);
    if (zone)
        calendar.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(*zone)));
    // Sets the starting point that the differences below are counted from; the zone goes in before
    // it, since day and month steps depend on it.
    calendar.setTime(now.unixSeconds() * 1000.0, status);
    icu::RelativeDateTimeFormatter formatter(where, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status))
        return {};
    // Must run from largest to smallest, because the loop stops at the first unit with a nonzero
    // difference.
    static constexpr std::pair<UCalendarDateFields, URelativeDateTimeUnit> units[] = {
        {UCAL_YEAR, UDAT_REL_UNIT_YEAR},     {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
        {UCAL_DATE, UDAT_REL_UNIT_DAY},      {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR},
        {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE}, {UCAL_SECOND, UDAT_REL_UNIT_SECOND}};
    icu::UnicodeString text;
    bool differs = false;
    // Each difference moves the calendar on by the whole units counted, so
    // the first that is not zero is the largest unit between the two.
    for (const auto &[field, unit] : units) {
        // Positive when date lies after now. For a date 26 hours ahead, year and month give 0 and
        // the day field gives 1, so the remaining two hours are never looked at.
        const std::int32_t difference = calendar.fieldDifference(date.unixSeconds() * 1000.0, field, status);
        if (U_FAILURE(status))
            return {};
        if (difference == 0)
            continue;
        // For a difference of one day in English, the named style gives "tomorrow" and the numeric
        // one "in 1 day".
        if (style == RelativeStyle::named)
            formatter.format(difference, unit, text, status);
        else
            formatter.formatNumeric(difference, unit, text, status);
        differs = true;
        break;
    }
    // Less than a whole second apart, no unit differs and the locale's word for "now" is used.
    if (!differs)
        formatter.format(UDAT_DIRECTION_PLAIN, UDAT_ABSOLUTE_NOW, text, status);
    if (U_FAILURE(status))
        return {};
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string Date::localized(DateStyle dateStyle, TimeStyle timeStyle) const {
    return formatDate(*this, dateStyle, timeStyle, interfaceLocale());
}

} // namespace caldrix
