#pragma once

#include <cstddef>
#include <string>
#include <variant>

// Reads a small file whose path outside content chose (a repository's HEAD, a
// data file): only a regular file, never blocking on a FIFO, never a device,
// never more than a cap. Anything else is an error kind, not an exception.
namespace caldrix::boundedFile {

enum class Error { missing, notRegular, tooLarge, readError };

// The whole content of path when it is a regular file of at most cap bytes.
std::variant<std::string, Error> read(const std::string &path, std::size_t cap);

} // namespace caldrix::boundedFile
