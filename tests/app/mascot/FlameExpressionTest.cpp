/*
 * Checks how a mood and an optional topic are turned into a face, and that the list of faces,
 * their labels and their raw values agree. The table of cases feeds one parameterised test, whose
 * rows cover the topics that override the mood, near misses of those topics, and the moods on
 * their own. Two plain tests then sweep the combinations for faces that must not appear and take
 * the raw values there and back.
 */
#include "app/components/mascot/FlameExpression.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace caldrix {
namespace {

// One row of the table. The name also becomes the suffix of the generated test's name, so it must
// be unique and hold only letters, digits and underscores.
struct StateCase {
    const char *name;
    MascotMood mood;
    // Absent and empty are different inputs, though both leave the choice to the mood.
    std::optional<std::string_view> topic;
    FlameExpression expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StateCase; without it a failure would print the row's raw bytes.
void PrintTo(const StateCase &c, std::ostream *os) {
    *os << c.name;
}

class FlameExpressionState : public ::testing::TestWithParam<StateCase> {};

// With takeoff, the topic "thermal" gives melting, while "Thermal" matches nothing and falls back
// to the mood's panic.
TEST_P(FlameExpressionState, PicksTheFaceOfMoodAndTopic) {
    const StateCase &c = GetParam();
    // Comparing raw values makes a failure print the two names.
    EXPECT_EQ(FlameExpression::state(c.mood, c.topic).rawValue(), c.expected.rawValue());
}

// The topics that win, compared exactly; then every mood with no topic and
// with a topic of its own.
INSTANTIATE_TEST_SUITE_P(
    FlameExpression, FlameExpressionState,
    ::testing::Values(StateCase{"thermalBeatsTakeoff", MascotMood::takeoff, "thermal", FlameExpression::melting},
                      StateCase{"capitalThermalIsNoTopic", MascotMood::takeoff, "Thermal", FlameExpression::panic},
                      StateCase{"warmIsNoTopic", MascotMood::takeoff, "warm", FlameExpression::panic},
                      StateCase{"forgottenWhileCalm", MascotMood::calm, "forgotten", FlameExpression::sleepy},
                      StateCase{"forgottenWhileTakeoff", MascotMood::takeoff, "forgotten", FlameExpression::sleepy},
                      StateCase{"duplicateWhileRelieved", MascotMood::relieved, "duplicate",
                                FlameExpression::suspicious},
                      StateCase{"duplicateWhileUnknown", MascotMood::unknown, "duplicate", FlameExpression::suspicious},
                      StateCase{"vacuumWhileBusy", MascotMood::busy, "vacuum", FlameExpression::frazzled},
                      StateCase{"vacuumWhileWarm", MascotMood::warm, "vacuum", FlameExpression::frazzled},
                      StateCase{"emptyTopicIsTheMood", MascotMood::warm, "", FlameExpression::sweating},
                      StateCase{"calm", MascotMood::calm, std::nullopt, FlameExpression::smug},
                      StateCase{"busy", MascotMood::busy, std::nullopt, FlameExpression::focused},
                      StateCase{"warm", MascotMood::warm, std::nullopt, FlameExpression::sweating},
                      StateCase{"takeoff", MascotMood::takeoff, std::nullopt, FlameExpression::panic},
                      StateCase{"unknown", MascotMood::unknown, std::nullopt, FlameExpression::confused},
                      StateCase{"relieved", MascotMood::relieved, std::nullopt, FlameExpression::delighted},
                      StateCase{"relievedWithAnotherTopic", MascotMood::relieved, "cpu", FlameExpression::delighted}),
    [](const ::testing::TestParamInfo<StateCase> &info) { return std::string(info.param.name); });

TEST(FlameExpression, WinkAndLoveNeverComeFromARoast) {
    const std::vector<MascotMood> moods = {MascotMood::calm,    MascotMood::busy,    MascotMood::warm,
                                           MascotMood::takeoff, MascotMood::unknown, MascotMood::relieved};
    // The raw values "wink" and "love" are offered as topics too, to show that a topic is not
    // taken as the name of a face. With six moods and eight topics the loop tries 48 pairs.
    const std::vector<std::optional<std::string_view>> topics = {std::nullopt, "forgotten", "duplicate", "thermal",
                                                                 "vacuum",     "wink",      "love",      "cpu"};
    for (MascotMood mood : moods)
        for (const auto &topic : topics) {
            FlameExpression face = FlameExpression::state(mood, topic);
            EXPECT_NE(face, FlameExpression::wink);
            EXPECT_NE(face, FlameExpression::love);
        }
}

TEST(FlameExpression, CasesLabelsAndRawValues) {
    struct Row {
        FlameExpression face;
        const char *raw;
        const char *label;
    };
    // The order matters: the loop compares row by row with allCases(), so a new face needs its row
    // at the same position.
    const std::vector<Row> rows = {
        {FlameExpression::smug, "smug", "Suspiciously calm"},
        {FlameExpression::focused, "focused", "Working hard"},
        {FlameExpression::sleepy, "sleepy", "Still here?"},
        {FlameExpression::suspicious, "suspicious", "Seriously?"},
        {FlameExpression::sweating, "sweating", "Getting warm"},
        {FlameExpression::melting, "melting", "Too hot for this"},
        {FlameExpression::frazzled, "frazzled", "Fan club"},
        {FlameExpression::panic, "panic", "Ready for takeoff"},
        {FlameExpression::confused, "confused", "Investigating"},
        {FlameExpression::delighted, "delighted", "A little victory"},
        {FlameExpression::wink, "wink", "Caught you looking"},
        {FlameExpression::love, "love", "Right back at you"},
    };
    // Asserted rather than expected, because the loop indexes allCases() by row and would run past
    // its end if it were shorter.
    ASSERT_EQ(FlameExpression::allCases().size(), rows.size());
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const Row &row = rows[index];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(FlameExpression::allCases()[index], row.face) << "in declaration order";
        EXPECT_EQ(row.face.rawValue(), row.raw);
        EXPECT_EQ(row.face.label(), row.label);
        std::optional<FlameExpression> parsed = FlameExpression::fromRawValue(row.raw);
        // Stops here on an unknown raw value, since the next line dereferences the result.
        ASSERT_TRUE(parsed);
        EXPECT_EQ(*parsed, row.face);
    }
    // Parsing is exact: a capital, an empty text, a trailing space and an unknown word are each
    // turned down.
    for (const char *raw : {"Smug", "", "smug ", "happy"})
        EXPECT_FALSE(FlameExpression::fromRawValue(raw)) << '"' << raw << '"';
}

} // namespace
} // namespace caldrix
