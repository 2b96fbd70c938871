#pragma once

namespace caldrix {

// Lowers the calling thread to background ("utility") priority: nice +10 and
// I/O class best-effort at its lowest level, 7. Threads it starts afterwards
// inherit both. Whether both were set; a thread that could not be lowered
// keeps running as it was.
bool lowerToUtilityPriority();

// The calling thread's nice value and I/O priority (class << 13 | level),
// as the kernel reports them; -1 for an I/O priority it does not report.
int threadNice();
int threadIoPriority();

} // namespace caldrix
