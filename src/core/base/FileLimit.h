#pragma once

#include <sys/resource.h>

namespace caldrix {

// The program's descriptor limit. The process reader keeps descriptors of
// every process open, so the program raises its soft RLIMIT_NOFILE at start;
// the children it starts get the limit it was started with, since many
// programs (select() users among them) misbehave above 1,024.

// Raises the soft limit to the hard one, at most 65,536, and never lowers it.
// Call once, before any thread starts; later calls do nothing.
void raiseFileLimit();

// The limit the program was started with; equal to the current one when
// raiseFileLimit has not run.
rlimit originalFileLimit();

// Puts the original soft limit back. Async-signal-safe, for a child between
// fork and exec; QProcess callers pass it to setChildProcessModifier.
void restoreFileLimit();

} // namespace caldrix
