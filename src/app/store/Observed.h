#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace caldrix {

// One observed property of a store: views subscribe to its change signal.
// Plain values notify only when they change; record values (alwaysNotify)
// on every assignment. Main thread only.
template <class T, bool alwaysNotify = false> class Observed {
public:
    using Observer = std::function<void()>;

    Observed() = default;
    explicit Observed(T value) : m_value(std::move(value)) {}
    Observed(const Observed &) = delete;
    Observed &operator=(const Observed &) = delete;

    const T &get() const { return m_value; }
    operator const T &() const { return m_value; }

    void set(T value) {
        bool changed = true;
        if constexpr (!alwaysNotify)
            changed = !(value == m_value);
        m_value = std::move(value);
        if (changed)
            for (const Observer &observer : std::vector<Observer>(m_observers)) // a copy: observers may subscribe
                observer();
    }
    Observed &operator=(T value) {
        set(std::move(value));
        return *this;
    }

    // The change signal; read-only holders may subscribe too.
    void observe(Observer observer) const { m_observers.push_back(std::move(observer)); }

private:
    T m_value{};
    mutable std::vector<Observer> m_observers;
};

} // namespace caldrix
