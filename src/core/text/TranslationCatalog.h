#pragma once

#include "AppLanguage.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace caldrix {

// English-to-Czech translation over the catalogue cs.json: exact entries,
// templates compiled from keys with placeholders ("{1} of {2}"), the minute
// shorthand ("15m" gives "15 min"), and texts joined by line breaks or " · "
// translated piece by piece. Immutable once built; safe on any thread.
class TranslationCatalog {
public:
    // A catalogue from the JSON text of cs.json: an object of strings only,
    // else empty.
    static TranslationCatalog fromJson(std::string_view json);
    explicit TranslationCatalog(std::map<std::string, std::string> entries);
    ~TranslationCatalog();
    TranslationCatalog(TranslationCatalog &&) noexcept;
    TranslationCatalog &operator=(TranslationCatalog &&) noexcept;

    // The process's catalogue: share/caldrix/cs.json beside the executable's
    // folder, else cs.json beside the executable; read once.
    static const TranslationCatalog &shared();
    // English, or an empty text, comes back unchanged.
    static std::string text(std::string_view english, AppLanguage language);

    std::string translate(std::string_view english) const { return translate(english, 0); }
    std::size_t size() const { return m_entries.size(); }
    std::size_t templateCount() const;

private:
    struct Templates;
    std::string translate(std::string_view text, int depth) const;

    std::map<std::string, std::string, std::less<>> m_entries;
    std::unique_ptr<Templates> m_templates;
};

} // namespace caldrix
