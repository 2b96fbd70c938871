/*
 * Turns text into ICU sort keys, so that plain byte comparison of two keys gives the locale's
 * order. The constructor sets up the collator once, and key() only reads it.
 */
#include "core/base/NaturalOrder.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <vector>

namespace caldrix {

NaturalOrder::NaturalOrder(std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale where(std::string(locale).c_str());
    m_collator.reset(icu::Collator::createInstance(where, status));
    // ICU calls return at once when handed a failed status, so it is reset before the root
    // collator is tried.
    if (U_FAILURE(status) || !m_collator) {
        status = U_ZERO_ERROR;
        m_collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    // Without a collator key() returns the text itself, and the order becomes plain byte order.
    if (!m_collator)
        return;
    // Secondary strength: base letters and accents count, letter case does not.
    m_collator->setStrength(icu::Collator::SECONDARY);
    status = U_ZERO_ERROR;
    m_collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
}

NaturalOrder::~NaturalOrder() = default;

std::string NaturalOrder::key(std::string_view text) const {
    if (!m_collator)
        return std::string(text);
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // A first guess at the size: "x10" gets 3 * 2 + 16 = 22 bytes.
    std::vector<uint8_t> buffer(text.size() * 2 + 16);
    int32_t length = m_collator->getSortKey(unicode, buffer.data(), static_cast<int32_t>(buffer.size()));
    // getSortKey returns the length it needs, even when that exceeds the buffer, so a second call
    // with that size fits.
    if (length > static_cast<int32_t>(buffer.size())) {
        buffer.resize(static_cast<std::size_t>(length));
        length = m_collator->getSortKey(unicode, buffer.data(), length);
    }
    // The key ends with a zero byte, which std::string keeps out.
    return std::string(reinterpret_cast<const char *>(buffer.data()),
                       static_cast<std::size_t>(length > 0 ? length - 1 : 0));
}

} // namespace caldrix
