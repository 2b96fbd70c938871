#pragma once

#include <string>

namespace caldrix {

// The C locale's text of an error number ("Operation not permitted"),
// whatever locale the application set.
std::string errorText(int error);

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
