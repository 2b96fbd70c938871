/*
 * Checks that the flame texts have Czech entries in the catalogue read from the source tree. The
 * helpers build weeks by hand, without an archive, so that headline() and coverage() produce the
 * English strings, which then serve as lookup keys. One test looks the keys up in the raw JSON,
 * the other sends them through TranslationCatalog.
 */
#include "core/flame/FlameArchive.h"
#include "core/flame/FlameBadge.h"
#include "core/flame/FlameWeek.h"
#include "core/text/TranslationCatalog.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace caldrix {
namespace {

// A file that can't be opened gives an empty string, not an error, so callers notice it only when
// they use the text.
std::string catalogueText() {
    std::ifstream stream(std::filesystem::path(CALDRIX_SOURCE_DIR) / "resources" / "cs.json", std::ios::binary);
    std::ostringstream content;
    content << stream.rdbuf();
    return content.str();
}

// Every headline: an empty week's, then six consecutive weeks of each list.
std::vector<std::string> headlines() {
    std::vector<std::string> texts = {FlameWeek().headline()};
    FlameDay ghost, folder, stop, busy, calm;
    // The ghost day also carries a stop, so its headline depends on ghosts being considered before
    // stops.
    ghost.stops = 1;
    ghost.ghosts = 1;
    folder.folders = 1;
    stop.stops = 1;
    busy.seconds = 60;
    busy.peakCPU = 90;
    calm.seconds = 60;
    for (const FlameDay &day : {ghost, folder, stop, busy, calm}) {
        for (int index = 0; index < 6; ++index) {
            FlameWeek week;
            // Consecutive start dates move the headline on by one line per week, so six of them
            // run through a list of six.
            week.start = Date{index * 604800.0};
            week.days = {day};
            texts.push_back(week.headline());
        }
    }
    return texts;
}

// Every English text of the collection that a view shows.
std::vector<std::string> collectionTexts() {
    std::vector<std::string> texts = {FlameRecord::fanLabel, FlameRecord::leftoverLabel, FlameRecord::cleanupLabel};
    for (const FlameBadge &badge : FlameBadge::all())
        texts.insert(texts.end(), {badge.title, badge.rule, badge.quip, badge.tier});
    for (const std::string &headline : headlines())
        texts.push_back(headline);
    return texts;
}

FlameWeek weekObservedOn(int days) {
    FlameWeek week;
    for (int index = 0; index < days; ++index) {
        FlameDay &day = week.days.emplace_back();
        day.date = Date{index * 86400.0};
        day.seconds = 3725;
    }
    return week;
}

TEST(FlameTexts, EveryTextHasACzechEntryAndNoneNamesTheOtherPlatform) {
    std::vector<std::string> lines = headlines();
    // 1 empty headline + 5 lists x 6 weeks = 31; the set drops duplicates, so a repeated line
    // lowers the count.
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), 31u) << "every headline reached";
    std::vector<std::string> texts = collectionTexts();
    // With exceptions off, bad or empty JSON yields a discarded value, which the next assertion
    // catches.
    nlohmann::json catalogue = nlohmann::json::parse(catalogueText(), nullptr, false);
    ASSERT_TRUE(catalogue.is_object());
    const std::regex otherPlatform(R"(\bMac\b|macOS)");
    for (const std::string &english : texts) {
        EXPECT_FALSE(std::regex_search(english, otherPlatform)) << english;
        auto czech = catalogue.find(english);
        if (czech == catalogue.end() || !czech->is_string()) {
            ADD_FAILURE() << "no Czech entry for \"" << english << "\"";
            // Skips the dereference of a missing entry, yet lets the loop report the remaining
            // texts.
            continue;
        }
        EXPECT_FALSE(std::regex_search(czech->get<std::string>(), otherPlatform)) << czech->get<std::string>();
    }
}

TEST(FlameTexts, CoverageReadsInCzechWithItsPluralForms) {
    TranslationCatalog catalogue = TranslationCatalog::fromJson(catalogueText());
    struct Case {
        int days;
        const char *ending;
    };
    // Czech has separate forms for 1, for 2 to 4 and for 5 or more.
    for (const Case &c : {Case{1, " \u00B7 1 den"}, Case{2, " \u00B7 2 dny"}, Case{5, " \u00B7 5 dní"}}) {
        std::string english = weekObservedOn(c.days).coverage();
        std::string czech = catalogue.translate(english);
        EXPECT_TRUE(czech.ends_with(c.ending)) << english << " -> " << czech;
        // The ending alone would pass with the front half still in English.
        EXPECT_EQ(czech.find("observed"), std::string::npos) << czech;
    }
}

} // namespace
} // namespace caldrix
