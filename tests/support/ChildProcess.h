#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// What a child gets on its standard input and where its errors go.
struct ChildStreams {
    // Written to the child's standard input, which then closes; the test's own
    // input when absent.
    std::optional<std::string> input;
    // The child's standard error joins its output.
    bool mergeErrors = false;
};

// A child process a test starts, talks to through its standard output, and
// always reaps: the destructor kills it, with what it started, if it still
// runs. It leads a process group of its own.
class ChildProcess {
public:
    // arguments[0] is the program; environment entries ("NAME=value") are added
    // to the test's own environment.
    explicit ChildProcess(const std::vector<std::string> &arguments, const std::vector<std::string> &environment = {},
                          const ChildStreams &streams = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    pid_t pid() const { return m_pid; }

    // The next line of the child's output; throws when none comes in time.
    // The times are deadline guards, long enough for a sanitized build on a
    // host whose every core is busy.
    std::string readLine(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Everything the child writes until it closes its output.
    std::string readAll(std::chrono::milliseconds timeout = std::chrono::seconds(300));
    // Reaps the child and returns its wait status.
    int wait();
    // Whether the child has ended (and is reaped), without waiting.
    bool exited();
    bool reaped() const { return m_pid <= 0; }

private:
    bool fill(std::chrono::steady_clock::time_point deadline);

    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_buffer;
};

struct CommandResult {
    int status; // wait status
    std::string output;
};

// Runs a command to its end and returns its output and status.
CommandResult runCommand(const std::vector<std::string> &arguments, const std::vector<std::string> &environment = {});
