#pragma once

#include "base/Date.h"

#include <optional>
#include <string>

namespace caldrix {

enum class DateStyle { omitted, numeric, abbreviated, long_, complete };
enum class TimeStyle { omitted, shortened, standard, complete };

// A date in the locale's own form (ICU skeletons resolved for the locale,
// Gregorian calendar). zone: an Olson id; ICU's default zone when absent.
std::string formatDate(Date date, DateStyle dateStyle, TimeStyle timeStyle, const std::string &locale,
                       const std::optional<std::string> &zone = std::nullopt);

// The locale Date::localized uses ("en_US" until the interface language says
// otherwise).
void setInterfaceLocale(std::string locale);
std::string interfaceLocale();

} // namespace caldrix
