#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace caldrix {

// ICU's plural rules for one locale ("cs_CZ": one, few, many, other;
// "en_US": one, other), over numbers written in the C locale. Immutable;
// safe on any thread.
class PluralRule {
public:
    explicit PluralRule(std::string_view locale);
    ~PluralRule();
    PluralRule(PluralRule &&) noexcept;
    PluralRule &operator=(PluralRule &&) noexcept;

    // The category of number: digits with an optional fraction ("2", "1.5",
    // "1.0" counts its written zero). Anything else is "other".
    std::string category(std::string_view number) const;

private:
    struct Rules;
    std::unique_ptr<Rules> m_rules;
};

// One plural argument inside a catalogue value, in ICU's message syntax:
// "{1, plural, one {# složka} few {# složky} many {# složky} other {# složek}}".
// A selector is a category or an exact "=N"; "other" is required. A branch
// is plain text in which "#" stands for the captured number as written; it
// holds no braces.
struct PluralBlock {
    std::size_t begin = 0, end = 0;                            // byte offsets of the whole block
    std::string name;                                          // the placeholder it counts: digits or "app"
    std::vector<std::pair<std::string, std::string>> branches; // selector, text

    // Every well-formed block of value, in order; malformed ones are left
    // out and stay literal text.
    static std::vector<PluralBlock> find(std::string_view value);

    // The branch for captured (the first exact "=N" equal to it, else its
    // category, else "other") with every "#" replaced by shown.
    std::string form(std::string_view captured, const PluralRule &rule, std::string_view shown) const;
};

// The English count with the noun in its form for that count: "1 folder",
// "0 folders", "2 folders". Every counted English text is composed with it,
// so the catalogue finds both the "1 folder" and the "{1} folders" entry.
std::string countedText(std::size_t count, std::string_view one, std::string_view other);

} // namespace caldrix
