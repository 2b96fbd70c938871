#pragma once

#include "core/monitor/MonitorSnapshot.h"

#include <memory>

namespace caldrix {

// One pass's snapshot as an immutable value that the engine, the store and the
// views share: copying the handle copies no process or group record, and the
// record it holds never changes. To change a snapshot, copy the record, change
// the copy and make a new handle of it. Never empty; any thread.
class SharedSnapshot {
public:
    // The empty snapshot, made once.
    SharedSnapshot();
    // Takes the record over; a copy when given an lvalue, so it is explicit.
    explicit SharedSnapshot(MonitorSnapshot snapshot);

    const MonitorSnapshot &get() const { return *m_value; }
    operator const MonitorSnapshot &() const { return *m_value; }
    const MonitorSnapshot *operator->() const { return m_value.get(); }
    const MonitorSnapshot &operator*() const { return *m_value; }

private:
    std::shared_ptr<const MonitorSnapshot> m_value;
};

} // namespace caldrix
