/*
 * Translates English interface text through a catalogue of exact entries and of templates with
 * placeholders. The constructor compiles each usable key with placeholders into a regular
 * expression and sorts these so that the most specific is tried first. translate then tries the
 * exact entry, the duration forms, the templates and last a split into lines or parts, calling
 * itself for the pieces. With a Composing it also passes names and unknown text through the
 * caller's filters and can rebuild the English text instead. The shared catalogue is loaded once,
 * on first use.
 */
#include "core/text/TranslationCatalog.h"

#include "core/base/BoundedFile.h"
#include "core/base/SystemText.h"
#include "core/base/UnusableFile.h"
#include "core/text/PluralForms.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <unistd.h>

namespace caldrix {

namespace {

constexpr std::size_t templateTextLimit = 4096; // bytes; longer texts skip templates
constexpr int32_t matchStepLimit = 50;          // ICU time units per match: a runaway one counts as no match
constexpr std::size_t catalogueCap = 8 * 1024 * 1024;
constexpr const char *englishConsequence = "the interface stays in English";
// Lines, their " · " parts and a translated capture inside a part use depths 1, 2 and 3. Deeper
// pieces can still match an exact entry, but nothing else.
constexpr int depthLimit = 3;
const char *const separators[] = {"\n", " \u00B7 "};

struct Placeholder {
    std::size_t begin, end;              // byte offsets of the whole "{...}"
    std::string name;                    // digits or "app"
    bool translated = false;             // ":text" (values only)
    // Borrowed from the template's own list, so it is valid only while that template is.
    const PluralBlock *plural = nullptr; // a plural value of the template's (values only)
};

// "{1}", "{app}"; with allowText also "{1:text}".
std::vector<Placeholder> placeholders(std::string_view text, bool allowText) {
    std::vector<Placeholder> found;
    // The search resumes one byte after each opening brace, so an inner "{1}" is found even when
    // the brace before it starts nothing.
    for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
        std::size_t cursor = open + 1;
        std::string name;
        if (text.substr(cursor, 3) == "app") {
            name = "app";
            cursor += 3;
        } else {
            while (cursor < text.size() && text[cursor] >= '0' && text[cursor] <= '9')
                name += text[cursor++];
        }
        if (name.empty())
            continue;
        bool translated = false;
        if (allowText && text.substr(cursor, 5) == ":text") {
            translated = true;
            cursor += 5;
        }
        // The closing brace must follow at once. That leaves "{1, plural, ..." to
        // PluralBlock::find, and "{1:text}" in a key is literal text.
        if (cursor < text.size() && text[cursor] == '}')
            found.push_back({open, cursor + 1, name, translated});
    }
    return found;
}

std::size_t codePoints(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80;
    return count;
}

bool holdsLetter(std::string_view text) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    for (int32_t offset = 0; offset < length;) {
        UChar32 c;
        U8_NEXT(bytes, offset, length, c);
        // U8_NEXT gives a negative value for malformed bytes; those count as no letter.
        if (c >= 0 && u_isalpha(c))
            return true;
    }
    return false;
}

// Every ASCII character that is not a letter or digit gets a backslash, so
// any text ("\\E", "\\" included) matches only itself.
std::string escaped(std::string_view literal) {
    std::string out;
    for (char c : literal) {
        // Bytes from 0x80 up belong to multi-byte characters, and a backslash between them would
        // break the UTF-8.
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     static_cast<unsigned char>(c) >= 0x80;
        if (!plain)
            out += '\\';
        out += c;
    }
    return out;
}

icu::UnicodeString icuText(std::string_view text) {
    // Malformed UTF-8 becomes U+FFFD here, so a captured piece can differ from the input bytes.
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString &text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

bool digitsFollowedBy(std::string_view text, char unit) {
    // The size test asks for at least one digit before the unit, so a lone "m" is not a duration.
    if (text.size() < 2 || text.back() != unit)
        return false;
    return std::all_of(text.begin(), text.end() - 1, [](char c) { return c >= '0' && c <= '9'; });
}

// "15m" and "1h 35m", the durations the program writes, in Czech form: "15 min"
// and "1 h 35 min", each figure held to its unit.
std::optional<std::string> durationShorthand(std::string_view text) {
    if (digitsFollowedBy(text, 'm'))
        return std::string(text.substr(0, text.size() - 1)) + "\u00A0min";
    std::size_t space = text.find(' ');
    if (space == std::string_view::npos || !digitsFollowedBy(text.substr(0, space), 'h') ||
        !digitsFollowedBy(text.substr(space + 1), 'm'))
        return std::nullopt;
    // In "1h 35m" the space is at 2: the hours are the first 2 - 1 = 1 character, the minutes the
    // 6 - 2 - 2 = 2 characters from 3. The no-break spaces keep each figure on one line with its
    // unit.
    return std::string(text.substr(0, space - 1)) + "\u00A0h " +
           std::string(text.substr(space + 1, text.size() - space - 2)) + "\u00A0min";
}

} // namespace

