#pragma once

#include <functional>
#include <mutex>

namespace caldrix {

// A cancel flag shared between the thread that stops a scan and the scan that
// polls it. Shared by std::shared_ptr: "the same flag" is the same object.
// Once cancelled it stays cancelled; a new scan gets a new flag.
class StorageCancellation final {
public:
    StorageCancellation() = default;
    StorageCancellation(const StorageCancellation &) = delete;
    StorageCancellation &operator=(const StorageCancellation &) = delete;

    void cancel();
    bool cancelled() const;

    // Cancels and drops what the scan has so far: nobody will read it (the
    // program is ending), so the scan stops without writing it out. Runs the
    // scan's wake-up, on this thread.
    void abandon();
    bool abandoned() const;
    // What the scan runs to cut a wait short when it is abandoned; at once
    // when it already is. An empty function removes it: after that returns,
    // the old one is neither running nor run again.
    void onAbandon(std::function<void()> wake);

private:
    mutable std::mutex m_lock;
    bool m_value = false;         // guarded by m_lock
    bool m_abandoned = false;     // guarded by m_lock
    std::function<void()> m_wake; // guarded by m_lock
};

} // namespace caldrix
