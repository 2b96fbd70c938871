#pragma once

namespace caldrix {

// Hands the heap's free pages back to the system, in every thread's arena:
// the allocator keeps what a big job freed otherwise, so the resident size
// stays near its peak. Costs a pass over the free lists; call it after big
// work, not in loops.
void returnFreedMemory();

} // namespace caldrix
