/*
 * The identity-checked signal. The process is pinned with a pidfd before its
 * start time and user are compared, and the signal goes through that pidfd,
 * so a pid reused between the check and the send is never signalled.
 */
#include "probe/cx_probe.h"
#include "probe/linux/probe_internal.h"

#include <errno.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

static int pidfd_open_process(int32_t pid) {
    return (int)syscall(SYS_pidfd_open, (pid_t)pid, 0u);
}

static int pidfd_signal(int pidfd, int signal) {
    return (int)syscall(SYS_pidfd_send_signal, pidfd, signal, NULL, 0u);
}

/* Start time and uid must still be the expected ones; errno-style result. */
static int check_identity(int32_t pid, uint64_t start_us, uint32_t uid) {
    uint64_t live_start;
    uint32_t live_uid;
    if (probe_identity(pid, &live_start, &live_uid) != 0)
        return errno == ESRCH ? ESRCH : EACCES;
    if (live_start != start_us || live_uid != uid)
        return ESTALE;
    /* A zombie has exited already; only its parent's wait is missing. */
    if (cx_exited(pid) == 1)
        return ESRCH;
    return 0;
}

int cx_signal_checked(int32_t pid, uint64_t start_us, uint32_t uid, int32_t signal) {
    if (pid < 2 || pid == (int32_t)getpid() || uid != (uint32_t)getuid())
        return EPERM;
    if (signal != SIGTERM && signal != SIGKILL)
        return EINVAL;
    int pidfd = pidfd_open_process(pid);
    if (pidfd < 0) {
        if (errno == ESRCH)
            return ESRCH;
        if (errno != ENOSYS)
            return EACCES;
        /* Kernels before 5.3: check, then kill, with the reuse window that leaves. */
        int checked = check_identity(pid, start_us, uid);
        if (checked != 0)
            return checked;
        return kill(pid, signal) == 0 ? 0 : errno;
    }
    int result = check_identity(pid, start_us, uid);
    if (result == 0 && pidfd_signal(pidfd, signal) != 0)
        result = errno;
    close(pidfd);
    return result;
}
