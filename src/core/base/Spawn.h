#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace caldrix {

// Where one of a child's standard streams goes.
struct SpawnStream {
    enum class Kind { inherit, null, descriptor };
    Kind kind = Kind::inherit;
    int descriptor = -1; // for Kind::descriptor; the caller keeps and closes it

    static SpawnStream inherited() { return {}; }
    static SpawnStream nullDevice() { return {Kind::null, -1}; }
    static SpawnStream to(int descriptor) { return {Kind::descriptor, descriptor}; }
};

struct SpawnOptions {
    // arguments[0] is the program: a path, or a name looked up in the PATH of
    // environment (the usual folders when it has none).
    std::vector<std::string> arguments;
    // Exactly the child's environment, "NAME=value" each.
    std::vector<std::string> environment;
    std::optional<std::string> workingFolder;
    SpawnStream input, output, error;
    // The child leads a process group of its own.
    bool newProcessGroup = false;
    // The child is reparented away at once: the caller never waits for it.
    bool detached = false;
};

struct Spawned {
    pid_t pid = -1; // the child, which the caller reaps unless detached
    int error = 0;  // errno of a failed start (ENOENT for a missing program), else 0
};

// This process's environment as "NAME=value" entries, for a child that
// inherits it.
std::vector<std::string> processEnvironment();

// Starts a child with the limits the program was started with, default
// signal dispositions, an empty signal mask and no descriptor but its three
// standard streams. The only way the program starts other programs.
Spawned spawn(const SpawnOptions &options);

} // namespace caldrix
