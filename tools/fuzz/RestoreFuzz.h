#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry points over the cloud restores: bytes in, any result or an
// expected error (text that is not JSON, data of the wrong shape) is a normal
// outcome. Anything else escapes and ends the run, as a crash does.
namespace caldrix::fuzz {

void restoreCollection(const std::uint8_t *data, std::size_t size);
void restoreDays(const std::uint8_t *data, std::size_t size);
void restoreBattery(const std::uint8_t *data, std::size_t size);

} // namespace caldrix::fuzz
