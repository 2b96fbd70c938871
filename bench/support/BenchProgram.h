#pragma once

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

// A program the whole-command benchmarks measure from outside: started with
// its own environment, its CPU time and resident memory read from /proc
// while it runs, ended with SIGTERM and reaped with the object.
namespace caldrix::bench {

class BenchProgram {
public:
    // environment: entries that replace or add to this process's own;
    // standard output and error go to the file output.
    BenchProgram(const std::string &program, const std::vector<std::string> &arguments,
                 const std::map<std::string, std::string> &environment, const std::string &output);
    ~BenchProgram();
    BenchProgram(const BenchProgram &) = delete;
    BenchProgram &operator=(const BenchProgram &) = delete;

    // Reaps it when it ended.
    bool running();
    // User plus system CPU seconds of all its threads so far.
    double cpuSeconds() const;
    double residentMegabytes() const;
    // Ends it with SIGTERM (SIGKILL after 10 s) and reaps it.
    void stop();

private:
    pid_t m_pid = -1;
};

// Runs a command to its end with its output discarded: the CPU seconds it
// used, its own and those of the children it waited for.
double commandCpuSeconds(std::vector<std::string> command);

} // namespace caldrix::bench
