#pragma once

#include <optional>
#include <string>
#include <string_view>

// Standard base64 (RFC 4648 alphabet with "+" and "/") with "=" padding and
// no line breaks.
namespace caldrix::base64 {

std::string encode(std::string_view bytes);
// Absent unless text is padded base64 exactly: no spaces, no missing or extra
// padding, no stray bits in the last character.
std::optional<std::string> decode(std::string_view text);

} // namespace caldrix::base64
