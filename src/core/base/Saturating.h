#pragma once

#include <concepts>
#include <limits>

namespace caldrix {

// a + b, held at the type's bounds instead of wrapping.
template <std::integral T> constexpr T saturatingAdd(T a, T b) {
    T sum;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    if constexpr (std::signed_integral<T>)
        if (b < 0)
            return std::numeric_limits<T>::min();
    return std::numeric_limits<T>::max();
}

} // namespace caldrix
