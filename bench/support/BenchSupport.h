#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// What the whole-command benchmarks share: median timings, CPU time of this
// process and of its waited-for children, running a public tool with its
// output discarded, and a crowd of idle child processes.
namespace caldrix::bench {

// Median wall time of work in microseconds, after one warm-up run.
double medianMicroseconds(const std::function<void()> &work, int runs);

// User plus system CPU seconds of this process, from /proc/self/stat.
double ownCpuSeconds();

// User plus system CPU seconds of the children waited for so far.
double childrenCpuSeconds();

// The one-minute load average from /proc/loadavg; 0 without it.
double oneMinuteLoad();

// Runs a command to its end with standard output discarded.
void runQuietly(std::vector<std::string> command);

// Right-aligned in 10 columns with precision fraction digits, without the C locale.
std::string fixed(double value, int precision = 1);

// count children that only wait; they end with the object.
class IdleChildren {
public:
    explicit IdleChildren(int count);
    ~IdleChildren();
    IdleChildren(const IdleChildren &) = delete;
    IdleChildren &operator=(const IdleChildren &) = delete;

private:
    std::vector<pid_t> m_children;
};

} // namespace caldrix::bench
