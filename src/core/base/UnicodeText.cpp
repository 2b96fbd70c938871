#include "core/base/UnicodeText.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace caldrix::unicode {

namespace {

icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString &text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

bool isAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

// Building a break iterator loads its rules; one per thread is reused.
icu::BreakIterator *characterBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> breaks = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(created) : nullptr;
    }();
    return breaks.get();
}

// The UTF-16 offset after the first count clusters of text; found is how many
// there were, at most count.
int32_t clusterEnd(const icu::UnicodeString &text, std::size_t count, std::size_t &found) {
    found = 0;
    icu::BreakIterator *breaks = characterBreaks();
    if (breaks == nullptr) { // no break rules in the ICU data: count code points
        int32_t end = 0;
        for (; found < count && end < text.length(); ++found)
            end = text.moveIndex32(end, 1);
        return end;
    }
    breaks->setText(text);
    int32_t end = breaks->first();
    for (int32_t next = breaks->next(); found < count && next != icu::BreakIterator::DONE; next = breaks->next()) {
        end = next;
        ++found;
    }
    return end;
}

} // namespace

std::size_t graphemeCount(std::string_view text) {
    std::size_t found = 0;
    clusterEnd(fromUtf8(text), SIZE_MAX, found);
    return found;
}

std::string graphemePrefix(std::string_view text, std::size_t count) {
    icu::UnicodeString unicode = fromUtf8(text);
    std::size_t found = 0;
    return toUtf8(unicode.tempSubString(0, clusterEnd(unicode, count, found)));
}

std::string lowercased(std::string_view text) {
    if (isAscii(text)) { // the common case, without a round trip through UTF-16
        std::string out(text);
        for (char &c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    icu::UnicodeString unicode = fromUtf8(text);
    unicode.toLower(icu::Locale::getRoot());
    return toUtf8(unicode);
}

std::string caseFolded(std::string_view text) {
    if (isAscii(text))
        return lowercased(text); // folding and lower case agree on ASCII
    icu::UnicodeString unicode = fromUtf8(normalized(text));
    unicode.foldCase(U_FOLD_CASE_DEFAULT);
    return toUtf8(unicode);
}

std::string normalized(std::string_view text) {
    if (isAscii(text))
        return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return std::string(text);
    icu::UnicodeString result = nfc->normalize(fromUtf8(text), status);
    return U_FAILURE(status) ? std::string(text) : toUtf8(result);
}

bool scalarLess(std::string_view left, std::string_view right) {
    // UTF-8 byte order is code point order, and NFC leaves ASCII as it is: when
    // the first difference lies in an ASCII prefix and no mark can combine with
    // what differs (the next character is ASCII too), the bytes decide. Lists
    // sort mostly ASCII names on every pass.
    std::size_t index = 0;
    std::size_t shorter = std::min(left.size(), right.size());
    while (index < shorter && left[index] == right[index] && static_cast<unsigned char>(left[index]) < 0x80)
        ++index;
    auto ascii = [](std::string_view text, std::size_t at) {
        return at >= text.size() || static_cast<unsigned char>(text[at]) < 0x80;
    };
    if (ascii(left, index) && ascii(right, index) && ascii(left, index + 1) && ascii(right, index + 1))
        return left < right;
    std::string a = normalized(left);
    std::string b = normalized(right);
    if (a != b)
        return a < b;
    return left < right;
}

std::string fieldText(const char *field, std::size_t size) {
    std::size_t length = 0;
    while (length < size && field[length] != '\0')
        ++length;
    return replacingInvalid(std::string_view(field, length));
}

std::string replacingInvalid(std::string_view bytes) {
    if (isValidUtf8(bytes))
        return std::string(bytes);
    // Round trip through UTF-16: ICU replaces each invalid sequence with U+FFFD.
    return toUtf8(fromUtf8(bytes));
}

std::string trimmedWhiteSpace(std::string_view text) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        end = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

bool isValidUtf8(std::string_view text) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    for (int32_t offset = 0; offset < length;) {
        UChar32 c;
        U8_NEXT(bytes, offset, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

} // namespace caldrix::unicode
