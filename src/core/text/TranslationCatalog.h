#pragma once

#include "core/text/AppLanguage.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace caldrix {

// English-to-Czech translation over the catalogue cs.json: exact entries,
// templates compiled from keys with placeholders ("{1} of {2}"), the minute
// shorthand ("15m" gives "15 min", with a no-break space), and texts joined by line breaks or " · "
// translated piece by piece. A template's value may word a count by the
// plural category of its number ("{1, plural, one {# složka} few {# složky}
// many {# složky} other {# složek}}", see PluralForms.h). Immutable once
// built; safe on any thread.
class TranslationCatalog {
public:
    // A catalogue from the JSON text of cs.json: an object of strings only,
    // else empty.
    static TranslationCatalog fromJson(std::string_view json);
    // pluralLocale: whose plural rules choose the forms of plural values.
    explicit TranslationCatalog(std::map<std::string, std::string> entries, std::string_view pluralLocale = "cs_CZ");
    ~TranslationCatalog();
    TranslationCatalog(TranslationCatalog &&) noexcept;
    TranslationCatalog &operator=(TranslationCatalog &&) noexcept;

    // The process's catalogue: share/caldrix/cs.json beside the executable's
    // folder, else cs.json beside the executable; read once.
    static const TranslationCatalog &shared();
    // Why shared() is empty, as a line for standard error; empty when the
    // catalogue was read.
    static const std::string &sharedProblem();
    // English, or an empty text, comes back unchanged.
    static std::string text(std::string_view english, AppLanguage language);

    std::string translate(std::string_view english) const { return translate(english, 0, nullptr); }

    using PieceFilter = std::function<std::string(std::string_view)>;
    // text in language as translate() gives it, except that every piece a
    // template takes from the text and puts in unchanged (a name) goes
    // through names, and every part no entry knows through unknown. In
    // English the keys are matched and filled the same way, so the pieces are
    // found there too. Pieces the value translates ("{1:text}") and exact
    // entries are the catalogue's own and stay as they are.
    std::string compose(std::string_view text, AppLanguage language, const PieceFilter &names,
                        const PieceFilter &unknown) const;
    std::size_t size() const { return m_entries.size(); }
    std::size_t templateCount() const;

private:
    struct Templates;
    struct Composing {
        bool english;
        const PieceFilter &names;
        const PieceFilter &unknown;
    };
    std::string translate(std::string_view text, int depth, const Composing *composing) const;

    std::map<std::string, std::string, std::less<>> m_entries;
    std::unique_ptr<Templates> m_templates;
};

} // namespace caldrix
