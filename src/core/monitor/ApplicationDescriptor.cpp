/*
 * Hashes the same five fields that the defaulted equality compares, so equal descriptors hash
 * alike.
 */
#include "core/monitor/ApplicationDescriptor.h"

#include "core/base/Hash.h"

std::size_t std::hash<caldrix::ApplicationDescriptor>::operator()(
    const caldrix::ApplicationDescriptor &application) const noexcept {
    std::size_t seed = 0;
    caldrix::hashCombine(seed, application.bundlePath);
    caldrix::hashCombine(seed, application.bundleID);
    caldrix::hashCombine(seed, application.name);
    caldrix::hashCombine(seed, application.pid);
    caldrix::hashCombine(seed, application.processStart.value_or(0));
    // Separates an absent start from a start of 0, which both add 0 above.
    caldrix::hashCombine(seed, application.processStart.has_value());
    return seed;
}
