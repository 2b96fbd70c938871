#pragma once

#include "app/shell/ModeDispatch.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace caldrix {

// The program's entry: runs the first command-line mode whose flag matches,
// else the application. Every mode but the application has a handler.
class EntryPoint {
public:
    using Handler = std::function<int(const Dispatch &)>;

    // The handlers of the modes.
    EntryPoint();

    // Returns the process's exit status.
    int main(const std::vector<std::string> &arguments) const;

private:
    std::map<Mode, Handler> m_handlers;
};

} // namespace caldrix
