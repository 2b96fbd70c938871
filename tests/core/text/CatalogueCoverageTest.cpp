// resources/cs.json as a file, and every looked-up literal of src/ in it.
// Czech addresses the person informally ("ty": "tvůj", "zkus", "otevři"),
// never "vy"; counted texts use plural values. Both rules, and how to keep
// them, are written out at the top of CatalogueWordsTest.cpp.

#include "core/text/TranslationCatalog.h"
#include "SourceCatalogue.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace caldrix {
namespace {

// Taken from a macro, so the tests find the source tree whatever folder they are started in.
const std::filesystem::path sourceRoot = CALDRIX_SOURCE_DIR;

// Picks the length of the sequence from the size of the code point, then spreads its bits over the
// bytes, six to each continuation byte. U+00B7 needs two: 0xC0 | 2 gives C2, and 0x80 | 0x37 gives
// B7.
void appendUtf8(std::string &out, unsigned long codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        // The four-byte form: U+1F600 becomes F0 9F 98 80.
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// The cast matters for bytes of UTF-8 text, which can be negative as char, and isxdigit is
// undefined for such values.
bool isHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// The value of the body of a C++ string literal, in UTF-8.
std::string decodeEscapes(std::string_view body) {
    // Each branch below leaves index on the last character it has used, because the loop then
    // steps once more.
    std::string out;
    for (std::size_t index = 0; index < body.size(); ++index) {
        // A backslash at the very end has nothing to escape and is copied as it is.
        if (body[index] != '\\' || index + 1 == body.size()) {
            out += body[index];
            continue;
        }
        char kind = body[++index];
        switch (kind) {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case 'a':
            out += '\a';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'v':
            out += '\v';
            break;
        case 'u':
        case 'U': {
            std::size_t digits = kind == 'u' ? 4 : 8;
            // substr stops at the end of the body, so too few digits show up as a short string.
            // The escape is then kept as written.
            std::string hex(body.substr(index + 1, digits));
            if (hex.size() == digits && std::all_of(hex.begin(), hex.end(), isHex)) {
                appendUtf8(out, std::stoul(hex, nullptr, 16));
                index += digits;
            } else {
                out += '\\';
                out += kind;
            }
            break;
        }
        case 'x': {
            // As in C++, \x takes all the hex digits that follow, however many. In \x41\101 it
            // stops at the second backslash and yields 0x41, an A.
            std::size_t end = index + 1;
            while (end < body.size() && isHex(body[end]))
                ++end;
            if (end > index + 1) {
                out += static_cast<char>(std::stoul(std::string(body.substr(index + 1, end - index - 1)), nullptr, 16));
                index = end - 1;
            } else {
                out += "\\x";
            }
            break;
        }
        default:
            if (kind >= '0' && kind <= '7') {
                unsigned value = 0;
                // Here index already stands on the first digit, so end starts there and takes
                // three digits at most. For \101 the value runs 1, 8, 65, again an A.
                std::size_t end = index;
                while (end < body.size() && end < index + 3 && body[end] >= '0' && body[end] <= '7')
                    value = value * 8 + static_cast<unsigned>(body[end++] - '0');
                out += static_cast<char>(value);
                index = end - 1;
            } else {
                out += kind; // \" \' \\ \?
            }
        }
    }
    return out;
}

// String literals passed straight to AppLocalization::text, adjacent pieces
// joined as the compiler joins them. The receiver has to be the shared
// instance or a variable named like "localization": other classes have
// text("key") lookups too (settings, sysfs, JSON readers).
std::vector<std::string> localizedLiterals(std::string_view source) {
    // Both patterns are static, so they are compiled once and reused for each source file. Group 1
    // of the call pattern catches the whole run of adjacent literals, quotes and line breaks
    // included, and the piece pattern then takes that run apart.
    static const std::regex call(
        R"re((?:AppLocalization::shared\(\)|\b\w*[Ll]ocalization(?:\(\))?)\s*(?:\.|->)\s*text\s*\(\s*(?:QStringLiteral\(\s*|QString\(\s*|QString::fromUtf8\(\s*|u8)?("(?:[^"\\\n]|\\.)*"(?:\s*"(?:[^"\\\n]|\\.)*")*))re");
    static const std::regex piece(R"re("((?:[^"\\\n]|\\.)*)")re");
    std::vector<std::string> found;
    // A cheap way out before the slow regex search: the call pattern can't match without this
    // word.
    if (source.find("text") == std::string_view::npos)
        return found;
    for (std::cregex_iterator it(source.data(), source.data() + source.size(), call), end; it != end; ++it) {
        std::string pieces = (*it)[1].str();
        std::string joined;
        // Only what lies between the quotes is collected, so the white space separating two pieces
        // disappears while the space inside "One text " stays.
        for (std::sregex_iterator part(pieces.begin(), pieces.end(), piece), last; part != last; ++part)
            joined += (*part)[1].str();
        found.push_back(decodeEscapes(joined));
    }
    return found;
}

// A parsed object keeps its keys sorted and merges repeated ones, so the order and repeats of the
// file can be seen only while parsing. The callback notes each key as it is read. Input that is no
// valid JSON object gives an empty list.
std::vector<std::string> keysAsWritten(const std::string &json) {
    std::vector<std::string> keys;
    nlohmann::json::parser_callback_t collect = [&](int depth, nlohmann::json::parse_event_t event,
                                                    nlohmann::json &parsed) {
        // Depth 1 picks the keys of the outermost object; keys of nested objects lie deeper and
        // are ignored.
        if (event == nlohmann::json::parse_event_t::key && depth == 1)
            keys.push_back(parsed.get<std::string>());
        // Returning false would make the parser throw the element away.
        return true;
    };
    nlohmann::json document = nlohmann::json::parse(json, collect, false);
    return document.is_object() ? keys : std::vector<std::string>{};
}

// The pattern must have the bare name as its group 1. Both {1} and {1:text} then give "1" with the
// value pattern, so the names of a key and its value can be compared.
std::set<std::string> placeholderNames(const std::string &text, const std::regex &pattern) {
    std::set<std::string> names;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
        names.insert((*it)[1].str());
    return names;
}

// --- The scanner itself ----------------------------------------------------------

TEST(CatalogueCoverageScanner, FindsLiteralsPassedToTheLookup) {
    struct Case {
        const char *source;
        std::vector<std::string> literals;
    };
    // The raw strings hand backslashes to the scanner just as a source file would; the two cases
    // with real line breaks use ordinary literals. The cases expecting nothing guard against a
    // wider pattern, since a lookup on another receiver would be reported as a missing
    // translation.
    const Case cases[] = {
        {R"(auto t = AppLocalization::shared().text("Apps");)", {"Apps"}},
        {R"(label->setText(localization.text("Copy of {1}"));)", {"Copy of {1}"}},
        {R"(m_localization->text(QStringLiteral("Running")))", {"Running"}},
        {R"(localization().text(QString("Quit")))", {"Quit"}},
        {R"(localization.text(u8"Čeština"))", {"Čeština"}},
        {"localization.text(\n        \"Split over lines\")", {"Split over lines"}},
        {"localization.text(\"One text \"\n        \"in two pieces\")", {"One text in two pieces"}},
        {R"(localization . text ( "Spaced" ))", {"Spaced"}},
        {R"(localization.text("say \"hi\""))", {"say \"hi\""}},
        {R"(localization.text("a\\b"))", {"a\\b"}},
        {R"(localization.text("line\nnext\ttab"))", {"line\nnext\ttab"}},
        {R"(localization.text("Apps \u00B7 Running"))", {"Apps \u00B7 Running"}},
        {R"(localization.text("\U0001F600 \x41\101"))", {"\U0001F600 AA"}},
        {R"(localization.text("a"); localization.text("b");)", {"a", "b"}},
        {R"(x(localization.text("Copy of {1}"), localization.text(""));)", {"Copy of {1}", ""}},
        // not the lookup, or no literal
        {R"(m_defaults.text("appLanguage"))", {}},
        {R"(m_defaults.text(QStringLiteral("appearance")))", {}},
        {R"(supply.text("type").value_or("System"))", {}},
        {R"(json["reason"].text())", {}},
        {R"(Uuid::random().text())", {}},
        {R"(localization.text(english))", {}},
        {R"(localization.textList("Apps"))", {}},
        {R"(localization.context("Apps"))", {}},
        {R"(// nothing here)", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(localizedLiterals(c.source), c.literals);
    }
}

// --- The catalogue file -------------------------------------------------------------

class CatalogueCoverageFile : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so each test can rely on document
    // being an object. The parser is told not to throw, and broken JSON fails the second
    // assertion.
    void SetUp() override {
        raw = readWholeFile(sourceCataloguePath());
        ASSERT_FALSE(raw.empty()) << sourceCataloguePath();
        document = nlohmann::json::parse(raw, nullptr, false);
        ASSERT_TRUE(document.is_object()) << sourceCataloguePath() << " is no JSON object";
    }

    // The text is kept beside the parsed document because the order of keys and any repeats are
    // visible only there.
    std::string raw;
    nlohmann::json document;
};

TEST_F(CatalogueCoverageFile, IsAnObjectOfStringsThatDecodesWhole) {
    for (const auto &[key, value] : document.items()) {
        EXPECT_TRUE(value.is_string()) << key;
        if (value.is_string()) {
            EXPECT_FALSE(value.get<std::string>().empty()) << key;
        }
    }
    // The catalogue's own reader must take in as many entries as the plain parser found, so an
    // entry it leaves out shows up as a smaller size.
    EXPECT_EQ(TranslationCatalog::fromJson(raw).size(), document.size());
    EXPECT_GT(document.size(), 0u);
}

TEST_F(CatalogueCoverageFile, KeysAreWrittenSortedAndOnce) {
    std::vector<std::string> keys = keysAsWritten(raw);
    // Repeats are merged in document, so a key written twice makes the list of keys longer by one.
    EXPECT_EQ(keys.size(), document.size()) << "a key is written twice";
    // Starting at 1 leaves an empty or single-entry list with nothing to compare. The order is by
    // bytes, so keys beginning with a non-ASCII letter come after the ASCII ones.
    for (std::size_t index = 1; index < keys.size(); ++index)
        EXPECT_LT(keys[index - 1], keys[index]) << "out of order";
}

TEST_F(CatalogueCoverageFile, EveryPlaceholderKeyIsAWorkingTemplate) {
    const std::regex keyToken(R"(\{(\d+|app)\})");
    // Values may add ":text" to a placeholder and keys may not. The suffix stays outside group 1,
    // so it doesn't affect the names.
    const std::regex valueToken(R"(\{(\d+|app)(?::text)?\})");
    const std::regex suffixedToken(R"(\{(\d+|app):text\})");
    for (const auto &[key, value] : document.items()) {
        if (!value.is_string())
            continue;
        SCOPED_TRACE(key);
        EXPECT_FALSE(std::regex_search(key, suffixedToken)) << "\":text\" belongs in values only";
        std::set<std::string> names = placeholderNames(key, keyToken);
        if (names.empty())
            continue;
        // The catalogue is built from this one pair, so a count other than 1 points straight at
        // the key being traced.
        EXPECT_EQ(
            TranslationCatalog(std::map<std::string, std::string>{{key, value.get<std::string>()}}).templateCount(), 1u)
            << "its longest literal piece needs a letter";
        // The check runs one way: a value may leave out a placeholder of its key, but for "Copy of
        // {1}" it can't name {2}.
        for (const std::string &name : placeholderNames(value.get<std::string>(), valueToken))
            EXPECT_TRUE(names.count(name)) << "the value names {" << name << "}, which the key lacks";
    }
}

// --- Every literal in the interface code has an entry ---------------------------------

TEST_F(CatalogueCoverageFile, EveryLookedUpLiteralHasAnEntry) {
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(sourceRoot / "src")) {
        std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp"))
            files.push_back(entry.path());
    }
    // With no files the loop below would pass without having checked anything.
    ASSERT_FALSE(files.empty());
    // Directory iteration has no fixed order; sorting makes failures appear in the same order on
    // each run.
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path &file : files) {
        for (const std::string &literal : localizedLiterals(readWholeFile(file))) {
            if (literal.empty())
                continue; // the lookup returns "" itself
            // A failed expectation doesn't end the loop, so one run lists the missing entries of
            // all the files.
            EXPECT_TRUE(document.contains(literal))
                << "\"" << literal << "\" in " << std::filesystem::relative(file, sourceRoot).string()
                << " has no entry in resources/cs.json";
        }
    }
}

} // namespace
} // namespace caldrix
