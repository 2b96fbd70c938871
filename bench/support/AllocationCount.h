#pragma once

namespace caldrix::bench {

// Calls of operator new so far, on every thread, in an executable that links
// AllocationCount.cpp (which replaces the global allocation functions).
long allocationCount();

} // namespace caldrix::bench
