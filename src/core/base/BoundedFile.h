#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

// Reads a small file whose path outside content chose (a repository's HEAD, a
// data file): only a regular file, never blocking on a FIFO, never a device,
// never more than a cap. Anything else is an error kind, not an exception.
namespace caldrix::boundedFile {

enum class Error { missing, notRegular, tooLarge, readError };

// The whole content of path when it is a regular file of at most cap bytes.
std::variant<std::string, Error> read(const std::string &path, std::size_t cap);

// A /sys attribute: its text without trailing line breaks and blanks; absent
// when it cannot be read.
std::optional<std::string> readAttribute(const std::string &path, std::size_t cap);
// An attribute that is exactly a decimal integer; absent otherwise, never 0.
std::optional<std::int64_t> readInteger(const std::string &path, std::size_t cap);

} // namespace caldrix::boundedFile
