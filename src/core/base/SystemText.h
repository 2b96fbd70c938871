#pragma once

#include <string>

namespace caldrix {

// The system's description of an error number in the language set by
// setErrorTextLocale ("Operation not permitted", "Operace není povolena"),
// whatever locale the application set; the English text where the system has
// no translation. Any thread.
std::string errorText(int error);

// The locale ("cs_CZ") whose translations errorText gives from now on; "en_US",
// an empty name or a locale the system lacks means English.
void setErrorTextLocale(const std::string &locale);

// Seconds on the boot clock (CLOCK_BOOTTIME), which keeps counting through a
// suspend: the clock of every age, cadence and deadline.
double bootClockSeconds();

// The folder part of a path ("/a/b/c" gives "/a/b", "/c" gives "/").
std::string parentFolder(const std::string &path);

// The path with every link, "." and ".." resolved; empty when any part of it
// cannot be resolved.
std::string realPath(const std::string &path);

// The running program's own file (/proc/self/exe); empty when unreadable.
std::string ownExecutable();

} // namespace caldrix
