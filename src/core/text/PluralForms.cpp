/*
 * Picks the wording that fits a number, using ICU's plural rules for a locale. PluralBlock::find
 * walks the braces of a catalogue value and lets a BlockReader try to parse a block at each one;
 * the blocks it returns carry byte offsets, so a caller can put the result of form in their place.
 * form looks for an exact selector first and asks PluralRule for a category only when none fits.
 * Text that is not a plain number counts as "other".
 */
#include "core/text/PluralForms.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>

namespace caldrix {

namespace {

constexpr std::size_t numberLimit = 64; // characters; longer captures are no number
constexpr std::size_t exactDigits = 15; // whole numbers a double holds exactly

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Digits, optionally a point and more digits: the C locale's way.
bool isNumber(std::string_view text) {
    // Testing both ends refuses ".5", "5." and signed numbers, so the parser and ICU get only
    // digits with at most one inner point.
    if (text.empty() || text.size() > numberLimit || !isDigit(text.front()) || !isDigit(text.back()))
        return false;
    std::size_t point = text.find('.');
    return std::all_of(text.begin(), text.end(), [](char c) { return isDigit(c) || c == '.'; }) &&
           (point == std::string_view::npos || text.find('.', point + 1) == std::string_view::npos);
}

std::optional<double> numberValue(std::string_view text) {
    double value = 0;
    // from_chars ignores the process locale, so "1.5" reads the same under any setting. The end
    // check below refuses text that is a number only at its start.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool isCategory(std::string_view word) {
    for (std::string_view category : {"zero", "one", "two", "few", "many", "other"})
        if (word == category)
            return true;
    return false;
}

// A small cursor over one block: "{NAME, plural, SELECTOR {TEXT} ... }".
class BlockReader {
public:
    BlockReader(std::string_view text, std::size_t at) : m_text(text), m_at(at) {}

    std::optional<PluralBlock> read() {
        PluralBlock block;
        block.begin = m_at;
        if (!take("{"))
            return std::nullopt;
        block.name = name();
        if (block.name.empty() || !skipThen(",") || !skipThen("plural") || !skipThen(","))
            return std::nullopt;
        // Each round reads one selector and its braced text. At the end of the text word() gives
        // an empty selector, so an unclosed block is refused instead of looping on.
        for (;;) {
            skipSpace();
            if (take("}"))
                break;
            std::string selector = word();
            if (selector.empty() || !skipThen("{"))
                return std::nullopt;
            // The next brace of either kind must be a closing one, which is how nested braces are
            // refused. The text between is kept with its spaces.
            std::size_t close = m_text.find_first_of("{}", m_at);
            if (close == std::string_view::npos || m_text[close] != '}')
                return std::nullopt;
            block.branches.emplace_back(std::move(selector), std::string(m_text.substr(m_at, close - m_at)));
            m_at = close + 1;
        }
        bool hasOther = std::any_of(block.branches.begin(), block.branches.end(),
                                    [](const auto &branch) { return branch.first == "other"; });
        if (!hasOther)
            return std::nullopt;
        // One past the closing brace, so end - begin is the length to replace.
        block.end = m_at;
        return block;
    }

private:
    bool take(std::string_view literal) {
        // substr throws for a start past the end; m_at stays within the text because it moves only
        // over characters already matched.
        if (m_text.substr(m_at, literal.size()) != literal)
            return false;
        m_at += literal.size();
        return true;
    }
    void skipSpace() {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\n' || m_text[m_at] == '\t'))
            ++m_at;
    }
    bool skipThen(std::string_view literal) {
        skipSpace();
        return take(literal);
    }
    // An empty result makes read() give up. No space is skipped first, so "{ 1, plural, ..." is
    // not a block.
    std::string name() {
        if (take("app"))
            return "app";
        std::size_t start = m_at;
        while (m_at < m_text.size() && isDigit(m_text[m_at]))
            ++m_at;
        return std::string(m_text.substr(start, m_at - start));
    }
    // "one", "other", or "=2".
    std::string word() {
        std::size_t start = m_at;
        if (take("=")) {
            while (m_at < m_text.size() && (isDigit(m_text[m_at]) || m_text[m_at] == '.'))
                ++m_at;
            // start + 1 leaves out the "=": for "=2" the checked part is "2". A bare "=" or "=1."
            // gives an empty word, and with it the whole block is refused.
            std::string_view exact = m_text.substr(start + 1, m_at - start - 1);
            return isNumber(exact) ? std::string(m_text.substr(start, m_at - start)) : std::string();
        }
        while (m_at < m_text.size() && m_text[m_at] >= 'a' && m_text[m_at] <= 'z')
            ++m_at;
        std::string_view found = m_text.substr(start, m_at - start);
        return isCategory(found) ? std::string(found) : std::string();
    }

