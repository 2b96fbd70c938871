// Pieces a Czech catalogue value takes from the English text. A plain "{1}"
// puts the piece in as it came (a name, a number); "{1:text}" translates it
// first (a duration, a state). A text piece put in plainly shows English
// inside Czech: "Místní server · běží 3m" beside the row's "Běží 3 min".

#include "core/text/TranslationCatalog.h"
#include "SourceCatalogue.h"

#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace caldrix {
namespace {

std::map<std::string, std::string> sourceEntries() {
    nlohmann::json document = nlohmann::json::parse(readWholeFile(sourceCataloguePath()), nullptr, false);
    std::map<std::string, std::string> entries;
    if (document.is_object())
        for (const auto &[key, value] : document.items())
            entries.emplace(key, value.get<std::string>());
    return entries;
}

// The word right before each placeholder of key, lowered ("running" for
// "Local server · running {1}"), by placeholder name; none where a
// placeholder opens the key or follows another one or a sign.
std::map<std::string, std::string> leadWords(const std::string &key) {
    static const std::regex placeholder(R"(\{(\d+|app)\})");
    static const std::regex lastWord(R"(([A-Za-z]+) $)");
    std::map<std::string, std::string> leads;
    std::size_t literalStart = 0;
    for (auto at = std::sregex_iterator(key.begin(), key.end(), placeholder); at != std::sregex_iterator(); ++at) {
        std::string before = key.substr(literalStart, static_cast<std::size_t>(at->position()) - literalStart);
        literalStart = static_cast<std::size_t>(at->position() + at->length());
        std::smatch word;
        if (!std::regex_search(before, word, lastWord))
            continue;
        std::string lowered = word[1];
        for (char &c : lowered)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        leads.emplace((*at)[1], lowered);
    }
    return leads;
}

TEST(CzechPlaceholders, FindsTheWordBeforeEachPlaceholder) {
    using Leads = std::map<std::string, std::string>;
    EXPECT_EQ(leadWords("Local server \u00B7 running {1}"), (Leads{{"1", "running"}}));
    EXPECT_EQ(leadWords("Running {1}"), (Leads{{"1", "running"}}));
    EXPECT_EQ(leadWords("Agent left {1} ago. Stop {2}"), (Leads{{"1", "left"}, {"2", "stop"}}));
    EXPECT_EQ(leadWords("{1} / {2} moved"), Leads{});
    EXPECT_EQ(leadWords("Dependencies: {1}"), Leads{});
}

// Keys that put a piece after the same word ("running {1}") put the same kind
// of piece there: where one value translates it, every value does.
TEST(CzechPlaceholders, OneLeadWordOneTreatment) {
    struct Use {
        std::string key;
        bool translated;
    };
    std::map<std::string, std::vector<Use>> byLead;
    for (const auto &[key, value] : sourceEntries())
        for (const auto &[name, lead] : leadWords(key))
            byLead[lead].push_back({key, value.find("{" + name + ":text}") != std::string::npos});
    for (const auto &[lead, uses] : byLead) {
        bool anyTranslated = false;
        for (const Use &use : uses)
            anyTranslated = anyTranslated || use.translated;
        if (!anyTranslated)
            continue;
        for (const Use &use : uses)
            EXPECT_TRUE(use.translated) << "\"" << use.key << "\" puts the piece after \"" << lead
                                        << "\" in as it came; another key translates it there (\"{n:text}\")";
    }
}

// Texts as the program composes them: no piece the catalogue would translate
// is passed on in English.
TEST(CzechPlaceholders, ComposedTextsPassNoEnglishPieceOn) {
    const TranslationCatalog catalogue(sourceEntries());
    struct Case {
        const char *english;
        const char *czech;
    };
    const Case cases[] = {
        {"Local server \u00B7 running 3m", "Místní server · běží 3\u00A0min"},
        {"Running 3m", "Běží 3\u00A0min"},
        {"Local server \u00B7 running 1h 35m", "Místní server · běží 1\u00A0h 35\u00A0min"},
        {"Agent left 45m ago. This server is still running.", "Agent odešel před 45\u00A0min. Server pořád běží."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.english);
        std::set<std::string> english;
        auto passedOn = [&](std::string_view piece) {
            if (catalogue.translate(piece) != piece)
                english.insert(std::string(piece));
            return std::string(piece);
        };
        auto same = [](std::string_view piece) { return std::string(piece); };
        EXPECT_EQ(catalogue.compose(c.english, AppLanguage::czech, passedOn, same), c.czech);
        EXPECT_EQ(english, std::set<std::string>{});
    }
}

} // namespace
} // namespace caldrix
