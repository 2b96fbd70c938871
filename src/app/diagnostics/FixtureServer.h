#pragma once

#include <string>
#include <sys/types.h>

namespace caldrix::Diagnostics {

// The integration scenario's throwaway web server: the interpreter's built-in
// static server on a port the system picks, bound to the IPv4 loopback
// address, with the fixture as its working folder (so it belongs to the
// fixture project) but offering only served, so none of the fixture's own
// files reach other local users. Its output goes to the null device.
// Stopped and reaped with the object at the latest.
class FixtureServer {
public:
    FixtureServer(const std::string &interpreter, const std::string &workingFolder, const std::string &served);
    ~FixtureServer() { stop(); }
    FixtureServer(const FixtureServer &) = delete;
    FixtureServer &operator=(const FixtureServer &) = delete;

    // -1 when it could not start.
    pid_t pid() const { return m_pid; }
    // errno of a failed start, else 0.
    int error() const { return m_error; }

    // SIGTERM while it still runs, then waits for it, so it is reaped either
    // way; an exit that nobody reaped yet counts as stopped.
    void stop();

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_error = 0;
};

} // namespace caldrix::Diagnostics
