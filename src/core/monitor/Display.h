#pragma once

#include "core/base/Date.h"

#include <cstdint>
#include <optional>
#include <string>

// The shared texts for CPU, fan speed, memory, file sizes and elapsed time,
// so a figure reads the same on every page. A missing value is "—".
namespace caldrix::Display {

// "7.5%" below 10, "153%" from 10, halves away from zero; a full stop whatever
// the locale.
std::string cpu(std::optional<double> percent);
// "1,800 RPM" in the user's locale; "—" for a negative or non-finite speed.
// Figures and their units are joined by a no-break space (U+00A0).
std::string rpm(std::optional<double> speed);
// The figure cpu(percent) reads, as a number; none where it reads "—". Rows
// sorted by it keep their order while their figures read the same.
std::optional<double> shownCPU(std::optional<double> percent);
// 1,024-based units: "1 byte", "2 KB", "1.5 MB", "12.11 GB", in the user's locale.
std::string memory(std::optional<std::uint64_t> bytes);
// The figure memory(bytes) reads, in bytes (1.5 MB is 1,572,864), whatever
// the locale; none where it reads "—".
std::optional<double> shownMemory(std::optional<std::uint64_t> bytes);
// bytes in a panel that also shows beside: one format for both, so a count
// under 1 KB reads in beside's unit ("0 GB" next to "16 GB", never "0 bytes").
std::string memory(std::optional<std::uint64_t> bytes, std::optional<std::uint64_t> beside);
// A file or folder size in 1,000-based units: "999 bytes", "4 KB", "1.2 MB",
// "2.91 GB", in the user's locale; clamped to the largest signed 64-bit count.
std::string fileSize(std::uint64_t bytes);
// bytes beside another size in one panel: a count under 1 KB reads in
// beside's unit ("0 GB" next to "500 GB", never "0 bytes").
std::string fileSize(std::uint64_t bytes, std::uint64_t beside);
// Time since date: "2h 2m", "59m"; a date ahead of now gives "0m".
std::string duration(Date date, Date now);

} // namespace caldrix::Display
