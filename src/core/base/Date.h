#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <string>

namespace caldrix {

enum class DateStyle;
enum class TimeStyle;

// A point in time: seconds since 2001-01-01 00:00:00 UTC, with fraction. This is
// the unit every persisted record stores and every file writes as a number.
struct Date {
    double secondsSince2001 = 0;

    // Seconds between 1970-01-01 and 2001-01-01.
    static constexpr double unixOffset = 978307200.0;

    static Date fromUnix(double unixSeconds) { return Date{unixSeconds - unixOffset}; }
    // Long before anything this program measures (the year 1).
    static constexpr Date distantPast() { return Date{-63114076800.0}; }
    double unixSeconds() const { return secondsSince2001 + unixOffset; }

    // The wall clock (see WallClock.h); tests replace it.
    static Date now();

    Date operator+(double seconds) const { return Date{secondsSince2001 + seconds}; }
    Date operator-(double seconds) const { return Date{secondsSince2001 - seconds}; }
    // Seconds from other to this date.
    double operator-(Date other) const { return secondsSince2001 - other.secondsSince2001; }

    friend bool operator==(Date, Date) = default;
    friend auto operator<=>(Date, Date) = default;

    // In the interface language's locale and the default time zone
    // (text/DateFormatting.h).
    std::string localized(DateStyle dateStyle, TimeStyle timeStyle) const;

    // UTC, whole seconds rounded down, with "Z": 2001-01-01T00:00:00Z. Empty for a
    // date that is not finite or outside the years 1 to 9999.
    std::string iso8601() const;
};

} // namespace caldrix

template <> struct std::hash<caldrix::Date> {
    std::size_t operator()(caldrix::Date date) const noexcept { return std::hash<double>{}(date.secondsSince2001); }
};
