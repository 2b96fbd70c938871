// The one helper process the probe tests start. PROBE_CHILD_MODE picks what it
// does, so its arguments stay free for the tests that read them:
//   wait (default)        print "ready", then wait for a signal
//   listen HOST...        listen on one port on every HOST, print "ready PORT"
//   listen-many N         listen on N ports of 127.0.0.1, print "ready P1 P2 ..."
//   listen-each HOST...   listen on a port of its own on every HOST, print "ready P1 P2 ..."
//   listen-datagrams HOST...  bind a UDP port of its own on every HOST, print "ready P1 P2 ..."
//   listen-netns HOST     in a network namespace of its own (as root), listen on
//                         HOST, print "ready PORT", or "skip: WHY" (exit 77)
//   listen-userns HOST    the same in a user and network namespace of its own,
//                         as a rootless container makes them (no privilege needed)
//   busy                  print "ready", then spin
//   grow                  print "ready"; at each SIGUSR1 touch 4 MiB more, print "grown"
//   woken                 print "ready"; at each SIGUSR1 print "woken" and sleep again
//   cwd-deleted DIR       make DIR, enter it, remove it, print "ready"
//   walk DIR, walkvol DIR print "KIND ERROR PATH" per walked entry, then exit
//   exec PROGRAM          print "ready"; at SIGUSR1 exec PROGRAM in wait mode
//   seteuid UID           print "ready"; at SIGUSR1 set the effective uid, print "done"
//   empty-argv            exec itself in wait mode with the argument vector [""]
//   pid-reuse             in a fresh pid namespace (as root): a reader lists a
//                         child, the pid is reused by a new child, and the next
//                         list must show the new one; prints "ok", "skip: WHY"
//                         (exit 77) or "fail: WHY" (exit 1)

#include "probe/cx_probe.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const char *what) {
    std::perror(what);
    std::exit(3);
}

[[noreturn]] void waitForSignal() {
    for (;;)
        pause();
}

// Listens on host:port (port 0 picks one) and returns the port; a datagram
// socket is only bound, as a UDP server's is.
uint16_t listenOn(const std::string &host, uint16_t port, int type = SOCK_STREAM) {
    bool v6 = host.find(':') != std::string::npos;
    int fd = socket(v6 ? AF_INET6 : AF_INET, type, 0);
    if (fd < 0)
        fail("socket");
    sockaddr_storage address{};
    socklen_t length;
    if (v6) {
        int only = 1;
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&address);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        inet_pton(AF_INET6, host.c_str(), &in6->sin6_addr);
        length = sizeof *in6;
    } else {
        auto *in4 = reinterpret_cast<sockaddr_in *>(&address);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(port);
        inet_pton(AF_INET, host.c_str(), &in4->sin_addr);
        length = sizeof *in4;
    }
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || (type == SOCK_STREAM && listen(fd, 4) != 0))
        fail("listen");
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        fail("getsockname");
    return ntohs(v6 ? reinterpret_cast<sockaddr_in6 *>(&address)->sin6_port
                    : reinterpret_cast<sockaddr_in *>(&address)->sin_port);
}

void ready(const std::string &detail = {}) {
    std::printf("ready%s%s\n", detail.empty() ? "" : " ", detail.c_str());
    std::fflush(stdout);
}

// Waits for SIGUSR1 (blocked, so it is never lost before the wait).
void waitForRequest() {
    sigset_t request;
    sigemptyset(&request);
    sigaddset(&request, SIGUSR1);
    int signal = 0;
    sigwait(&request, &signal);
}

void blockRequests() {
    sigset_t request;
    sigemptyset(&request);
    sigaddset(&request, SIGUSR1);
    sigprocmask(SIG_BLOCK, &request, nullptr);
}

int walk(const char *root, bool volume) {
    CXDiskWalk *walk = volume ? cx_disk_open_volume(root) : cx_disk_open(root);
    if (walk == nullptr)
        fail("open");
    CXDiskEntry entry{};
    int result;
    while ((result = cx_disk_next(walk, &entry)) == 1)
        std::printf("%d %d %s\n", entry.kind, entry.error, entry.path);
    cx_disk_close(walk);
    return result == 0 ? 0 : 4;
}

} // namespace

const CXProcessRecord *findRecord(CXReader *reader, bool full, pid_t pid) {
    const CXProcessRecord *records = nullptr;
    int count = cx_reader_list(reader, full ? 1 : 0, &records);
    for (int index = 0; index < count; ++index)
        if (records[index].pid == pid)
            return &records[index];
    return nullptr;
}

// A child named name that waits; its parent reads one byte once it is named.
pid_t namedChild(const char *name) {
    int ready[2];
    if (pipe(ready) != 0)
        fail("pipe");
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_NAME, name);
        if (write(ready[1], "x", 1) != 1)
            _exit(3);
        waitForSignal();
    }
    char byte;
    if (pid < 0 || read(ready[0], &byte, 1) != 1)
        fail("fork");
    close(ready[0]);
    close(ready[1]);
    return pid;
}

