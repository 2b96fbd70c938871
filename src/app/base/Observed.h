#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

namespace caldrix {

namespace detail {

// The observers of one property. Delivery runs by index up to the count
// present when it starts, so observers added meanwhile wait for the next
// change; a removal during any delivery only marks its entry, and the list is
// compacted once no delivery runs. A deque keeps the entry being called in
// place while observers are added.
class ObserverList {
public:
    std::uint64_t add(std::function<void()> observer) {
        m_entries.push_back({m_nextId, std::move(observer), false});
        return m_nextId++;
    }

    void remove(std::uint64_t id) {
        for (std::size_t index = 0; index < m_entries.size(); ++index) {
            if (m_entries[index].id != id)
                continue;
            if (m_delivering > 0) {
                m_entries[index].removed = true;
                m_hasRemoved = true;
            } else {
                m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
            }
            return;
        }
    }

    void deliver() {
        std::size_t count = m_entries.size();
        ++m_delivering;
        for (std::size_t index = 0; index < count; ++index)
            if (!m_entries[index].removed)
                m_entries[index].observer();
        if (--m_delivering == 0 && m_hasRemoved) {
            std::erase_if(m_entries, [](const Entry &entry) { return entry.removed; });
            m_hasRemoved = false;
        }
    }

private:
    struct Entry {
        std::uint64_t id;
        std::function<void()> observer;
        bool removed;
    };

    std::deque<Entry> m_entries;
    std::uint64_t m_nextId = 1;
    int m_delivering = 0;
    bool m_hasRemoved = false;
};

} // namespace detail

// One observation of a property: destroying the handle, resetting it or
// assigning another over it ends the observation. It may outlive the
// property's store; it then ends nothing. Main thread only.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    Subscription(std::weak_ptr<detail::ObserverList> list, std::uint64_t id) : m_list(std::move(list)), m_id(id) {}
    Subscription(Subscription &&other) noexcept : m_list(std::move(other.m_list)), m_id(std::exchange(other.m_id, 0)) {}
    Subscription &operator=(Subscription &&other) noexcept {
        if (this != &other) {
            reset();
            m_list = std::move(other.m_list);
            m_id = std::exchange(other.m_id, 0);
        }
        return *this;
    }
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription() { reset(); }

    void reset() {
        if (auto list = m_list.lock(); list && m_id != 0)
            list->remove(m_id);
        m_list.reset();
        m_id = 0;
    }

private:
    std::weak_ptr<detail::ObserverList> m_list;
    std::uint64_t m_id = 0;
};

// One observed property of a store, as its readers hold it: they read it and
// subscribe to its change signal, keeping the Subscription as a member, so a
// closed view is never called back. Only the property's owner writes it,
// through the ObservedValue it keeps private. Plain values notify only when
// they change; record values (alwaysNotify) on every assignment. An observer
// may set this or another property while it is called: that delivery
// completes first, and every observer reads the current value. Main thread
// only.
template <class T, bool alwaysNotify = false> class Observed {
public:
    using Observer = std::function<void()>;

    Observed(const Observed &) = delete;
    Observed &operator=(const Observed &) = delete;

    const T &get() const { return m_value; }
    operator const T &() const { return m_value; }

    // The change signal. The observer is called from the next change on,
    // until the returned handle goes.
    Subscription observe(Observer observer) const {
        if (!m_observers)
            m_observers = std::make_shared<detail::ObserverList>();
        return Subscription(m_observers, m_observers->add(std::move(observer)));
    }

protected:
    Observed() = default;
    explicit Observed(T value) : m_value(std::move(value)) {}

    void assign(T value) {
        bool changed = true;
        if constexpr (!alwaysNotify)
            changed = !(value == m_value);
        m_value = std::move(value);
        if (changed)
            notify();
    }

    T &value() { return m_value; }

    void notify() {
        if (!m_observers)
            return;
        // Held for the delivery: an observer may destroy the store.
        std::shared_ptr<detail::ObserverList> observers = m_observers;
        observers->deliver();
    }

private:
    T m_value{};
    mutable std::shared_ptr<detail::ObserverList> m_observers; // made at the first observation
};

// The owner's hold on an observed property: the property and its write. The
// owner keeps it private and hands out the Observed it is, so a reader cannot
// write.
template <class T, bool alwaysNotify = false> class ObservedValue : public Observed<T, alwaysNotify> {
public:
    ObservedValue() = default;
    explicit ObservedValue(T value) : Observed<T, alwaysNotify>(std::move(value)) {}

    void set(T value) { this->assign(std::move(value)); }
    // Changes the value where it lies, then notifies: for a large value that
    // changes at nearly every write, which a copy per write would cost.
    template <class Change>
    requires alwaysNotify void update(Change change) {
        change(this->value());
        this->notify();
    }
    ObservedValue &operator=(T value) {
        set(std::move(value));
        return *this;
    }
};

} // namespace caldrix
