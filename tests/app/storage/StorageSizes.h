#pragma once

#include <cstdint>

namespace caldrix {

// Decimal, as the storage views print sizes.
inline constexpr std::uint64_t GB = 1000ULL * 1000 * 1000;

} // namespace caldrix
