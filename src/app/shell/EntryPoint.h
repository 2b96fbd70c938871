#pragma once

#include "ModeDispatch.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace caldrix {

// The program's entry: runs the first command-line mode whose flag matches,
// else the application. Modes that have not been built yet share one handler
// that says so and exits with status 2.
class EntryPoint {
public:
    using Handler = std::function<int(const Dispatch &)>;

    // The handlers of the built modes.
    EntryPoint();

    // Returns the process's exit status.
    int main(const std::vector<std::string> &arguments) const;

private:
    std::map<Mode, Handler> m_handlers;
};

} // namespace caldrix
