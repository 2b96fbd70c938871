#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

// A child process a test starts, talks to through its standard output, and
// always reaps: the destructor kills it if it still runs.
class ChildProcess {
public:
    // arguments[0] is the program; environment entries ("NAME=value") are added
    // to the test's own environment.
    explicit ChildProcess(const std::vector<std::string> &arguments, const std::vector<std::string> &environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    pid_t pid() const { return m_pid; }

    // The next line of the child's output; throws when none comes in time.
    std::string readLine(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Everything the child writes until it closes its output.
    std::string readAll(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Reaps the child and returns its wait status.
    int wait();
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
