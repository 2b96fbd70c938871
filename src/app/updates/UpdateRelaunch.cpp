/*
 * Holds one command line for the process and spawns it on demand. request replaces any earlier
 * one, and runRequested uses it up.
 */
#include "app/updates/UpdateRelaunch.h"

#include "core/base/Spawn.h"

#include <iostream>
#include <utility>

namespace caldrix::UpdateRelaunch {

namespace {

std::vector<std::string> &pending() {
    static std::vector<std::string> arguments;
    return arguments;
}

} // namespace

void request(std::vector<std::string> arguments) {
    pending() = std::move(arguments);
}

const std::vector<std::string> &requested() {
    return pending();
}

void runRequested() {
    if (pending().empty())
        return;
    SpawnOptions options;
    // Taking the arguments empties the store, so a second call starts nothing, even when this
    // spawn fails.
    options.arguments = std::exchange(pending(), {});
    options.environment = processEnvironment();
    options.input = SpawnStream::nullDevice();
    options.newProcessGroup = true;
    options.detached = true;
    if (Spawned started = spawn(options); started.error != 0)
        std::cerr << "caldrix: could not start the updated program (errno " << started.error << ")\n";
}

} // namespace caldrix::UpdateRelaunch
