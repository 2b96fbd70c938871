#pragma once

#include <cmath>

namespace caldrix {

// Whole pixels that hold a length measured in fractions of one.
inline int ceiled(double value) {
    return static_cast<int>(std::ceil(value));
}

} // namespace caldrix
