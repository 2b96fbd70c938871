#pragma once

#include <cstdint>

namespace caldrix {

// Memory sizes in the overview tests.
inline constexpr std::uint64_t GiB = 1ull << 30;

} // namespace caldrix
