#pragma once

#include <string>
#include <vector>

// The start of the updated program once this one has ended: the engine asks
// for it before it ends the event loop, and the shell starts it after the
// store shut down and the single-instance lock was released, so the new copy
// never meets this one.
namespace caldrix::UpdateRelaunch {

// arguments: the program first, then this run's arguments.
void request(std::vector<std::string> arguments);
// What was asked for, empty when nothing.
const std::vector<std::string> &requested();
// Starts the requested program detached with this process's environment and
// original limits; does nothing when none was asked for.
void runRequested();

} // namespace caldrix::UpdateRelaunch
