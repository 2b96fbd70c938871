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
    std::string output() const;

private:
    std::string m_outputFile;
    pid_t m_pid = -1;
    int m_status = -1;
    std::string m_failure;
};

// "exit status 0", "killed by Terminated".
std::string describeStatus(int status);

// How soon after a termination signal the program must have ended: its
// handling is immediate, but the engine first finishes a pass it is in, and a
// pass reads every process of the host: the first and heaviest took 70 µs a
// process here (allowed 100), 390 µs in a sanitized build (allowed 600),
// which also runs the rest several times slower. A host with more runnable
// threads than cores (its load average) gives the program a smaller share of
// one, which stretches all of it by that ratio: give the crowding seen when
// the signal went, and the larger of it and the crowding now counts.
inline std::chrono::milliseconds promptExit(double crowdingAtSignal = 1) {
    double processes = double(caldrix::hostProcessCount());
    double time = std::getenv("CALDRIX_SANITIZED") != nullptr ? 3000 + 0.6 * processes : 1000 + 0.1 * processes;
    return std::chrono::milliseconds(static_cast<long>(time * std::max(crowdingAtSignal, caldrix::hostCrowding())));
}
