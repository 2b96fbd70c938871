#pragma once

#include "ChildProcess.h"
#include "FixtureTree.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/wait.h>
#include <vector>

// A render mode run as a program: in work as its working folder, with
// settings, data and runtime folders of its own and no display.
struct RenderModeOutcome {
    int status;
    std::string output;
    std::string errors;
};

inline std::string fileText(const std::filesystem::path &file) {
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

// arguments follow the program; its standard error goes to a file outside
// work, so work shows everything the run wrote. home: where the run's
// settings, data, runtime and temporary folders go ("config", "data",
// "runtime", "tmp"), left for the caller to look into; a folder of the
// call's own when empty. environment: entries ("NAME=value") added last.
inline RenderModeOutcome runRenderMode(const FixtureTree &work, const std::string &program,
                                       const std::vector<std::string> &arguments,
                                       const std::filesystem::path &home = {},
                                       const std::vector<std::string> &environment = {}) {
    namespace fs = std::filesystem;
    FixtureTree elsewhere;
    fs::path folders = home.empty() ? elsewhere.root() : home;
    for (const char *name : {"runtime", "tmp"})
        fs::create_directories(folders / name);
    fs::permissions(folders / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    std::string errors = elsewhere.path("stderr").string();
    std::vector<std::string> command = {
        "sh",   "-c",   "cd \"$0\" || exit 99; errors=$1; shift; exec \"$@\" 2>\"$errors\"", work.root().string(),
        errors, program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<std::string> variables = {"XDG_CONFIG_HOME=" + (folders / "config").string(),
                                          "XDG_DATA_HOME=" + (folders / "data").string(),
                                          "XDG_RUNTIME_DIR=" + (folders / "runtime").string(),
                                          "TMPDIR=" + (folders / "tmp").string(),
                                          "DISPLAY=",
                                          "WAYLAND_DISPLAY="};
    variables.insert(variables.end(), environment.begin(), environment.end());
    CommandResult result = runCommand(command, variables);
    return {WIFEXITED(result.status) ? WEXITSTATUS(result.status) : -1, result.output, fileText(errors)};
}
