/*
 * Starts a Python static web server as a child process and later ends it, keeping the pid and a
 * reaped flag so that repeated stops do nothing.
 */
#include "app/diagnostics/FixtureServer.h"

#include "core/base/Spawn.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace caldrix::Diagnostics {

namespace {

// The child's pid once it has ended, 0 while it runs, -1 on error.
pid_t reap(pid_t pid, int options) {
    pid_t result;
    do
        result = waitpid(pid, nullptr, options);
    while (result < 0 && errno == EINTR);
    return result;
}

} // namespace

FixtureServer::FixtureServer(const std::string &interpreter, const std::string &workingFolder,
                             const std::string &served) {
    SpawnOptions options;
    options.arguments = {interpreter, "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", served};
    options.environment = processEnvironment();
    options.workingFolder = workingFolder;
    options.input = options.output = options.error = SpawnStream::nullDevice();
    Spawned spawned = spawn(options);
    m_pid = spawned.pid;
    m_error = spawned.error;
}

void FixtureServer::stop() {
    // A pid of -1 would make kill signal every process it may reach, so a failed start must return
    // here.
    if (m_pid <= 0 || m_reaped)
        return;
    // WNOHANG gives 0 only while the child runs; one that has ended is reaped by this very call
    // and gets no signal.
    if (reap(m_pid, WNOHANG) == 0) {
        kill(m_pid, SIGTERM);
        reap(m_pid, 0);
    }
    m_reaped = true;
}

} // namespace caldrix::Diagnostics
