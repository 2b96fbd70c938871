/*
 * Checks that the small values behind a roast keep their exact text forms. Moods are taken through
 * rawValue, parseMascotMood and the JSON functions, flame states through rawValue and
 * fromRawValue, and both must come back unchanged. Text that differs only in case is rejected, so
 * renaming a raw value breaks data already written with it.
 */
#include "core/flame/DockFlameState.h"
#include "core/roast/Roast.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace caldrix {
namespace {

TEST(RoastRecords, ARoastStartsActingOutItsOwnTopic) {
    // No separate character topic is passed; the field must start out equal to the topic given
    // last.
    Roast roast("cpu:800000000:line", "Headline", "Explanation", {"one"}, MascotMood::busy, "cpu");
    EXPECT_EQ(roast.characterTopic, "cpu");
}

TEST(RoastRecords, RawValuesRoundTripAndNothingElseParses) {
    for (MascotMood mood : {MascotMood::calm, MascotMood::busy, MascotMood::warm, MascotMood::takeoff,
                            MascotMood::unknown, MascotMood::relieved}) {
        EXPECT_EQ(parseMascotMood(rawValue(mood)), mood) << rawValue(mood);
        nlohmann::json document{{"mood", toJson(mood)}};
        // Dumping and parsing again sends the mood through real JSON text, not just through the
        // in-memory value.
        nlohmann::json read = nlohmann::json::parse(document.dump());
        EXPECT_EQ(mascotMoodFromJson(JsonReader(read)["mood"]), mood);
    }
    EXPECT_EQ(parseMascotMood("relieved"), MascotMood::relieved);
    EXPECT_FALSE(parseMascotMood("Relieved"));
    EXPECT_FALSE(parseMascotMood(""));
    nlohmann::json takeoff = nlohmann::json::parse(R"({"mood":"takeoff"})");
    EXPECT_EQ(mascotMoodFromJson(JsonReader(takeoff)["mood"]), MascotMood::takeoff);

    std::vector<std::string> raws;
    for (DockFlameState state : DockFlameState::allCases()) {
        raws.emplace_back(state.rawValue());
        // Must hold before the next line dereferences the optional.
        ASSERT_TRUE(DockFlameState::fromRawValue(state.rawValue()));
        EXPECT_EQ(*DockFlameState::fromRawValue(state.rawValue()), state);
    }
    EXPECT_EQ(raws,
              (std::vector<std::string>{"calm", "focused", "sweating", "melting", "frazzled", "panic", "unknown"}));
    EXPECT_FALSE(DockFlameState::fromRawValue("Calm"));
    EXPECT_FALSE(DockFlameState::fromRawValue(""));
}

TEST(RoastRecords, AMoodThatIsNoRawTextFailsWithItsPath) {
    for (const char *text : {R"({"mood":3})", R"({"mood":null})", R"({"mood":"Busy"})"}) {
        SCOPED_TRACE(text);
        nlohmann::json document = nlohmann::json::parse(text);
        // A plain throw check would not do, because the error's path is examined too.
        try {
            mascotMoodFromJson(JsonReader(document)["mood"]);
            ADD_FAILURE() << "read";
        } catch (const JsonError &error) {
            EXPECT_EQ(error.path(), "mood");
        }
    }
}

} // namespace
} // namespace caldrix
