/*
 * Chooses the run mode by walking a fixed table of flags and searching the whole command line for
 * each. The first row whose flag is present, with its argument if it needs one, wins; if none
 * does, the default Dispatch stands for the application.
 */
#include "app/shell/ModeDispatch.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace caldrix {

namespace {

enum class Argument { none, needed, optional };

struct Row {
    Mode mode;
    std::string_view flag;
    Argument argument;
};

// The row order is the priority, not the order on the command line: "--diagnose --render-cloud
// out" runs renderCloud.
constexpr std::array<Row, 15> table = {{
    {Mode::renderCloud, "--render-cloud", Argument::needed},
    {Mode::renderLocalization, "--render-localization", Argument::needed},
    {Mode::renderStorage, "--render-storage", Argument::needed},
    {Mode::batteryDiagnose, "--battery-diagnose", Argument::none},
    {Mode::renderBattery, "--render-battery", Argument::needed},
    {Mode::renderCollection, "--render-collection", Argument::needed},
    {Mode::checkUpdate, "--check-update", Argument::none},
    {Mode::storageDiagnose, "--storage-diagnose", Argument::optional},
    {Mode::diagnose, "--diagnose", Argument::none},
    {Mode::benchmark, "--benchmark", Argument::optional},
    {Mode::integrationTest, "--integration-test", Argument::none},
    {Mode::renderMarketing, "--render-marketing", Argument::needed},
    {Mode::renderPreviews, "--render-previews", Argument::needed},
    {Mode::renderReports, "--render-reports", Argument::needed},
    {Mode::renderIcon, "--render-icon", Argument::needed},
}};

} // namespace

std::string_view flag(Mode mode) {
    for (const Row &row : table)
        if (row.mode == mode)
            return row.flag;
    return {};
}

double benchmarkSeconds(const std::optional<std::string> &text) {
    constexpr double fallback = 30;
    if (!text || text->empty())
        return fallback;
    double value = 0;
    const char *end = text->data() + text->size();
    // from_chars skips no leading space and stops at the first character it cannot use. "2.5"
    // gives 2.5; "10s" stops early and gives 30; "inf" parses but fails isfinite, so it gives 30
    // as well.
    auto [stop, error] = std::from_chars(text->data(), end, value, std::chars_format::general);
    if (error != std::errc() || stop != end || !std::isfinite(value))
        return fallback;
    return value;
}

Dispatch dispatch(const std::vector<std::string> &arguments) {
    for (const Row &row : table) {
        auto first = std::find(arguments.begin(), arguments.end(), row.flag);
        if (first == arguments.end())
            continue;
        std::optional<std::string> argument;
        // The next word is taken whatever it looks like: "--render-cloud --diagnose" renders into
        // a folder named "--diagnose".
        if (row.argument != Argument::none && first + 1 != arguments.end())
            argument = *(first + 1);
        if (row.argument == Argument::needed && !argument)
            continue; // passed over: testing goes on
        // An optional argument that is missing still matches, with argument left empty.
        Dispatch result{row.mode, argument, 30, arguments};
        if (row.mode == Mode::benchmark)
            result.seconds = benchmarkSeconds(argument);
        return result;
    }
    return {};
}

} // namespace caldrix
