#pragma once

#include <string>
#include <vector>

namespace caldrix {

// The program's entry: runs the first command-line mode whose flag matches,
// else the application. Every mode but the application has a row in the
// entry's table of modes.
class EntryPoint {
public:
    // Returns the process's exit status.
    int main(const std::vector<std::string> &arguments) const;
};

} // namespace caldrix
