#pragma once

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

private:
    mutable std::mutex m_lock;
    bool m_value = false; // guarded by m_lock
};

} // namespace caldrix
