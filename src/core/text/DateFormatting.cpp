#include "DateFormatting.h"

#include <cmath>
#include <mutex>
#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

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

} // namespace

void setInterfaceLocale(std::string locale) {
    std::lock_guard lock(localeLock);
    currentLocale = std::move(locale);
}

std::string interfaceLocale() {
    std::lock_guard lock(localeLock);
    return currentLocale;
}

std::string formatDate(Date date, DateStyle dateStyle, TimeStyle timeStyle, const std::string &locale,
                       const std::optional<std::string> &zone) {
    std::string skeleton = std::string(dateSkeleton(dateStyle)) + timeSkeleton(timeStyle);
    if (skeleton.empty() || !std::isfinite(date.secondsSince2001))
        return {};
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale where(locale.c_str());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(where, status));
    if (U_FAILURE(status))
        return {};
    icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString::fromUTF8(skeleton), status);
    icu::SimpleDateFormat format(pattern, where, status);
    if (U_FAILURE(status))
        return {};
    auto *calendar = new icu::GregorianCalendar(where, status); // adopted below
    if (zone)
        calendar->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(*zone)));
    format.adoptCalendar(calendar);
    icu::UnicodeString text;
    format.format(date.unixSeconds() * 1000.0, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string Date::localized(DateStyle dateStyle, TimeStyle timeStyle) const {
    return formatDate(*this, dateStyle, timeStyle, interfaceLocale());
}

} // namespace caldrix
