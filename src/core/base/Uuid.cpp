/*
 * Makes, reads and prints 16-byte identifiers. Random bytes or parsed hexadecimal digits fill a
 * byte array, and the text form is rebuilt from that array, so input in lower case comes back in
 * upper case. Parsing places the hyphens by character index and printing by byte index, so a
 * change of layout has to touch both.
 */
#include "core/base/Uuid.h"

#include <openssl/rand.h>
#include <stdexcept>

namespace caldrix {

namespace {

// Positions of the hyphens in the text form.
bool isHyphenAt(std::size_t index) {
    return index == 8 || index == 13 || index == 18 || index == 23;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

Uuid Uuid::random() {
    Bytes bytes;
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw std::runtime_error("no random bytes for a new identifier");
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36)
        return std::nullopt;
    Bytes bytes{};
    std::size_t nibble = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (isHyphenAt(index)) {
            if (text[index] != '-')
                return std::nullopt;
            continue;
        }
        int value = hexValue(text[index]);
        if (value < 0)
            return std::nullopt;
        // Two digits share a byte, high half first: for "4F" the even nibble stores 0x40 and the
        // odd one adds 0x0F. This needs bytes to start zeroed. 36 characters less 4 hyphens leave
        // 32 nibbles.
        bytes[nibble / 2] = static_cast<std::uint8_t>(bytes[nibble / 2] | (nibble % 2 == 0 ? value << 4 : value));
        ++nibble;
    }
    return Uuid(bytes);
}

std::string Uuid::text() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t index = 0; index < m_bytes.size(); ++index) {
        if (index == 4 || index == 6 || index == 8 || index == 10)
            text.push_back('-');
        text.push_back(digits[m_bytes[index] >> 4]);
        text.push_back(digits[m_bytes[index] & 0x0F]);
    }
    return text;
}

} // namespace caldrix
