#include "platform/ThreadPriority.h"

#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace caldrix {
namespace {

// linux/ioprio.h: the class sits above 13 bits of level; "who" 1 with id 0
// names the calling thread.
constexpr int ioprioClassShift = 13;
constexpr int ioprioClassBestEffort = 2;
constexpr int ioprioWhoProcess = 1;

constexpr int utilityNice = 10;
constexpr int utilityIoLevel = 7;

int threadId() {
    return static_cast<int>(::syscall(SYS_gettid));
}

} // namespace

bool lowerToUtilityPriority() {
    // On Linux the nice value of PRIO_PROCESS with a thread id is that
    // thread's alone.
    bool nice = ::setpriority(PRIO_PROCESS, static_cast<id_t>(threadId()), utilityNice) == 0;
    bool io = ::syscall(SYS_ioprio_set, ioprioWhoProcess, 0,
                        (ioprioClassBestEffort << ioprioClassShift) | utilityIoLevel) == 0;
    return nice && io;
}

int threadNice() {
    errno = 0;
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(threadId()));
}

int threadIoPriority() {
    return static_cast<int>(::syscall(SYS_ioprio_get, ioprioWhoProcess, 0));
}

} // namespace caldrix
