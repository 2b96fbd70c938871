#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What a release is compared with: the running build and the running system.
namespace caldrix::RunningRelease {

// The value of a text of ASCII digits only ("+", "-", spaces and an empty
// text refused) that fits a signed 64-bit integer.
std::optional<std::int64_t> decimal(std::string_view text);

// The build number of a build text: its value when the text is all ASCII
// digits and fits a signed 64-bit integer, else 0 (no build, "1.0", "-3").
std::int64_t buildNumber(std::string_view text);

// The system version of a kernel release (uname -r): its leading digits and
// dots as up to three numbers, missing ones 0 ("6.1.0-28-amd64" gives
// "6.1.0", "6.5" gives "6.5.0"); "0.0.0" when it starts with no digit.
std::string systemVersion(std::string_view kernelRelease);

} // namespace caldrix::RunningRelease
