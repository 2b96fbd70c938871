// The one helper process the probe tests start. PROBE_CHILD_MODE picks what it
// does, so its arguments stay free for the tests that read them:
//   wait (default)        print "ready", then wait for a signal
//   listen HOST...        listen on one port on every HOST, print "ready PORT"
//   listen-many N         listen on N ports of 127.0.0.1, print "ready P1 P2 ..."
//   cwd-deleted DIR       make DIR, enter it, remove it, print "ready"
//   walk DIR, walkvol DIR print "KIND ERROR PATH" per walked entry, then exit

#include "cx_probe.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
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

// Listens on host:port (port 0 picks one) and returns the port.
uint16_t listenOn(const std::string &host, uint16_t port) {
    bool v6 = host.find(':') != std::string::npos;
    int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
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
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || listen(fd, 4) != 0)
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
    if (mode == "wait") {
        ready();
        waitForSignal();
    }
    std::fprintf(stderr, "probe-child: unknown mode %s\n", mode.c_str());
    return 2;
}