int reusePid() {
    CXReader *reader = cx_reader_open();
    pid_t first = namedChild("first-owner");
    for (bool full : {false, true}) {
        const CXProcessRecord *record = findRecord(reader, full, first);
        if (record == nullptr || std::strcmp(record->name, "first-owner") != 0) {
            std::printf("fail: the first child is not listed\n");
            return 1;
        }
    }
    uint64_t firstStart = findRecord(reader, false, first)->start_us;
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    // A start time in a later clock tick than the first one's.
    timespec pause{0, 30'000'000};
    nanosleep(&pause, nullptr);
    int last = open("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC);
    std::string previous = std::to_string(first - 1);
    if (last < 0 || write(last, previous.c_str(), previous.size()) != static_cast<ssize_t>(previous.size())) {
        std::printf("skip: cannot write ns_last_pid: %s\n", std::strerror(errno));
        return 77;
    }
    close(last);
    pid_t second = namedChild("second-owner");
    if (second != first) {
        std::printf("skip: the pid was not reused (%d, then %d)\n", first, second);
        kill(second, SIGKILL);
        return 77;
    }
    int result = 0;
    for (bool full : {false, true}) {
        const CXProcessRecord *record = findRecord(reader, full, second);
        if (record == nullptr || std::strcmp(record->name, "second-owner") != 0 || record->start_us == firstStart ||
            (full && record->has_usage != 1)) {
            std::printf("fail: the %s list shows %s\n", full ? "full" : "light",
                        record == nullptr ? "no process" : record->name);
            result = 1;
        }
    }
    kill(second, SIGKILL);
    waitpid(second, nullptr, 0);
    cx_reader_close(reader);
    if (result == 0)
        std::printf("ok\n");
    return result;
}

int main(int argc, char **argv) {
    const char *variable = std::getenv("PROBE_CHILD_MODE");
    std::string mode = variable == nullptr ? "wait" : variable;
    if (mode == "listen") {
        uint16_t port = 0;
        for (int index = 1; index < argc; ++index)
            port = listenOn(argv[index], port);
        ready(std::to_string(port));
        waitForSignal();
    }
    if (mode == "listen-each" || mode == "listen-datagrams") {
        int type = mode == "listen-each" ? SOCK_STREAM : SOCK_DGRAM;
        std::string ports;
        for (int index = 1; index < argc; ++index)
            ports += (index > 1 ? " " : "") + std::to_string(listenOn(argv[index], 0, type));
        ready(ports);
        waitForSignal();
    }
    if ((mode == "listen-netns" || mode == "listen-userns") && argc == 2) {
        if (unshare(mode == "listen-netns" ? CLONE_NEWNET : CLONE_NEWUSER | CLONE_NEWNET) != 0) {
            std::printf("skip: %s\n", std::strerror(errno));
            return 77;
        }
        ready(std::to_string(listenOn(argv[1], 0)));
        waitForSignal();
    }
    if (mode == "listen-many" && argc == 2) {
        std::string ports;
        for (int index = 0; index < std::atoi(argv[1]); ++index)
            ports += (index > 0 ? " " : "") + std::to_string(listenOn("127.0.0.1", 0));
        ready(ports);
        waitForSignal();
    }
    if (mode == "cwd-deleted" && argc == 2) {
        if (mkdir(argv[1], 0700) != 0 || chdir(argv[1]) != 0 || rmdir(argv[1]) != 0)
            fail("cwd-deleted");
        ready();
        waitForSignal();
    }
    if ((mode == "walk" || mode == "walkvol") && argc == 2)
        return walk(argv[1], mode == "walkvol");
    if (mode == "exec" && argc == 2) {
        blockRequests();
        ready();
        waitForRequest();
        setenv("PROBE_CHILD_MODE", "wait", 1);
        char *arguments[] = {argv[1], nullptr};
        execv(argv[1], arguments);
        fail("exec");
    }
    if (mode == "seteuid" && argc == 2) {
        blockRequests();
        ready();
        waitForRequest();
        if (seteuid(static_cast<uid_t>(std::atoi(argv[1]))) != 0)
            fail("seteuid");
        std::printf("done\n");
        std::fflush(stdout);
        waitForSignal();
    }
    if (mode == "busy") {
        ready();
        volatile unsigned long spins = 0;
        for (;;)
            spins = spins + 1;
    }
    if (mode == "grow" || mode == "woken") {
        blockRequests();
        ready();
        for (;;) {
            waitForRequest();
            if (mode == "grow") {
                constexpr std::size_t step = 4 << 20;
                auto *block = static_cast<volatile char *>(std::malloc(step));
                if (block == nullptr)
                    fail("malloc");
                for (std::size_t offset = 0; offset < step; offset += 4096)
                    block[offset] = 1;
            }
            std::printf("%s\n", mode == "grow" ? "grown" : "woken");
            std::fflush(stdout);
        }
    }
    if (mode == "pid-reuse")
        return reusePid();
    if (mode == "empty-argv") {
        setenv("PROBE_CHILD_MODE", "wait", 1);
        char empty[] = "";
        char *arguments[] = {empty, nullptr};
        execve("/proc/self/exe", arguments, environ);
        fail("exec");
    }
    if (mode == "wait") {
        ready();
        waitForSignal();
    }
    std::fprintf(stderr, "probe-child: unknown mode %s\n", mode.c_str());
    return 2;
}