struct TranslationCatalog::Templates {
    struct Template {
        std::shared_ptr<icu::RegexPattern> expression;
        std::string patternText; // for the order of equal specificity
        std::string replacement;
        std::string key;                      // filled instead of replacement when composing English
        std::set<std::string> catalogueNames; // placeholders the value translates ("{1:text}")
        std::vector<PluralBlock> plurals;     // the value's plural values, in order
        std::string anchor;
        // Placeholder names in key order: the name at index i belongs to capture group i + 1.
        std::vector<std::string> indices;
        std::size_t specificity = 0;
    };
    explicit Templates(std::string_view locale) : plural(locale) {}
    std::vector<Template> list;
    PluralRule plural;
};

// Entries whose key cannot become a template are skipped in the loop but stay in m_entries, where
// an exact lookup still finds them.
TranslationCatalog::TranslationCatalog(std::map<std::string, std::string> entries, std::string_view pluralLocale)
    : m_entries(entries.begin(), entries.end()), m_templates(std::make_unique<Templates>(pluralLocale)) {
    for (const auto &[key, value] : m_entries) {
        std::vector<Placeholder> tokens = placeholders(key, false);
        if (tokens.empty())
            continue;
        std::vector<std::string> used;
        Templates::Template compiled;
        for (const Placeholder &placeholder : placeholders(value, true)) {
            // Names that occur in the value, as a placeholder or as a plural argument. They decide
            // below how freely each placeholder of the key may match.
            used.push_back(placeholder.name);
            if (placeholder.translated)
                compiled.catalogueNames.insert(placeholder.name);
        }
        compiled.plurals = PluralBlock::find(value);
        for (const PluralBlock &plural : compiled.plurals)
            used.push_back(plural.name);
        compiled.replacement = value;
        compiled.key = key;
        std::string pattern = "^";
        std::vector<std::string_view> pieces;
        std::size_t previous = 0;
        for (const Placeholder &token : tokens) {
            std::string_view piece = std::string_view(key).substr(previous, token.begin - previous);
            pieces.push_back(piece);
            // A placeholder the value drops may stand only for ASCII letters or nothing: in "{1}
            // file{2}" with {2} unused, it takes the "s" of "3 files". Every placeholder adds
            // exactly one capturing group, since the inner groups are non-capturing and literal
            // parentheses are escaped; indices relies on that.
            bool usedInValue = std::find(used.begin(), used.end(), token.name) != used.end();
            // A placeholder never takes in " · ": parts joined with it are
            // translated one by one, so "main · 2 ports" is not "{1} ports"
            // with "main · 2" (which would miss the entry for "2 ports").
            pattern += escaped(piece) + (usedInValue ? "((?:(?! \\x{00B7} ).)*?)" : "([A-Za-z]*)");
            compiled.indices.push_back(token.name);
            previous = token.end;
        }
        std::string_view last = std::string_view(key).substr(previous);
        pieces.push_back(last);
        pattern += escaped(last) + "$";
        for (std::string_view piece : pieces) {
            // For "{1} folders" the pieces are "" and " folders": specificity is 8 and the anchor
            // " folders". The strict comparison keeps the first of equally long pieces.
            compiled.specificity += codePoints(piece);
            if (codePoints(piece) > codePoints(compiled.anchor))
                compiled.anchor = std::string(piece);
        }
        if (!holdsLetter(compiled.anchor))
            continue; // would match almost anything
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        // DOTALL lets a capture span line breaks, so a template can match a text of several lines
        // before translate would split it.
        std::unique_ptr<icu::RegexPattern> expression(
            icu::RegexPattern::compile(icuText(pattern), UREGEX_DOTALL, parseError, status));
        if (U_FAILURE(status) || !expression)
            continue;
        compiled.expression = std::move(expression);
        compiled.patternText = std::move(pattern);
        m_templates->list.push_back(std::move(compiled));
    }
    // translate takes the first template that matches, so this order decides between overlapping
    // keys. More literal characters win; the pattern text settles ties in a fixed way.
    std::stable_sort(m_templates->list.begin(), m_templates->list.end(), [](const auto &a, const auto &b) {
        if (a.specificity != b.specificity)
            return a.specificity > b.specificity;
        return a.patternText < b.patternText;
    });
}

