#pragma once

#include <optional>
#include <string>

// Numbers written for the user's locale through ICU: its decimal separator and
// digit grouping, ICU's default rounding (half-even). Never the C locale.
namespace caldrix::localeNumbers {

// The value with exactly fractionDigits digits after the separator.
std::string decimal(double value, int fractionDigits);
// The value with at most maximumFractionDigits, trailing zeros dropped.
std::string decimalUpTo(double value, int maximumFractionDigits);

// The ICU locale name in use: the override when set, else the first set of
// LC_ALL, LC_NUMERIC and LANG without codeset or modifier; empty, "C" and
// "POSIX" give en_US. Read on every call so later changes apply.
std::string currentLocale();

// Overrides the environment, for tests and the component gallery's sheets:
// the interface language never chooses the number locale. nullopt returns
// to the environment.
void setLocaleOverride(std::optional<std::string> locale);
// The override in force, nullopt when the environment counts.
std::optional<std::string> localeOverride();

} // namespace caldrix::localeNumbers
