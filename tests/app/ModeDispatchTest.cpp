/*
 * Checks how a list of command-line arguments becomes a mode, its optional text argument and, for
 * the benchmark, a number of seconds. Each test passes a vector to dispatch and inspects the
 * returned Dispatch. Two parameterized suites cover chosen edge cases, while the table tests go
 * through rows, which repeats the expected flags in order of precedence. That order matters more
 * than the order of the arguments, so a new mode needs a row at the right place.
 */
#include "app/shell/ModeDispatch.h"

#include <cstddef>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace caldrix {

// Readable failures: the flag rather than an enumerator number.
static void PrintTo(Mode mode, std::ostream *os) {
    // The application mode has no flag and yields empty text, so it gets a word of its own;
    // otherwise a failure would print nothing for it.
    std::string_view text = flag(mode);
    *os << (text.empty() ? std::string_view("application") : text);
}

namespace {

using Arguments = std::vector<std::string>;

struct DispatchCase {
    const char *name;
    Arguments arguments;
    Mode mode;
    // nullopt means that no argument was taken, which differs from an empty one:
    // {"--render-reports", ""} must give "".
    std::optional<std::string> argument;
};

void PrintTo(const DispatchCase &c, std::ostream *os) {
    *os << c.name;
}

class ModeDispatchChoice : public testing::TestWithParam<DispatchCase> {};

TEST_P(ModeDispatchChoice, PicksModeAndArgument) {
    const DispatchCase &c = GetParam();
    Dispatch chosen = dispatch(c.arguments);
    EXPECT_EQ(chosen.mode, c.mode);
    EXPECT_EQ(chosen.argument, c.argument);
}

// FirstRowWins shows that the table decides: --render-cloud comes second in the arguments but
// first in the table, and it takes "b", the text after itself. In PassedOverGoesOn, --render-cloud
// is last and lacks its argument, so it is passed over; --render-storage is then chosen and takes
// "--render-cloud" as its value. Flags match only as whole arguments and in exact case.
INSTANTIATE_TEST_SUITE_P(
    ModeDispatchArguments, ModeDispatchChoice,
    testing::Values(
        DispatchCase{"NoArguments", {}, Mode::application, std::nullopt},
        DispatchCase{"NeededArgumentMissing", {"--render-cloud"}, Mode::application, std::nullopt},
        DispatchCase{"NeededArgumentMissingAfterOther", {"x", "--render-cloud"}, Mode::application, std::nullopt},
        DispatchCase{"FirstRowWins", {"--render-storage", "a", "--render-cloud", "b"}, Mode::renderCloud, "b"},
        DispatchCase{
            "ArgumentLookingLikeFlag", {"--render-cloud", "--render-storage"}, Mode::renderCloud, "--render-storage"},
        DispatchCase{"PassedOverGoesOn", {"--render-storage", "--render-cloud"}, Mode::renderStorage, "--render-cloud"},
        DispatchCase{"FirstOccurrenceOnly", {"--render-cloud", "a", "--render-cloud", "b"}, Mode::renderCloud, "a"},
        DispatchCase{"EmptyArgumentKept", {"--render-reports", ""}, Mode::renderReports, ""},
        DispatchCase{"ArgumentUnchanged", {"--render-battery", " my dir/"}, Mode::renderBattery, " my dir/"},
        DispatchCase{
            "StorageBeforeDiagnose", {"--diagnose", "--storage-diagnose"}, Mode::storageDiagnose, std::nullopt},
        DispatchCase{"StorageFolder", {"--storage-diagnose", "dir"}, Mode::storageDiagnose, "dir"},
        DispatchCase{
            "StorageFolderLooksLikeFlag", {"--storage-diagnose", "--diagnose"}, Mode::storageDiagnose, "--diagnose"},
        DispatchCase{
            "BatteryAnywhere", {"--render-icon", "f.png", "--battery-diagnose"}, Mode::batteryDiagnose, std::nullopt},
        DispatchCase{"BatteryAfterStray", {"x", "--battery-diagnose"}, Mode::batteryDiagnose, std::nullopt},
        DispatchCase{"BatteryTakesNoArgument", {"--battery-diagnose", "x"}, Mode::batteryDiagnose, std::nullopt},
        DispatchCase{"CaseSensitive", {"--Diagnose"}, Mode::application, std::nullopt},
        DispatchCase{"WholeArgumentOnly", {"--diagnose=1"}, Mode::application, std::nullopt},
        DispatchCase{"NoPrefixMatch", {"--diagnos"}, Mode::application, std::nullopt},
        DispatchCase{"ShowWindowNotDispatched", {"--show-window"}, Mode::application, std::nullopt},
        DispatchCase{"PreviewLanguageNotDispatched", {"--preview-language", "de"}, Mode::application, std::nullopt},
        DispatchCase{"Diagnose", {"--diagnose"}, Mode::diagnose, std::nullopt},
        DispatchCase{"DiagnoseBeforeBenchmark", {"--benchmark", "--diagnose"}, Mode::diagnose, std::nullopt},
        DispatchCase{
            "LaterRowsAfterEarlier", {"--render-icon", "x", "--render-reports", "y"}, Mode::renderReports, "y"}),
    [](const testing::TestParamInfo<DispatchCase> &info) { return std::string(info.param.name); });

struct SecondsCase {
    const char *name;
    Arguments arguments;
    // Compared exactly, so the values are ones a double holds without rounding, such as 2.5.
    double seconds;
};

void PrintTo(const SecondsCase &c, std::ostream *os) {
    *os << c.name;
}

class ModeDispatchBenchmark : public testing::TestWithParam<SecondsCase> {};

TEST_P(ModeDispatchBenchmark, Seconds) {
    const SecondsCase &c = GetParam();
    Dispatch chosen = dispatch(c.arguments);
    EXPECT_EQ(chosen.mode, Mode::benchmark);
    EXPECT_EQ(chosen.seconds, c.seconds);
}

// The default is 30, used when no value follows or the value is not wholly a finite decimal
// number: "5s", " 5", "0x10" and "1e999" all give 30. Numbers that do parse are kept without a
// lower bound, so 0 and -1 pass through. In FlagAfter, --benchmark wins by its earlier row, and
// the flag behind it is no number.
INSTANTIATE_TEST_SUITE_P(
    ModeDispatchSeconds, ModeDispatchBenchmark,
    testing::Values(
        SecondsCase{"Alone", {"--benchmark"}, 30}, SecondsCase{"Five", {"--benchmark", "5"}, 5},
        SecondsCase{"Fraction", {"--benchmark", "2.5"}, 2.5},
        SecondsCase{"NegativeUnbounded", {"--benchmark", "-1"}, -1}, SecondsCase{"Zero", {"--benchmark", "0"}, 0},
        SecondsCase{"Exponent", {"--benchmark", "1e2"}, 100}, SecondsCase{"Word", {"--benchmark", "abc"}, 30},
        SecondsCase{"LeadingSpace", {"--benchmark", " 5"}, 30}, SecondsCase{"TrailingSpace", {"--benchmark", "5 "}, 30},
        SecondsCase{"TrailingText", {"--benchmark", "5s"}, 30}, SecondsCase{"Empty", {"--benchmark", ""}, 30},
        SecondsCase{"Infinity", {"--benchmark", "inf"}, 30}, SecondsCase{"NotANumber", {"--benchmark", "nan"}, 30},
        SecondsCase{"Hexadecimal", {"--benchmark", "0x10"}, 30}, SecondsCase{"Overflow", {"--benchmark", "1e999"}, 30},
        SecondsCase{"CommaDecimal", {"--benchmark", "2,5"}, 30},
        SecondsCase{"FlagAfter", {"--benchmark", "--integration-test"}, 30},
        SecondsCase{"ValueBeforeFlag", {"7", "--benchmark"}, 30}),
    [](const testing::TestParamInfo<SecondsCase> &info) { return std::string(info.param.name); });

// What a flag does with the argument after it: nothing ignores it, needed passes the flag over
// when there is none, and optional accepts the flag either way.
enum class Takes { nothing, needed, optional };

struct Row {
    Mode mode;
    const char *flag;
    Takes takes;
};

// The flag table in the order the flags are tested.
const std::vector<Row> rows = {
    {Mode::renderCloud, "--render-cloud", Takes::needed},
    {Mode::renderLocalization, "--render-localization", Takes::needed},
    {Mode::renderStorage, "--render-storage", Takes::needed},
    {Mode::batteryDiagnose, "--battery-diagnose", Takes::nothing},
    {Mode::renderBattery, "--render-battery", Takes::needed},
    {Mode::renderCollection, "--render-collection", Takes::needed},
    {Mode::checkUpdate, "--check-update", Takes::nothing},
    {Mode::storageDiagnose, "--storage-diagnose", Takes::optional},
    {Mode::diagnose, "--diagnose", Takes::nothing},
    {Mode::benchmark, "--benchmark", Takes::optional},
    {Mode::integrationTest, "--integration-test", Takes::nothing},
    {Mode::renderMarketing, "--render-marketing", Takes::needed},
    {Mode::renderPreviews, "--render-previews", Takes::needed},
    {Mode::renderReports, "--render-reports", Takes::needed},
    {Mode::renderIcon, "--render-icon", Takes::needed},
};

TEST(ModeDispatchTable, FlagsMapToTheirModes) {
    EXPECT_EQ(flag(Mode::application), "");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.flag);
        EXPECT_EQ(flag(row.mode), row.flag);