TranslationCatalog::~TranslationCatalog() = default;
TranslationCatalog::TranslationCatalog(TranslationCatalog &&) noexcept = default;
TranslationCatalog &TranslationCatalog::operator=(TranslationCatalog &&) noexcept = default;

std::size_t TranslationCatalog::templateCount() const {
    return m_templates->list.size();
}

TranslationCatalog TranslationCatalog::fromJson(std::string_view json) {
    std::map<std::string, std::string> entries;
    // The last argument turns exceptions off: broken JSON gives a discarded value, which is not an
    // object and so ends in an empty catalogue.
    nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
    if (!document.is_object())
        return TranslationCatalog({});
    for (auto it = document.begin(); it != document.end(); ++it) {
        if (!it.value().is_string())
            return TranslationCatalog({}); // one bad value: no catalogue at all
        entries.emplace(it.key(), it.value().get<std::string>());
    }
    return TranslationCatalog(std::move(entries));
}

namespace {

std::string executableFolder() {
    std::string path = ownExecutable();
    return path.substr(0, path.rfind('/'));
}

} // namespace

namespace {

struct SharedCatalogue {
    TranslationCatalog catalogue{{}};
    std::string problem;
};

const SharedCatalogue &sharedCatalogue() {
    // A function-local static is initialised once even when several threads arrive together. The
    // catalogue and its problem line are set in the same step and do not change afterwards.
    static const SharedCatalogue loaded = [] {
        SharedCatalogue shared;
        std::string folder = executableFolder();
        const std::string paths[] = {folder + "/../share/caldrix/cs.json", folder + "/cs.json"};
        for (const std::string &path : paths) {
            auto content = boundedFile::read(path, catalogueCap);
            if (const std::string *json = std::get_if<std::string>(&content)) {
                shared.catalogue = TranslationCatalog::fromJson(*json);
                // An empty JSON object ends up here too, as fromJson returns no entries for it
                // just as for bad content.
                if (shared.catalogue.size() == 0)
                    shared.problem = unusableFile::leftInPlaceLine(path, "not a catalogue", englishConsequence);
                return shared;
            }
            auto error = std::get<boundedFile::Error>(content);
            // Only a missing file leads on to the next path. One that exists but cannot be used
            // ends the search, so its problem is reported and not hidden by the other copy.
            if (error != boundedFile::Error::missing) {
                // There but unreadable: English.
                shared.problem =
                    unusableFile::leftInPlaceLine(path, unusableFile::reason(error, catalogueCap), englishConsequence);
                return shared;
            }
        }
        shared.problem = "caldrix: the Czech catalogue is missing (neither " + paths[0] + " nor " + paths[1] +
                         " exists); " + englishConsequence;
        return shared;
    }();
    return loaded;
}

} // namespace

const TranslationCatalog &TranslationCatalog::shared() {
    return sharedCatalogue().catalogue;
}

const std::string &TranslationCatalog::sharedProblem() {
    return sharedCatalogue().problem;
}

std::string TranslationCatalog::text(std::string_view english, AppLanguage language) {
    // English returns before shared() is called, so it does not load the catalogue.
    if (language == AppLanguage::english || english.empty())
        return std::string(english);
    return shared().translate(english, 0, nullptr);
}

std::string TranslationCatalog::compose(std::string_view text, AppLanguage language, const PieceFilter &names,
                                        const PieceFilter &unknown) const {
    if (text.empty())
        return {};
    // Lives on the stack for this call; translate only gets a pointer to it.
    Composing composing{language == AppLanguage::english, names, unknown};
    return translate(text, 0, &composing);
}

