#pragma once

#include "core/base/BoundedFile.h"

#include <cstddef>
#include <string>

// Files a person wrote that the program cannot use are moved aside or
// skipped, never deleted or overwritten, and each is told about in one line
// on standard error, in one form for every such file.
namespace caldrix::unusableFile {

inline constexpr const char *notRegular = "not a regular file";
inline constexpr const char *unreadableContents = "unreadable contents";

// Why a bounded read failed: "not a regular file", "larger than 64 KiB" (the
// cap) or "unreadable contents". A missing file is "not a regular file": only
// a dangling link gets that far.
std::string reason(boundedFile::Error error, std::size_t cap);

// "caldrix: FILE could not be read (REASON); kept as ASIDE"
std::string keptAsideLine(const std::string &file, const std::string &reason, const std::string &aside);
// "caldrix: FILE skipped (REASON)"
std::string skippedLine(const std::string &file, const std::string &reason);
// "caldrix: could not read FILE (REASON); CONSEQUENCE", for a file left where
// it is (its path does not lead the line: nothing was moved or skipped).
std::string leftInPlaceLine(const std::string &file, const std::string &reason, const std::string &consequence);
// "caldrix: kept the text of FILE as ASIDE before rewriting it", for a file
// the program can read but would not write back as it stands.
std::string keptBeforeRewriteLine(const std::string &file, const std::string &aside);

// Writes line on standard error unless this process has written it already:
// for a file left where it is, which every later use finds again.
void tellOnce(const std::string &line);

// Renames path to name in the same folder, the entry itself (a link is moved,
// never followed), never over an existing file; returns the new path. Throws
// std::system_error.
std::string moveAside(const std::string &path, const std::string &name);

} // namespace caldrix::unusableFile
