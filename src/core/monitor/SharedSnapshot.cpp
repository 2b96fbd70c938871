/*
 * Both constructors leave m_value pointing at a record: default handles share one function-local
 * static, the other moves its argument onto the heap.
 */
#include "core/monitor/SharedSnapshot.h"

namespace caldrix {

SharedSnapshot::SharedSnapshot() {
    static const std::shared_ptr<const MonitorSnapshot> empty =
        std::make_shared<const MonitorSnapshot>(MonitorSnapshot::Fields{});
    m_value = empty;
}

SharedSnapshot::SharedSnapshot(MonitorSnapshot snapshot)
    : m_value(std::make_shared<const MonitorSnapshot>(std::move(snapshot))) {}

} // namespace caldrix
