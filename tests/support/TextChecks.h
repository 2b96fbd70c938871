#pragma once

#include <cstddef>
#include <string>

// Small measures of UTF-8 text that tests of shown lines share.
namespace caldrix::testing {

// Code points, counted by their lead bytes.
inline std::size_t codePoints(const std::string &text) {
    std::size_t count = 0;
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80;
    return count;
}

// Non-overlapping occurrences of part.
inline std::size_t occurrences(const std::string &text, const std::string &part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Any C0 control character or DEL.
inline bool hasControlCharacter(const std::string &text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

} // namespace caldrix::testing
