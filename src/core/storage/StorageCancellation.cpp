/*
 * Keeps a one-way cancel flag, a stronger abandoned flag and a wake-up function under one mutex.
 */
#include "core/storage/StorageCancellation.h"

#include <utility>

namespace caldrix {

void StorageCancellation::cancel() {
    std::lock_guard guard(m_lock);
    m_value = true;
}

bool StorageCancellation::cancelled() const {
    std::lock_guard guard(m_lock);
    return m_value;
}

void StorageCancellation::abandon() {
    std::lock_guard guard(m_lock);
    m_value = true;
    m_abandoned = true;
    // Runs with m_lock held, so the function must not call back into this object: the mutex is not
    // recursive.
    if (m_wake)
        m_wake();
}

bool StorageCancellation::abandoned() const {
    std::lock_guard guard(m_lock);
    return m_abandoned;
}

void StorageCancellation::onAbandon(std::function<void()> wake) {
    std::lock_guard guard(m_lock);
    m_wake = std::move(wake);
    if (m_abandoned && m_wake)
        m_wake();
}

} // namespace caldrix
