// Replaces the global allocation functions of the executable that links this
// file, so that it can count its heap allocations. Kept apart from any code
// that allocates, so the compiler never pairs a counted allocation with free.
#include "AllocationCount.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> allocations{0};

} // namespace

void *operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}
void operator delete(void *block) noexcept {
    std::free(block);
}
void operator delete(void *block, std::size_t) noexcept {
    std::free(block);
}

long caldrix::bench::allocationCount() {
    return allocations.load(std::memory_order_relaxed);
}