        Dispatch alone = dispatch({row.flag});
        // With nothing behind it, a flag that needs an argument is passed over, and since no other
        // flag is present the application mode remains.
        EXPECT_EQ(alone.mode, row.takes == Takes::needed ? Mode::application : row.mode);
        EXPECT_EQ(alone.argument, std::nullopt);

        Dispatch followed = dispatch({row.flag, "value"});
        EXPECT_EQ(followed.mode, row.mode);
        // For --benchmark too the text is kept as the argument, although "value" is not a number
        // of seconds.
        EXPECT_EQ(followed.argument, row.takes == Takes::nothing ? std::nullopt : std::optional<std::string>("value"));
    }
}

// Goes through each pair of the 15 rows, 105 in all, putting the flag of the later row first. For
// example, --render-icon x --render-cloud y must choose renderCloud.
TEST(ModeDispatchTable, EarlierRowWinsWhateverTheArgumentOrder) {
    for (std::size_t earlier = 0; earlier < rows.size(); ++earlier)
        for (std::size_t later = earlier + 1; later < rows.size(); ++later) {
            SCOPED_TRACE(std::string(rows[later].flag) + " before " + rows[earlier].flag);
            // Both flags get a value, so neither is passed over for lack of one and the row order
            // alone decides.
            Dispatch chosen = dispatch({rows[later].flag, "x", rows[earlier].flag, "y"});
            EXPECT_EQ(chosen.mode, rows[earlier].mode);
        }
}

} // namespace
} // namespace caldrix
