#pragma once

#include <memory>
#include <utility>

namespace caldrix {

// An immutable value that the engine, the store and the views share rather
// than copy: copying the handle copies no element, and the value it holds
// never changes. Two handles are equal when they hold the same value, found
// without a look inside when they share it. Any thread.
template <class T> class SharedValue {
public:
    SharedValue() : m_value(none()) {}
    explicit SharedValue(T value) : m_value(std::make_shared<const T>(std::move(value))) {}

    const T &get() const { return *m_value; }
    operator const T &() const { return *m_value; }
    const T &operator*() const { return *m_value; }
    const T *operator->() const { return m_value.get(); }
    bool empty() const { return m_value->empty(); }
    auto size() const { return m_value->size(); }

    friend bool operator==(const SharedValue &left, const SharedValue &right) {
        return left.m_value == right.m_value || *left.m_value == *right.m_value;
    }
    friend bool operator==(const SharedValue &left, const T &right) { return *left.m_value == right; }

private:
    static const std::shared_ptr<const T> &none() {
        static const std::shared_ptr<const T> value = std::make_shared<const T>();
        return value;
    }

    std::shared_ptr<const T> m_value;
};

} // namespace caldrix
