#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Unicode operations on UTF-8 text through ICU. Bytes that are not UTF-8 read
// as U+FFFD.
namespace caldrix::unicode {

// The full lower-case mapping of the root locale ("ẞ" gives "ß", "İ" gives "i̇"):
// never the C library's byte-wise tolower.
std::string lowercased(std::string_view text);

// Full case folding (locale-independent: "Straße" and "STRASSE" fold alike),
// for case-insensitive containment tests.
std::string caseFolded(std::string_view text);

// Canonical composition (NFC).
std::string normalized(std::string_view text);

// Text order by Unicode scalar values after canonical composition: no locale,
// case-sensitive (upper case before lower case). Texts that normalize alike
// fall back to their bytes, so this stays a strict weak order.
bool scalarLess(std::string_view left, std::string_view right);

// That order for sorts, sets and maps.
struct ScalarLess {
    bool operator()(std::string_view left, std::string_view right) const { return scalarLess(left, right); }
};

// The text of a fixed-size C field: the bytes before the first NUL (the whole
// field when there is none, never beyond it), invalid UTF-8 replaced by U+FFFD.
std::string fieldText(const char *field, std::size_t size);

// The number of extended grapheme clusters: what a reader counts as
// characters ("e" + U+0301, a flag and "\r\n" are one each).
std::size_t graphemeCount(std::string_view text);

// The first count grapheme clusters (all of them when there are fewer), as
// valid UTF-8.
std::string graphemePrefix(std::string_view text, std::size_t count);

// The bytes as UTF-8 text, each invalid sequence replaced by U+FFFD; NUL
// bytes are kept.
std::string replacingInvalid(std::string_view bytes);

// Text without its leading and trailing White_Space characters (spaces, tabs,
// line breaks, U+00A0, U+2028 and the rest of the property).
std::string trimmedWhiteSpace(std::string_view text);

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or values
// above U+10FFFF).
bool isValidUtf8(std::string_view text);

} // namespace caldrix::unicode
