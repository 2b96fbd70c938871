#pragma once

#include <limits>

namespace caldrix {

// Defined once here because the battery tests are compiled together in one unit.
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace caldrix
