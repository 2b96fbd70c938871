#pragma once

#include <cstdint>
#include <string>

namespace caldrix {

// A byte total of the hall's views (badge progress, the cleanup record, the
// week's Trash total), in English: "0 GB" for none, else Display::fileSize.
// A count that is not a number or below 0 counts as 0; one at or above 2^63
// is capped there.
std::string hallBytes(double bytes);
std::string hallBytes(std::uint64_t bytes);

// Hours and minutes of a duration in seconds, each cut toward zero:
// "26h 3m", "0h 10m"; a negative duration reads "0h 0m", one that is not
// finite "—".
std::string hallHoursMinutes(double seconds);

} // namespace caldrix
