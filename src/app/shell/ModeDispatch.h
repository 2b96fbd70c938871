#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace caldrix {

// The command-line modes, in the order their flags are tested.
enum class Mode {
    renderCloud,
    renderLocalization,
    renderStorage,
    batteryDiagnose,
    renderBattery,
    renderCollection,
    checkUpdate,
    storageDiagnose,
    diagnose,
    benchmark,
    integrationTest,
    renderMarketing,
    renderPreviews,
    renderReports,
    renderIcon,
    application, // no flag matched
};

// The flag of a mode ("--render-cloud"); empty for the application.
std::string_view flag(Mode mode);

// The mode to run and the argument taken for it.
struct Dispatch {
    Mode mode = Mode::application;
    std::optional<std::string> argument; // a folder or file path, taken unchanged
    double seconds = 30;                 // --benchmark only
    std::vector<std::string> arguments;  // the command line it was chosen from
};

// Flags match whole arguments, case-sensitively, in table order. A flag that
// needs an argument matches only when one follows its first occurrence.
// arguments excludes the program name.
Dispatch dispatch(const std::vector<std::string> &arguments);

// --benchmark's seconds: a finite decimal number with nothing around it
// (no locale), else 30.
double benchmarkSeconds(const std::optional<std::string> &text);

} // namespace caldrix
