#pragma once

#include "FixtureTree.h"
#include "ProcessStatus.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/types.h>
#include <vector>

// The program started as a desktop session would start it: signals unblocked
// and at their default actions whatever this process did with them, its
// folders in a fixture tree (config, data, cache, runtime, home), no session
// bus to reach, standard output and error together in the tree's "output".
// Killed and reaped with the object when still running.
class ProgramRun {
public:
    // extra: environment entries that replace the program's own. arguments
    // follow the program name; output names the tree's file for its output.
    ProgramRun(const FixtureTree &tree, const std::string &program, const std::vector<std::string> &extra = {},
               const std::vector<std::string> &arguments = {}, const std::string &output = "output");
    ~ProgramRun();
    ProgramRun(const ProgramRun &) = delete;
    ProgramRun &operator=(const ProgramRun &) = delete;

    pid_t pid() const { return m_pid; }
    const std::string &failure() const { return m_failure; }

    // Up: the application object has started Qt's threads. The program
    // blocks the termination signals before that object exists, so from then
    // on a signal is the program's own to handle. Polling for it sends the
    // signal neither before that point, as a guessed sleep might on a loaded
    // machine, nor needlessly late.
    bool waitUntilUp();
    // Reaps the program when it ends within the time given.
    bool reapedWithin(std::chrono::milliseconds time);
    int status() const { return m_status; }
    // CPU seconds (user and system) the program has spent: read from /proc
    // while it runs, from its reaping after; -1 when unknown.
    double cpuSeconds() const;
    std::string output() const;

private:
    std::string m_outputFile;
    pid_t m_pid = -1;
    int m_status = -1;
    double m_reapedCPU = -1;
    std::string m_failure;
};

// "exit status 0", "killed by Terminated".
std::string describeStatus(int status);

// The CPU time the program may spend from a termination signal to its end:
// its handling is immediate, but the engine first finishes a pass it is in,
// and a pass reads every process of the host: the first and heaviest took
// 70 µs a process here (allowed 100), 390 µs in a sanitized build (allowed
// 600). The rest ended within 41 ms here; a sanitized build spent 0.3 to
// 0.6 s of CPU on it (its leak check), up to 2.1 s beside a parallel suite.
// CPU time, not the wall's: a busy host stretches the wall time of every
// step by its own load.
inline double exitCPUSeconds() {
    double processes = double(caldrix::hostProcessCount());
    return std::getenv("CALDRIX_SANITIZED") != nullptr ? 3 + 0.0006 * processes : 0.5 + 0.0001 * processes;
}
