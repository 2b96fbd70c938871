/*
 * Pins the content and the lookup rules of RoastLibrary, which keeps its lines in named banks. The
 * tests read the same data from several sides: bankNames and banks give the lines, text and
 * entries join and split them, and bank and topics lead from a topic to the bank that serves it.
 * No test leaves state behind for another, so their order does not matter. Whoever edits a line
 * has to keep its length, quote and placeholder rules and its uniqueness across the banks.
 */
#include "core/roast/RoastLibrary.h"

#include "TextChecks.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace caldrix {
namespace {

using namespace caldrix::testing;

TEST(RoastLibrary, NineBanksOfOneHundredDistinctLines) {
    const auto &banks = RoastLibrary::banks();
    ASSERT_EQ(banks.size(), 9u);
    std::set<std::string> all;
    for (const std::string &name : RoastLibrary::bankNames()) {
        // Stops here when a name has no bank, because at() below would throw.
        ASSERT_TRUE(banks.count(name)) << name;
        const auto &lines = banks.at(name);
        EXPECT_EQ(lines.size(), 100u) << name;
        EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), 100u) << name;
        // Splitting the bank's text must give back the same lines in the same order, so no line
        // may be empty or contain a newline.
        EXPECT_EQ(RoastLibrary::entries(RoastLibrary::text(name)), lines) << name;
        all.insert(lines.begin(), lines.end());
    }
    // Catches a line that sits in two banks: each bank could still hold 100 distinct lines, but
    // the merged set would then have 899 entries.
    EXPECT_EQ(all.size(), 900u);
}

TEST(RoastLibrary, EveryLineIsAShortCleanSentence) {
    const std::regex platformWord(R"(\bMac\b|macOS)");
    for (const auto &[bank, lines] : RoastLibrary::banks()) {
        for (const std::string &line : lines) {
            SCOPED_TRACE(bank + ": " + line);
            EXPECT_GE(codePoints(line), 22u);
            EXPECT_LE(codePoints(line), 63u);
            // The byte limit is tighter than the code point limit above. A curly apostrophe is one
            // code point but three bytes in UTF-8, so a line with one can have at most 61 code
            // points.
            EXPECT_LE(line.size(), 63u);
            // Only straight quotes are barred; a curly apostrophe, as in didn’t, passes.
            EXPECT_EQ(line.find('\''), std::string::npos);
            EXPECT_EQ(line.find('"'), std::string::npos);
            EXPECT_FALSE(hasControlCharacter(line));
            EXPECT_NE(line.front(), ' ');
            EXPECT_NE(line.back(), ' ');
            EXPECT_FALSE(std::regex_search(line, platformWord));
            if (bank == "app") {
                // Together the three counts allow one {app} and no other brace, so a second
                // placeholder or a stray brace fails.
                EXPECT_EQ(occurrences(line, "{app}"), 1u);
                EXPECT_EQ(occurrences(line, "{"), 1u);
                EXPECT_EQ(occurrences(line, "}"), 1u);
            } else {
                EXPECT_EQ(line.find_first_of("{}"), std::string::npos);
            }
        }
    }
}

TEST(RoastLibrary, PlatformWordTestMatchesWholeWordsOnly) {
    // The boundary after Mac fails in Mach and Machine, where a letter follows.
    const std::regex platformWord(R"(\bMac\b|macOS)");
    EXPECT_TRUE(std::regex_search(std::string("Your Mac is hot."), platformWord));
    EXPECT_TRUE(std::regex_search(std::string("macOS says so."), platformWord));
    EXPECT_FALSE(std::regex_search(std::string("Your fans are chasing Mach 1."), platformWord));
    EXPECT_FALSE(std::regex_search(std::string("Machine at rest."), platformWord));
}

TEST(RoastLibrary, QuotedLinesStandInTheirBanks) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> quoted = {
        {"calm",
         {"No CPU drama. Suspicious.", "Peace has entered the workspace.", "Your machine has found its indoor voice."}},
        {"busy",
         {"Everyone brought a plus-one. Your CPU noticed.", "A group project. Your CPU does the work.",
          "Your CPU is funding the vision."}},
        {"app",
         {"{app} is really committed to this bit.", "{app} has expensive taste in CPU.",
          "{app} is a very demanding houseguest."}},
        {"thermal",
         {"Your machine would like a word. And a cold drink.", "The thermal plot thickens.",
          "Thermal pressure has joined the meeting."}},
        {"takeoff",
         {"Your machine has requested clearance for takeoff.", "Cabin crew, prepare for localhost.",
          "Please fasten your USB cables."}},
        {"vacuum",
         {"A very expensive way to move air.", "Your fans are putting in a shift.",
          "Air support has increased its budget."}},
        {"forgotten",
         {"The agent clocked out. The server didn’t.", "Someone forgot to close up shop.",
          "Localhost is still holding the table."}},
        {"duplicate",
         {"One project. Several servers. Zero chill.", "Your localhost has a cloning problem.",
          "Your servers are having a family reunion."}},
        {"unknown",
         {"The plot is still buffering.", "Gathering evidence. Stay suspicious.", "The jury needs more data."}},
    };
    for (const auto &[bank, lines] : quoted) {
        const auto &bankLines = RoastLibrary::banks().at(bank);
        // Membership is checked, not position, so a bank can be reordered without touching this
        // list.
        for (const std::string &line : lines)
            EXPECT_NE(std::find(bankLines.begin(), bankLines.end(), line), bankLines.end()) << bank << ": " << line;
    }
}

TEST(RoastLibrary, TopicsShareTheirBanks) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"quiet", "calm"},
        {"fanless", "calm"},
        {"workload", "busy"},
        {"development", "busy"},
        {"app", "app"},
        {"figma", "app"},
        {"system", "app"},
        {"warm", "thermal"},
        {"thermal", "thermal"},
        {"takeoff", "takeoff"},
        {"vacuum", "vacuum"},
        {"forgotten", "forgotten"},
        {"duplicate", "duplicate"},
        {"unknown", "unknown"},
        {"cpu", "calm"},
        {"", "calm"},
    };
    for (const auto &[topic, bank] : cases) {
        EXPECT_EQ(RoastLibrary::bank(topic), bank) << topic;
        // at() would throw for a topic that is no key. The table has 16 different topics and the
        // library 14, so at least two rows are checked through bank() alone.
        if (RoastLibrary::topics().count(topic)) {
            EXPECT_EQ(RoastLibrary::topics().at(topic), RoastLibrary::banks().at(bank)) << topic;
        }
    }
    EXPECT_EQ(RoastLibrary::topics().size(), 14u);
}

TEST(RoastLibrary, EntriesDropEmptyPiecesAndKeepTheRest) {
    using Lines = RoastLibrary::Lines;
    EXPECT_EQ(RoastLibrary::entries("one\ntwo\n"), (Lines{"one", "two"}));
    // Splitting at the six newlines gives seven pieces, five of them empty; only the other two
    // remain.
    EXPECT_EQ(RoastLibrary::entries("\none\n\n\ntwo\n\n"), (Lines{"one", "two"}));
    EXPECT_EQ(RoastLibrary::entries(" padded \n"), (Lines{" padded "}));
    EXPECT_EQ(RoastLibrary::entries(""), Lines{});
    EXPECT_EQ(RoastLibrary::entries("\n\n"), Lines{});
    // An unknown bank name gives empty text instead of an exception.
    EXPECT_TRUE(RoastLibrary::text("nope").empty());
}

} // namespace
} // namespace caldrix
