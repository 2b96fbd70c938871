#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace caldrix {

// A 128-bit identifier, written as 36 upper-case characters with hyphens.
class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    Uuid() = default; // the nil UUID; never handed out as a new identifier
    explicit Uuid(const Bytes &bytes) : m_bytes(bytes) {}

    // A new random (version 4) UUID. Throws std::runtime_error when the system
    // has no random bytes to give: a fixed or zero UUID would collide.
    static Uuid random();
    // Reads the 8-4-4-4-12 hexadecimal form in either case; nothing else.
    static std::optional<Uuid> parse(std::string_view text);

    std::string text() const;
    const Bytes &bytes() const { return m_bytes; }

    friend bool operator==(const Uuid &, const Uuid &) = default;
    friend auto operator<=>(const Uuid &, const Uuid &) = default;

private:
    Bytes m_bytes{};
};

} // namespace caldrix

template <> struct std::hash<caldrix::Uuid> {
    std::size_t operator()(const caldrix::Uuid &uuid) const noexcept {
        std::size_t hash = 0;
        for (std::uint8_t byte : uuid.bytes())
            hash = hash * 131 + byte;
        return hash;
    }
};
