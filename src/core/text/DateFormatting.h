#pragma once

#include "core/base/Date.h"

#include <optional>
#include <string>

namespace caldrix {

enum class DateStyle { omitted, numeric, abbreviated, long_, complete };
enum class TimeStyle { omitted, shortened, standard, complete };

// A date in the locale's own form (ICU skeletons resolved for the locale,
// Gregorian calendar). zone: an Olson id; ICU's default zone when absent.
std::string formatDate(Date date, DateStyle dateStyle, TimeStyle timeStyle, const std::string &locale,
                       const std::optional<std::string> &zone = std::nullopt);
// The same with the fields an ICU skeleton names, in the locale's order and
// punctuation: "MMMd" gives "Jan 1" in en_US, "1. 1." in cs_CZ. Empty for an
// empty skeleton or a date that is not finite.
std::string formatDate(Date date, const std::string &skeleton, const std::string &locale,
                       const std::optional<std::string> &zone = std::nullopt);

enum class RelativeStyle { named, numeric };

// date as a phrase relative to now in the largest unit, year to second, in
// which the two differ by whole calendar units in zone: "2 days ago", "in 3
// hours"; named says "yesterday" where the locale has a word for it. Wide
// unit names; "now" (in the locale) when no unit differs, empty for a date
// that is not finite.
std::string formatRelative(Date date, Date now, RelativeStyle style, const std::string &locale,
                           const std::optional<std::string> &zone = std::nullopt);

// The locale Date::localized uses ("en_US" until the interface language says
// otherwise).
void setInterfaceLocale(std::string locale);
std::string interfaceLocale();

} // namespace caldrix
