#pragma once

#include "app/base/Observed.h"

#include <type_traits>
#include <utility>

namespace caldrix {

// An observed record that its holders share rather than copy: the property
// keeps an immutable shared handle (such as SharedSnapshot, whose get() gives
// the record) and reads through it, so views read it as they read an
// Observed<Record, true>. Assigning a handle shares its record; assigning a
// record makes a new handle of it. Every assignment notifies. Main thread only.
template <class Handle> class ObservedShared {
public:
    using Record = std::remove_cvref_t<decltype(std::declval<const Handle &>().get())>;

    ObservedShared(const ObservedShared &) = delete;
    ObservedShared &operator=(const ObservedShared &) = delete;

    const Record &get() const { return m_value.get().get(); }
    operator const Record &() const { return get(); }
    // The handle itself, to keep the record without copying it.
    const Handle &shared() const { return m_value.get(); }

    Subscription observe(typename Observed<Handle, true>::Observer observer) const {
        return m_value.observe(std::move(observer));
    }

protected:
    ObservedShared() = default;
    explicit ObservedShared(Handle value) : m_value(std::move(value)) {}

    ObservedValue<Handle, true> m_value;
};

// The owner's hold on an ObservedShared: the property and its write.
template <class Handle> class ObservedSharedValue : public ObservedShared<Handle> {
public:
    using Record = typename ObservedShared<Handle>::Record;

    ObservedSharedValue() = default;
    explicit ObservedSharedValue(Handle value) : ObservedShared<Handle>(std::move(value)) {}

    void set(Handle value) { this->m_value.set(std::move(value)); }
    ObservedSharedValue &operator=(Handle value) {
        set(std::move(value));
        return *this;
    }
    ObservedSharedValue &operator=(Record record) {
        set(Handle(std::move(record)));
        return *this;
    }
};

} // namespace caldrix
