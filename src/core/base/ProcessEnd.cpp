/*
 * Keeps a process-wide end flag and a locked list of objects that are deliberately not freed.
 */
#include "core/base/ProcessEnd.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace caldrix::processEnd {

namespace {

std::atomic<bool> ending{false};
std::mutex leftLock;
// Allocated and never deleted, so no static destructor drops the pointers at exit.
std::vector<const void *> *left = new std::vector<const void *>;

} // namespace

void begin() {
    ending.store(true, std::memory_order_relaxed);
}

bool begun() {
    return ending.load(std::memory_order_relaxed);
}

void leave(const void *object) {
    std::lock_guard lock(leftLock);
    left->push_back(object);
}

} // namespace caldrix::processEnd
