/*
 * Checks which results cx_signal_checked returns for a process named by pid, start time and uid.
 * The tests start the probe child, wait for its "ready" line, read its identity through
 * cx_identity and hand that identity, intact or altered, to the call. The test process is the
 * child's parent, so it decides whether a killed child is still a zombie or already reaped, and
 * ESRCH is expected in both states.
 */
#include "ChildProcess.h"
#include "probe/cx_probe.h"
#include "ProbeFixture.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Identity {
    uint64_t start = 0;
    uint32_t uid = 0;
};

// EXPECT rather than ASSERT, because a fatal gtest assertion needs a function returning void; a
// failed lookup is recorded and the caller goes on.
Identity identityOf(pid_t pid) {
    Identity identity;
    EXPECT_EQ(cx_identity(pid, &identity.start, &identity.uid), 0);
    return identity;
}

bool alive(pid_t pid) {
    return kill(pid, 0) == 0;
}

TEST(ProbeSignal, RefusesBeforeAnyLookup) {
    ChildProcess child({probeChildPath()});
    ASSERT_EQ(child.readLine(), "ready");
    Identity identity = identityOf(child.pid());
    Identity self = identityOf(getpid());

    struct Case {
        const char *name;
        int32_t pid;
        uint64_t start;
        uint32_t uid;
        int32_t signal;
        int expected;
    };
    // Two rows pin the order of the checks: a foreign uid with SIGINT expects EPERM, so the uid
    // counts before the signal, and pid 1 with start 0 expects EPERM rather than ESTALE.
    const Case cases[] = {
        {"signal 2 of a valid process", child.pid(), identity.start, identity.uid, SIGINT, EINVAL},
        {"signal 0", child.pid(), identity.start, identity.uid, 0, EINVAL},
        {"own pid", getpid(), self.start, self.uid, SIGTERM, EPERM},
        {"pid 1", 1, 0, getuid(), SIGTERM, EPERM},
        {"pid 0", 0, 0, getuid(), SIGTERM, EPERM},
        {"another uid than ours", child.pid(), identity.start, getuid() + 1, SIGKILL, EPERM},
        {"another uid and a bad signal", child.pid(), identity.start, getuid() + 1, SIGINT, EPERM},
        {"wrong start time", child.pid(), identity.start + 1, identity.uid, SIGKILL, ESTALE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cx_signal_checked(c.pid, c.start, c.uid, c.signal), c.expected) << c.name;
    EXPECT_TRUE(alive(child.pid()));
}

TEST(ProbeSignal, ExitedAndReapedChildIsGone) {
    ChildProcess child({probeChildPath()});
    ASSERT_EQ(child.readLine(), "ready");
    Identity identity = identityOf(child.pid());
    // Copied because wait() sets the child's own pid to -1.
    pid_t pid = child.pid();
    kill(pid, SIGKILL);
    child.wait();
    EXPECT_EQ(cx_signal_checked(pid, identity.start, identity.uid, SIGTERM), ESRCH);
}

TEST(ProbeSignal, CorrectIdentityEndsTheChild) {
    // Each signal needs a fresh child, since the one before has ended.
    for (int signal : {SIGTERM, SIGKILL}) {
        ChildProcess child({probeChildPath()});
        ASSERT_EQ(child.readLine(), "ready");
        Identity identity = identityOf(child.pid());
        ASSERT_EQ(cx_signal_checked(child.pid(), identity.start, identity.uid, signal), 0);
        int status = child.wait();
        // WTERMSIG means something only when a signal ended the child.
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal);
    }
}

} // namespace

namespace {

TEST(ProbeSignal, UnreapedChildIsAlreadyGone) {
    ChildProcess child({probeChildPath()});
    ASSERT_EQ(child.readLine(), "ready");
    Identity identity = identityOf(child.pid());
    kill(child.pid(), SIGKILL);
    // Until its parent waits, the kernel keeps it as a zombie with its identity.
    for (int attempt = 0; attempt < 2000 && cx_exited(child.pid()) != 1; ++attempt)
        usleep(1000);
    // The loop also ends after 2000 sleeps of 1 ms, so the state is checked again.
    ASSERT_EQ(cx_exited(child.pid()), 1);
    EXPECT_EQ(cx_signal_checked(child.pid(), identity.start, identity.uid, SIGTERM), ESRCH);
}

} // namespace
