/*
 * Supplies the current time and writes dates as ISO 8601 text. Date::now passes on to
 * WallClock::now, which asks the replacement clock if one is set and otherwise converts the system
 * clock through Date::fromUnix. One mutex guards that replacement, which lives as long as its
 * Override object.
 */
#include "core/base/Date.h"

#include "core/base/WallClock.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace caldrix {

Date Date::now() {
    return WallClock::now();
}

std::string Date::iso8601() const {
    // Floor rather than truncation keeps dates before 1970 right: -0.5 becomes -1 and prints
    // 1969-12-31T23:59:59Z.
    double unix = std::floor(unixSeconds());
    // Years 1 to 9999, so the text always has four year digits.
    if (!std::isfinite(unix) || unix < -62135596800.0 || unix > 253402300799.0)
        return {};
    auto seconds = std::chrono::sys_seconds(std::chrono::seconds(static_cast<long long>(unix)));
    auto days = std::chrono::floor<std::chrono::days>(seconds);
    std::chrono::year_month_day day(days);
    std::chrono::hh_mm_ss time(seconds - days);
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text.data();
}

namespace {

std::mutex clockLock;
std::function<Date()> clockOverride;

} // namespace

Date WallClock::now() {
    {
        // The replacement runs under the lock, so it cannot be cleared in mid-call; it must not
        // call now itself, as the mutex is not recursive.
        std::lock_guard lock(clockLock);
        if (clockOverride)
            return clockOverride();
    }
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return Date::fromUnix(std::chrono::duration<double>(since).count());
}

WallClock::Override::Override(std::function<Date()> clock) {
    std::lock_guard lock(clockLock);
    clockOverride = std::move(clock);
}

WallClock::Override::~Override() {
    std::lock_guard lock(clockLock);
    clockOverride = nullptr;
}

} // namespace caldrix
