#pragma once

#include <string>
#include <vector>

namespace caldrix {

// The command line of this run, after the program's name. Modes that draw
// without a window give Qt only the program's name, so Qt never takes one
// of their arguments ("-reverse" as an output folder) for its own; code that
// asks what the run was started with reads it here.
std::vector<std::string> runArguments();
// Set once, before the application object exists.
void setRunArguments(std::vector<std::string> arguments);
// Whether an argument starts with "--render-".
bool isRenderRun();

} // namespace caldrix
