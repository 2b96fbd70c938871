#include "core/storage/StorageCancellation.h"

namespace caldrix {

void StorageCancellation::cancel() {
    std::lock_guard guard(m_lock);
    m_value = true;
}

bool StorageCancellation::cancelled() const {
    std::lock_guard guard(m_lock);
    return m_value;
}

} // namespace caldrix