    std::string_view m_text;
    std::size_t m_at;
};

} // namespace

struct PluralRule::Rules {
    // Kept beside the rules because category() also needs the locale to format fractions and long
    // numbers.
    icu::Locale locale;
    std::unique_ptr<icu::PluralRules> rules;
};

PluralRule::PluralRule(std::string_view locale) : m_rules(std::make_unique<Rules>()) {
    m_rules->locale = icu::Locale(std::string(locale).c_str());
    UErrorCode status = U_ZERO_ERROR;
    // forLocale hands over ownership of the rules. After a failure the pointer is empty, and
    // category() then answers "other" for every number.
    m_rules->rules.reset(icu::PluralRules::forLocale(m_rules->locale, status));
    if (U_FAILURE(status))
        m_rules->rules.reset();
}

// The destructor and moves are defined here, where Rules is complete; unique_ptr could not delete
// it from the header.
PluralRule::~PluralRule() = default;
PluralRule::PluralRule(PluralRule &&) noexcept = default;
PluralRule &PluralRule::operator=(PluralRule &&) noexcept = default;

std::string PluralRule::category(std::string_view number) const {
    if (!m_rules->rules || !isNumber(number))
        return "other";
    std::size_t point = number.find('.');
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString keyword;
    // Up to 15 digits fit both long long and double, so stoll cannot overflow here. Longer whole
    // numbers go through the formatter with no fraction digits.
    if (point == std::string_view::npos && number.size() <= exactDigits) {
        keyword = m_rules->rules->select(static_cast<double>(std::stoll(std::string(number)))); // the common case
    } else {
        // The written fraction counts ("1.0" is no "one" in Czech), so the
        // number keeps exactly the digits it was written with.
        int32_t fraction = point == std::string_view::npos ? 0 : static_cast<int32_t>(number.size() - point - 1);
        // For "1.50" the size is 4 and the point is at 1, so fraction is 4 - 1 - 1 = 2 and the
        // rules see both decimals.
        icu::number::FormattedNumber formatted =
            icu::number::NumberFormatter::withLocale(m_rules->locale)
                .precision(icu::number::Precision::fixedFraction(fraction))
                .formatDecimal(icu::StringPiece(number.data(), static_cast<int32_t>(number.size())), status);
        keyword = m_rules->rules->select(formatted, status);
    }
    if (U_FAILURE(status))
        return "other";
    std::string out;
    keyword.toUTF8String(out);
    return out;
}

std::vector<PluralBlock> PluralBlock::find(std::string_view value) {
    std::vector<PluralBlock> found;
    for (std::size_t open = value.find('{'); open != std::string_view::npos;) {
        if (std::optional<PluralBlock> block = BlockReader(value, open).read()) {
            found.push_back(std::move(*block));
            // Going on after the block keeps its branch braces from being tried as blocks. After a
            // failed read the search moves to the very next brace, so a good block later in the
            // text is still found.
            open = value.find('{', found.back().end);
        } else {
            open = value.find('{', open + 1);
        }
    }
    return found;
}

std::string PluralBlock::form(std::string_view captured, const PluralRule &rule, std::string_view shown) const {
    const std::string *chosen = nullptr;
    std::optional<double> number = isNumber(captured) ? numberValue(captured) : std::nullopt;
    for (const auto &[selector, text] : branches) {
        // Values are compared, not spellings: "=2" fits a captured "2.0". The first equal selector
        // wins, even over a matching category.
        if (number && selector.starts_with('=') && numberValue(std::string_view(selector).substr(1)) == number) {
            chosen = &text;
            break;
        }
    }
    std::string category = chosen ? std::string() : rule.category(captured);
    // The category comes first, then "other" as the fallback. Once chosen is set nothing replaces
    // it, so the first of two branches with the same selector counts.
    for (const std::string &wanted : {category, std::string("other")}) {
        for (const auto &[selector, text] : branches) {
            if (!chosen && selector == wanted)
                chosen = &text;
        }
    }
    if (chosen == nullptr)
        return std::string(shown); // a block made by hand without "other"
    std::string out;
    // shown is appended and not scanned again, so a "#" inside it stays. The branch text has no
    // way to escape its own "#".
    for (char c : *chosen) {
        if (c == '#')
            out += shown;
        else
            out += c;
    }
    return out;
}

std::string countedText(std::size_t count, std::string_view one, std::string_view other) {
    // Built on the first call and shared by later ones, so the ICU rules are loaded once.
    static const PluralRule english("en_US");
    std::string digits = std::to_string(count);
    return digits + " " + std::string(english.category(digits) == "one" ? one : other);
}

} // namespace caldrix
