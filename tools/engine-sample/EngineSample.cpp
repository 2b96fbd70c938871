// Calls MonitorEngine::sample once a second, like the store's loop, and
// prints one JSON line per pass.
//   engine-sample --seconds N [--visible] [--data DIR]
// Without --data the engine keeps its files in a temporary folder removed at
// exit, never in the user's data folder.

#include "core/base/SystemText.h"
#include "engine/MonitorEngine.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <time.h>

namespace {

using namespace caldrix;

int usage() {
    std::cerr << "usage: engine-sample --seconds N [--visible] [--data DIR]\n";
    return 2;
}

// Accepts only a whole decimal number above zero: "5" passes, while "5s", "0", "-3" and a value
// beyond int give nullopt.
std::optional<int> positive(const char *text) {
    int value = 0;
    const char *end = text + std::strlen(text);
    auto [stop, error] = std::from_chars(text, end, value);
    if (error != std::errc() || stop != end || value <= 0)
        return std::nullopt;
    return value;
}

// Reads state.lastReport, so main calls it inside engine.blocking, after the pass it describes.
// The time t counts from started, read once before the first pass.
nlohmann::json line(const EngineState &state, const MonitorSnapshot &snapshot, double started, double micros) {
    const PassReport &report = state.lastReport;
    return {{"t", report.start - started},
            {"kind", rawValue(report.kind)},
            {"fansRead", report.fansRead},
            {"batteryRead", report.batteryRead},
            {"merged", report.merged},
            {"micros", micros},
            {"processes", snapshot.processes.size()},
            {"systemCPU", snapshot.systemCPU ? nlohmann::json(*snapshot.systemCPU) : nlohmann::json(nullptr)},
            {"fans", rawValue(snapshot.fans.availability)},
            {"battery", rawValue(snapshot.battery.reading.availability)}};
}

} // namespace

int main(int argc, char **argv) {
    std::optional<int> seconds;
    bool visible = false;
    std::optional<std::string> data;
    for (int index = 1; index < argc; ++index) {
        std::string option = argv[index];
        // A trailing --seconds with no value fails this test, matches no other branch and ends in
        // usage.
        if (option == "--seconds" && index + 1 < argc)
            seconds = positive(argv[++index]);
        else if (option == "--visible")
            visible = true;
        else if (option == "--data" && index + 1 < argc && argv[index + 1][0] != '\0')
            data = argv[++index];
        else
            return usage();
        // Checked at once, since a later valid value would hide the bad one: "--seconds x
        // --seconds 5" is refused.
        if (option == "--seconds" && !seconds)
            return usage();
    }
    if (!seconds)
        return usage();

    std::optional<std::filesystem::path> temporary;
    if (!data) {
        std::string pattern = (std::filesystem::temp_directory_path() / "engine-sample-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, and pattern
        // holds the real folder name afterwards.
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("engine-sample: temporary folder");
            return 1;
        }
        temporary = pattern;
        data = pattern;
    }
    {
        // The enclosing block destroys the engine before the temporary folder is removed below, so
        // its files are not deleted while it still exists.
        MonitorEngine engine(*data);
        double started = bootClockSeconds();
        for (int pass = 0; pass < *seconds; ++pass) {
            auto before = std::chrono::steady_clock::now();
            SharedSnapshot snapshot =
                engine.blocking([&](EngineState &state) { return state.sample({}, Thermal::nominal, visible); });
            // The time covers the whole blocking call, including any wait before the lambda runs,
            // but not the building of the JSON line, which has its own call.
            double micros =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - before).count();
            nlohmann::json output =
                engine.blocking([&](EngineState &state) { return line(state, snapshot, started, micros); });
            // std::endl flushes, so a reader on a pipe gets each line as its pass ends.
            std::cout << jsonText(output) << std::endl;
            // There is no sleep after the last pass: N = 3 gives three passes and two sleeps. The
            // sleep is relative, so passes start one second plus their own work apart.
            // CLOCK_BOOTTIME also counts time spent suspended.
            if (pass + 1 < *seconds) {
                timespec second{1, 0};
                clock_nanosleep(CLOCK_BOOTTIME, 0, &second, nullptr);
            }
        }
    }
    // Set only for the folder made here, so one given with --data is kept. The error_code overload
    // keeps a failed removal from throwing or changing the exit status.
    if (temporary) {
        std::error_code ignored;
        std::filesystem::remove_all(*temporary, ignored);
    }
    return 0;
}
