/*
 * Cleans a path or label into a short display name and hashes text into hexadecimal keys. The
 * cleaning steps depend on their order: dropping invisible characters can expose spaces at the
 * ends, so trimming follows it, and the length is cut last so that removed characters do not use
 * up the limit.
 */
#include "core/cloud/CloudExport.h"

#include "core/base/Sha256.h"
#include "core/base/UnicodeText.h"

#include <cstdint>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace caldrix::CloudExport {

namespace {

constexpr std::size_t maximumCharacters = 120;
const char *const unknownName = "Unknown process";

bool isDropped(UChar32 c) {
    int8_t category = u_charType(c);
    return category == U_CONTROL_CHAR || category == U_FORMAT_CHAR;
}

// Tab is not listed, but name has already dropped it as a control character.
bool isSpace(UChar32 c) {
    return (U_GET_GC_MASK(c) & U_GC_Z_MASK) != 0 || (c >= 0x0A && c <= 0x0D) || c == 0x85;
}

// The last non-empty piece between slashes; empty when there is none.
icu::UnicodeString lastPiece(const icu::UnicodeString &path) {
    // Trailing slashes are skipped first, so "/usr/bin/" gives "bin" and "//" gives nothing.
    int32_t end = path.length();
    while (end > 0 && path[end - 1] == u'/')
        --end;
    int32_t start = end;
    while (start > 0 && path[start - 1] != u'/')
        --start;
    return path.tempSubStringBetween(start, end);
}

} // namespace

std::string name(std::string_view text) {
    // ICU reads every invalid UTF-8 sequence as U+FFFD, so the result is always
    // valid text for the JSON writer.
    icu::UnicodeString path =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    path.findAndReplace(u"\\", u"/");
    icu::UnicodeString piece = lastPiece(path);
    if (piece.isEmpty())
        return unknownName;

    icu::UnicodeString kept;
    // Steps by whole code points, so a character stored as a surrogate pair is tested and kept as
    // one.
    for (int32_t index = 0; index < piece.length(); index = piece.moveIndex32(index, 1)) {
        UChar32 c = piece.char32At(index);
        if (!isDropped(c))
            kept.append(c);
    }
    int32_t start = 0;
    int32_t end = kept.length();
    while (start < end && isSpace(kept.char32At(start)))
        start = kept.moveIndex32(start, 1);
    while (end > start && isSpace(kept.char32At(kept.moveIndex32(end, -1))))
        end = kept.moveIndex32(end, -1);

    std::string trimmed;
    kept.tempSubStringBetween(start, end).toUTF8String(trimmed);
    // The cut falls between graphemes, so a letter and its combining accent stay together. Text
    // made only of spaces or control characters ends up empty here.
    std::string result = unicode::graphemePrefix(trimmed, maximumCharacters);
    return result.empty() ? unknownName : result;
}

std::string hash(std::string_view text) {
    return sha256Hex(text);
}

} // namespace caldrix::CloudExport
