/*
 * Feeds raw bytes to the three cloud restores. Each entry point wraps its restore in a lambda and
 * passes it to run, which decides which exceptions count as normal.
 */
#include "RestoreFuzz.h"

#include "core/base/Json.h"
#include "core/base/PlatformError.h"
#include "core/battery/BatteryHistory.h"
#include "core/cloud/CloudExport.h"
#include "core/flame/FlameArchive.h"

#include <string_view>

namespace caldrix::fuzz {

namespace {

template <class Restore> void run(const std::uint8_t *data, std::size_t size, Restore restore) {
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    try {
        restore(bytes);
    } catch (const JsonSyntaxError &) {
    } catch (const PlatformError &error) {
        // Only the corrupt-data code is expected from a restore. Another PlatformError is rethrown
        // unchanged, so the fuzzer reports it.
        if (error.code() != PlatformError::coderReadCorrupt)
            throw;
    }
}

} // namespace

void restoreCollection(const std::uint8_t *data, std::size_t size) {
    run(data, size, [](std::string_view bytes) {
        // An exception from encode passes through the same filter in run.
        FlameArchive archive = CloudExport::restoreCollection(bytes);
        // What was restored must export again.
        archive.encode();
    });
}

void restoreDays(const std::uint8_t *data, std::size_t size) {
    run(data, size, [](std::string_view bytes) { CloudExport::restoreDays(bytes); });
}

void restoreBattery(const std::uint8_t *data, std::size_t size) {
    run(data, size, [](std::string_view bytes) { CloudExport::restoreBattery(bytes); });
}

} // namespace caldrix::fuzz
