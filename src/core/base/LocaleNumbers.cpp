/*
 * Formats numbers by the rules of the user's locale through ICU. The locale comes from the
 * override if one is set, else from the environment, and is looked up again for each number, so a
 * change takes effect at once. The mutex guards the override alone; the formatters belong to their
 * thread and need no lock.
 */
#include "core/base/LocaleNumbers.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <unicode/numberformatter.h>
#include <utility>

namespace caldrix::localeNumbers {

namespace {

std::mutex overrideLock;
std::optional<std::string> chosenOverride;

// "cs_CZ.UTF-8@euro" gives "cs_CZ".
std::string withoutCodesetOrModifier(const std::string &name) {
    return name.substr(0, name.find_first_of(".@"));
}

} // namespace

std::string currentLocale() {
    {
        std::lock_guard lock(overrideLock);
        if (chosenOverride)
            return *chosenOverride;
    }
    // The first variable that is not empty decides, as in the C library. "C" or "POSIX" ends the
    // search, so LC_ALL=C with LANG=cs_CZ.UTF-8 gives "en_US".
    for (const char *variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char *value = std::getenv(variable);
        if (value == nullptr || *value == '\0')
            continue;
        std::string name = withoutCodesetOrModifier(value);
        if (name.empty() || name == "C" || name == "POSIX")
            break;
        return name;
    }
    return "en_US";
}

void setLocaleOverride(std::optional<std::string> locale) {
    std::lock_guard lock(overrideLock);
    chosenOverride = std::move(locale);
}

std::optional<std::string> localeOverride() {
    std::lock_guard lock(overrideLock);
    return chosenOverride;
}

namespace {

// Formatters are costly to build and immutable once built: one per locale and
// precision, per thread. A negative digit count means "at most".
std::string format(double value, int digits) {
    thread_local std::map<std::pair<std::string, int>, icu::number::LocalizedNumberFormatter> formatters;
    // The locale is part of the key, so a formatter built before a change of locale is not used
    // after it.
    std::pair<std::string, int> key(currentLocale(), digits);
    auto found = formatters.find(key);
    if (found == formatters.end()) {
        auto precision =
            digits >= 0 ? icu::number::Precision::fixedFraction(digits) : icu::number::Precision::maxFraction(-digits);
        auto formatter = icu::number::NumberFormatter::withLocale(icu::Locale(key.first.c_str())).precision(precision);
        found = formatters.emplace(key, std::move(formatter)).first;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text = found->second.formatDouble(value, status).toString(status);
    std::string out;
    // An ICU failure gives an empty text, not an exception.
    if (U_FAILURE(status))
        return out;
    text.toUTF8String(out);
    return out;
}

} // namespace

std::string decimal(double value, int fractionDigits) {
    // Negative counts become 0 here, since format would read them as "at most".
    return format(value, std::max(fractionDigits, 0));
}

std::string decimalUpTo(double value, int maximumFractionDigits) {
    // Zero has no negative form, but "at most 0" and "exactly 0" digits are the same. In en_US,
    // 2.5 with a count of 2 gives "2.5" here and "2.50" from decimal.
    return maximumFractionDigits <= 0 ? format(value, 0) : format(value, -maximumFractionDigits);
}

} // namespace caldrix::localeNumbers
