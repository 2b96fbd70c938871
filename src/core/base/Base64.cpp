/*
 * Converts between bytes and base64 text, three bytes to four characters at a time, through a
 * 24-bit group. encode() reads the alphabet by index, and decode() uses a reverse table computed
 * from it at compile time, so the two cannot disagree.
 */
#include "core/base/Base64.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace caldrix::base64 {

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> decodingTable() {
    std::array<int, 256> table{};
    // -1 marks characters outside the alphabet, "=" among them; decode() handles padding before it
    // looks at the value.
    for (int &value : table)
        value = -1;
    for (std::size_t index = 0; index < alphabet.size(); ++index)
        table[static_cast<unsigned char>(alphabet[index])] = static_cast<int>(index);
    return table;
}

constexpr std::array<int, 256> sextets = decodingTable();

} // namespace

std::string encode(std::string_view bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t index = 0; index < bytes.size(); index += 3) {
        std::size_t count = std::min<std::size_t>(3, bytes.size() - index);
        std::uint32_t group = 0;
        for (std::size_t offset = 0; offset < 3; ++offset)
            group = group << 8 | (offset < count ? static_cast<unsigned char>(bytes[index + offset]) : 0u);
        // count bytes need count + 1 characters and the rest is padding: "M" (0x4D) makes the
        // group 0x4D0000 and the text "TQ==".
        for (std::size_t offset = 0; offset < 4; ++offset)
            text += offset <= count ? alphabet[(group >> (18 - 6 * offset)) & 0x3F] : '=';
    }
    return text;
}

std::optional<std::string> decode(std::string_view text) {
    // Empty text passes and decodes to an empty string.
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t index = 0; index < text.size(); index += 4) {
        bool last = index + 4 == text.size();
        std::size_t padding = 0;
        std::uint32_t group = 0;
        for (std::size_t offset = 0; offset < 4; ++offset) {
            char c = text[index + offset];
            int value = sextets[static_cast<unsigned char>(c)];
            // Padding may stand only in the last two places of the final group, and nothing else
            // may follow it.
            if (c == '=' && last && offset >= 2) {
                ++padding;
                value = 0;
            } else if (value < 0 || padding > 0) {
                return std::nullopt;
            }
            group = group << 6 | static_cast<std::uint32_t>(value);
        }
        // Bits below the last whole byte must be zero: one text per byte string.
        if ((padding == 1 && (group & 0xFF) != 0) || (padding == 2 && (group & 0xFFFF) != 0))
            return std::nullopt;
        // "TQ==" yields one byte, while "TR==" was refused above because its group 0x4D1000 has
        // bits below that byte.
        for (std::size_t offset = 0; offset < 3 - padding; ++offset)
            bytes += static_cast<char>((group >> (16 - 8 * offset)) & 0xFF);
    }
    return bytes;
}

} // namespace caldrix::base64
