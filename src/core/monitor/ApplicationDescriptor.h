#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace caldrix {

// A running application that has an install root (its "bundle"); identified by
// bundlePath.
struct ApplicationDescriptor {
    std::string bundlePath; // the install root: its own folder, or the executable in a shared bin folder
    std::string bundleID;   // the desktop-entry id, or bundlePath when there is none
    std::string name;
    std::int32_t pid = 0;
    std::optional<std::uint64_t> processStart; // microseconds since 1970

    const std::string &id() const { return bundlePath; }

    friend bool operator==(const ApplicationDescriptor &, const ApplicationDescriptor &) = default;
};

} // namespace caldrix

template <> struct std::hash<caldrix::ApplicationDescriptor> {
    std::size_t operator()(const caldrix::ApplicationDescriptor &application) const noexcept;
};