// composing is null for a plain translation. Otherwise names filters the captured values, unknown
// filters text nothing matched, and english asks for the source wording with those filters
// applied.
std::string TranslationCatalog::translate(std::string_view text, int depth, const Composing *composing) const {
    bool english = composing != nullptr && composing->english;
    // The exact entry goes first, so "1 folder" can have its own wording although "{1} folders" is
    // a template. It also comes before the depth check, so it works at any depth.
    if (auto exact = m_entries.find(text); exact != m_entries.end())
        return english ? std::string(text) : exact->second;
    // Ends the recursion: a deeper piece is treated as unknown text, not matched or split further.
    if (depth > depthLimit)
        return composing != nullptr ? composing->unknown(text) : std::string(text);
    if (std::optional<std::string> czech = durationShorthand(text))
        return english ? std::string(text) : *czech;
    if (text.size() <= templateTextLimit) {
        icu::UnicodeString input;
        bool converted = false;
        for (const Templates::Template &candidate : m_templates->list) {
            // A plain search for the longest literal piece spares most candidates the regular
            // expression; without that piece the pattern cannot match.
            if (text.find(candidate.anchor) == std::string_view::npos)
                continue;
            if (!converted) {
                // Converted at most once, and only after some anchor was found. The matchers refer
                // to this string, so it has to outlive them and stay unchanged.
                input = icuText(text);
                converted = true;
            }
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::RegexMatcher> matcher(candidate.expression->matcher(input, status));
            if (U_FAILURE(status))
                continue;
            // A match that runs out of time sets a failure status, and the loop goes on to the
            // next template.
            matcher->setTimeLimit(matchStepLimit, status);
            // The whole text: "$" alone would also match before a final line break.
            if (!matcher->matches(status) || U_FAILURE(status))
                continue;
            // When a key repeats a placeholder, try_emplace keeps the first capture; the later
            // ones are ignored, even if they differ.
            std::map<std::string, std::string> captured;
            for (std::size_t index = 0; index < candidate.indices.size(); ++index)
                captured.try_emplace(candidate.indices[index],
                                     utf8(matcher->group(static_cast<int32_t>(index + 1), status)));
            if (U_FAILURE(status))
                continue;
            // English is rebuilt from the key, so its placeholders are filled with filtered
            // captures while the literal wording stays as in the catalogue.
            std::string result = english ? candidate.key : candidate.replacement;
            std::vector<Placeholder> targets = placeholders(result, !english);
            if (!english) {
                // The block offsets were taken from the value, and result is still an exact copy
                // of it, so they hold here. Placeholders and blocks were collected separately and
                // must be sorted into one order by position.
                for (const PluralBlock &plural : candidate.plurals)
                    targets.push_back({plural.begin, plural.end, plural.name, false, &plural});
                std::sort(targets.begin(), targets.end(),
                          [](const auto &a, const auto &b) { return a.begin < b.begin; });
            }
            // Filled from back to front: a replacement changes the length only to its right, so
            // the offsets of the targets still to come stay valid.
            for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
                auto value = captured.find(it->name);
                if (value == captured.end())
                    continue; // a name the key does not have stays as written
                std::string piece = value->second;
                if (it->plural != nullptr) {
                    // The raw capture picks the plural form and the filtered one is displayed, so
                    // a filter that changes the digits does not change the grammar.
                    std::string shown = composing != nullptr ? composing->names(piece) : piece;
                    result.replace(it->begin, it->end - it->begin, it->plural->form(piece, m_templates->plural, shown));
                    continue;
                }
                // A key never carries the ":text" mark, so in English the names collected from the
                // value tell which captures are catalogue text.
                bool catalogue = english ? candidate.catalogueNames.contains(it->name) : it->translated;
                if (catalogue && composing != nullptr) {
                    // A piece the catalogue lacks in such a place is a name.
                    Composing inner{composing->english, composing->names, composing->names};
                    // inner uses names for both filters, and it is passed on to every deeper call
                    // for this piece.
                    piece = translate(piece, depth + 1, &inner);
                } else if (catalogue) {
                    piece = translate(piece, depth + 1, nullptr);
                } else if (composing != nullptr) {
                    // A capture without the mark is not looked up, even if the catalogue has an
                    // entry for the same words.
                    piece = composing->names(piece);
                }
                result.replace(it->begin, it->end - it->begin, piece);
            }
            return result;
        }
    }
    // Line breaks come before " · ", so "a · b\nc" is first cut into "a · b" and "c", and the
    // recursive call then cuts the first line.
    for (const char *separator : separators) {
        std::string_view mark(separator);
        if (text.find(mark) == std::string_view::npos)
            continue;
        std::string result;
        std::size_t start = 0;
        for (;;) {
            // A missing mark makes the rest of the text the last piece. Empty pieces are passed on
            // as well, so the marks keep their number and places.
            std::size_t found = text.find(mark, start);
            result +=
                translate(text.substr(start, found == std::string_view::npos ? std::string_view::npos : found - start),
                          depth + 1, composing);
            if (found == std::string_view::npos)
                break;
            result += mark;
            start = found + mark.size();
        }
        return result;
    }
    // Nothing matched: a plain translation keeps the English text, while composing leaves the
    // decision to the unknown filter.
    return composing != nullptr ? composing->unknown(text) : std::string(text);
}

} // namespace caldrix
