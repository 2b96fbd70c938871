#pragma once

#include <string>
#include <string_view>

// Operations that turn local records into what the backup sends.
namespace caldrix::CloudExport {

// The short display name that backed-up records carry for an application,
// process, tool or label: the last piece of a path (either slash), without
// control and format characters, trimmed, at most 120 characters; "Unknown
// process" when nothing is left. Bytes that are not UTF-8 read as U+FFFD.
std::string name(std::string_view text);

// 64 lower-case hexadecimal digits of the SHA-256 of text's bytes.
std::string hash(std::string_view text);

} // namespace caldrix::CloudExport
