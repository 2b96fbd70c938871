// One reading of the machine's listening sockets (netlink, else /proc/net)
// against each process's own tables: TCP listeners of a child on IPv4 and
// IPv6, wildcard and loopback, with its UDP sockets left out; the fallback
// when netlink is refused; a fixture machine table; another namespace.
#include "ChildProcess.h"
#include "FixtureTree.h"
#include "probe/cx_probe.h"
#include "probe/linux/probe_internal.h"
#include "ProbeFixture.h"

#include <algorithm>
#include <cerrno>
#include <grp.h>
#include <memory>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Closes the reading when its owner goes out of scope, also after a failed ASSERT or a skip.
struct ListeningCloser {
    void operator()(CXListening *listening) const { cx_listening_close(listening); }
};
using Listening = std::unique_ptr<CXListening, ListeningCloser>;

// Asks for a process's ports, through the reading if there is one and otherwise from the process's
// own tables with cx_ports. A failure and a process without ports both give an empty list; pass
// result to tell -1 from 0. More ports than capacity are cut off.
std::vector<uint16_t> portsOf(CXListening *listening, pid_t pid, int capacity = 16, int *result = nullptr) {
    std::vector<uint16_t> out(static_cast<std::size_t>(capacity));
    int count = listening == nullptr ? cx_ports(pid, out.data(), capacity)
                                     : cx_listening_ports(listening, pid, out.data(), capacity);
    if (result != nullptr)
        *result = count;
    // Drops the unused tail, so lists can be compared directly; a negative count must not reach
    // the cast, where it would become a huge size.
    out.resize(count < 0 ? 0 : static_cast<std::size_t>(count));
    return out;
}

// Stands in for socket() and fails at the first step, with the errno of an address family the
// system does not support.
int refusedSocket(int, int, int) {
    errno = EAFNOSUPPORT;
    return -1;
}

// A socket that cannot carry the request: the dump fails after the open.
int wrongSocket(int, int, int) {
    return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
}

// Tests here replace process-wide state: the function that opens netlink sockets, the root folder
// and the idle time. TearDown puts it back after each test, including those that stopped early.
class ListeningPortsNetlink : public ::testing::Test {
protected:
    void TearDown() override {
        // The real socket function and root are restored first, because the reading opened below
        // uses them.
        probe_netlink_socket = socket;
        cx_set_root(nullptr);
        // Sockets kept in other namespaces go with the test that made them.
        double idle = probe_namespace_socket_idle_seconds;
        // With an idle time of zero, opening a reading closes the kept sockets, so the next test
        // starts with none. The previous value is put back afterwards.
        probe_namespace_socket_idle_seconds = 0;
        cx_listening_close(cx_listening_open());
        probe_namespace_socket_idle_seconds = idle;
    }
};

TEST_F(ListeningPortsNetlink, TcpListenersOfAChildOnEveryAddressAndNoDatagrams) {
    ChildProcess tcp({probeChildPath(), "0.0.0.0", "127.0.0.1", "::", "::1"}, {"PROBE_CHILD_MODE=listen-each"});
    std::vector<uint16_t> listening = readyPorts(tcp);
    // One port for each address given, so a child that could not listen on one of them fails here
    // and not in a later comparison.
    ASSERT_EQ(listening.size(), 4u);
    ChildProcess udp({probeChildPath(), "0.0.0.0", "127.0.0.1", "::", "::1"}, {"PROBE_CHILD_MODE=listen-datagrams"});
    ASSERT_EQ(readyPorts(udp).size(), 4u);

    Listening reading(cx_listening_open());
    ASSERT_NE(reading, nullptr);
    // The fallback would return ports as well, so without this check the test could pass without
    // having used netlink.
    if (cx_listening_source(reading.get()) != CX_LISTENING_NETLINK)
        GTEST_SKIP() << "netlink socket diagnostics are refused here";
    // Descriptor order, which is the order the child opened them in.
    EXPECT_EQ(portsOf(reading.get(), tcp.pid()), listening);
    EXPECT_TRUE(portsOf(reading.get(), udp.pid()).empty()) << "bound UDP sockets are no listening TCP ports";
    // With room for two, the first two in descriptor order are returned and the rest are left out
    // without an error.
    EXPECT_EQ(portsOf(reading.get(), tcp.pid(), 2), std::vector<uint16_t>(listening.begin(), listening.begin() + 2));
    for (uint16_t port : portsOf(reading.get(), getpid()))
        EXPECT_EQ(std::count(listening.begin(), listening.end(), port), 0) << "the child's ports are its own";
    // The shared reading and the per-process path must agree, in order as well as in content.
    EXPECT_EQ(portsOf(reading.get(), tcp.pid()), portsOf(nullptr, tcp.pid())) << "as its own tables show";
}

TEST_F(ListeningPortsNetlink, RefusedNetlinkFallsBackToProcNetWithTheSamePorts) {
    ChildProcess child({probeChildPath(), "0.0.0.0", "::1"}, {"PROBE_CHILD_MODE=listen-each"});
    std::vector<uint16_t> listening = readyPorts(child);
    // Taken before the socket function is replaced, to serve as the reference for both fallbacks.
    Listening netlink(cx_listening_open());
    ASSERT_NE(netlink, nullptr);
    struct Refusal {
        const char *name;
        int (*open)(int, int, int);
    };
    // Covers both points of failure: no socket at all, and a UDP socket that opens normally but
    // cannot carry the diagnostics request.
    for (Refusal refusal : {Refusal{"socket refused", refusedSocket}, Refusal{"dump fails", wrongSocket}}) {
        SCOPED_TRACE(refusal.name);
        // Has to be set before the open on the next line, which is where the socket is made;
        // TearDown restores it.
        probe_netlink_socket = refusal.open;
        Listening fallback(cx_listening_open());
        ASSERT_NE(fallback, nullptr);
        EXPECT_EQ(cx_listening_source(fallback.get()), CX_LISTENING_PROC);
        EXPECT_EQ(portsOf(fallback.get(), child.pid()), listening);
        EXPECT_EQ(portsOf(fallback.get(), child.pid()), portsOf(netlink.get(), child.pid()));
    }
}

TEST_F(ListeningPortsNetlink, ProcessesThatCannotBeReadFailAlone) {
    Listening reading(cx_listening_open());
    ASSERT_NE(reading, nullptr);
    ChildProcess child({probeChildPath()});
    ASSERT_EQ(child.readLine(), "ready");
    // Starts at -1 so that the 0 expected below must have come from the call.
    int result = -1;
    EXPECT_TRUE(portsOf(reading.get(), child.pid(), 4, &result).empty());
    EXPECT_EQ(result, 0) << "no sockets";
    pid_t gone = child.pid();
    kill(gone, SIGKILL);
    // Until it is reaped, a killed child remains as a zombie and its pid still exists under /proc,
    // so the wait must come before the next query.
    child.wait();
    portsOf(reading.get(), gone, 4, &result);
    // The same reading answered 0 for this pid a moment ago, so a process that has gone is
    // reported as a failure and not as one without ports.
    EXPECT_EQ(result, -1);
    uint16_t port;
    EXPECT_EQ(cx_listening_ports(nullptr, getpid(), &port, 1), -1);
    EXPECT_EQ(cx_listening_source(nullptr), -1);
}

TEST_F(ListeningPortsNetlink, AProcessInAnotherNetworkNamespaceIsReadThroughItsOwnTables) {
    if (geteuid() != 0)
        GTEST_SKIP() << "a network namespace needs root";
    ChildProcess child({probeChildPath(), "0.0.0.0"}, {"PROBE_CHILD_MODE=listen-netns"});
    std::string line = child.readLine();
    if (line.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << "no network namespace here: " << line;
    // The port is the text after the first space: "ready 40000" gives 40000.
    uint16_t port = static_cast<uint16_t>(std::stoi(line.substr(line.find(' ') + 1)));
    Listening reading(cx_listening_open());
    ASSERT_NE(reading, nullptr);
    EXPECT_EQ(portsOf(reading.get(), child.pid()), std::vector<uint16_t>{port});
}

// Two processes of one other namespace share its tables, read once with the
// reading, whichever is asked about first; the host's own keep the reading.
TEST_F(ListeningPortsNetlink, ProcessesOfOneOtherNamespaceShareItsTables) {
    if (geteuid() != 0)
        GTEST_SKIP() << "a network namespace needs root";
    ChildProcess first({probeChildPath(), "0.0.0.0"}, {"PROBE_CHILD_MODE=listen-netns"});
    std::string line = first.readLine();
    if (line.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << "no network namespace here: " << line;
    uint16_t firstPort = static_cast<uint16_t>(std::stoi(line.substr(line.find(' ') + 1)));
    // Joins the first child's network namespace through its /proc entry, so the first child must
    // still be running at this point.
    ChildProcess second(
        {"nsenter", "--net=/proc/" + std::to_string(first.pid()) + "/ns/net", probeChildPath(), "0.0.0.0"},
        {"PROBE_CHILD_MODE=listen-each"});
    std::vector<uint16_t> secondPorts = readyPorts(second);
    ASSERT_EQ(secondPorts.size(), 1u) << "nsenter could not join the namespace";
    // A listener in the test's own namespace, asked about after the other two, shows that their
    // tables do not replace the host's.
    ChildProcess host({probeChildPath(), "127.0.0.1"}, {"PROBE_CHILD_MODE=listen-each"});
    std::vector<uint16_t> hostPorts = readyPorts(host);
    for (bool firstAskedFirst : {true, false}) {
        SCOPED_TRACE(firstAskedFirst ? "first asked first" : "second asked first");
        // Opened anew for each order, since a reading keeps the tables it has already read and
        // would hide the effect of who is asked first.
        Listening reading(cx_listening_open());
        ASSERT_NE(reading, nullptr);
        std::vector<uint16_t> a, b;
        if (firstAskedFirst) {
            a = portsOf(reading.get(), first.pid());
            b = portsOf(reading.get(), second.pid());
        } else {
            b = portsOf(reading.get(), second.pid());
            a = portsOf(reading.get(), first.pid());
        }
        EXPECT_EQ(a, std::vector<uint16_t>{firstPort});
        EXPECT_EQ(b, secondPorts);
        EXPECT_EQ(portsOf(reading.get(), host.pid()), hostPorts);
        EXPECT_TRUE(portsOf(reading.get(), getpid()).empty());
    }
}

// Another namespace is dumped through a netlink socket made inside it, kept
// across readings (each reading dumps afresh), and closed once nobody asked
// about the namespace for the idle time.
TEST_F(ListeningPortsNetlink, AnotherNamespaceIsDumpedThroughASocketKeptInsideIt) {
    if (geteuid() != 0)
        GTEST_SKIP() << "a network namespace needs root";
    ChildProcess first({probeChildPath(), "0.0.0.0"}, {"PROBE_CHILD_MODE=listen-netns"});
    std::string line = first.readLine();
    if (line.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << "no network namespace here: " << line;
    uint16_t firstPort = static_cast<uint16_t>(std::stoi(line.substr(line.find(' ') + 1)));
    // Relies on TearDown having closed whatever earlier tests left behind; the counts below are
    // exact.
    ASSERT_EQ(probe_namespace_sockets(), 0);
    {
        Listening reading(cx_listening_open());
        ASSERT_NE(reading, nullptr);
        EXPECT_EQ(portsOf(reading.get(), first.pid()), std::vector<uint16_t>{firstPort});
    }
    // The reading was closed at the end of the block above, so a count of 1 shows that the socket
    // outlives it.
    EXPECT_EQ(probe_namespace_sockets(), 1);
    // A listener that came after the first reading shows in the next.
    ChildProcess later(
        {"nsenter", "--net=/proc/" + std::to_string(first.pid()) + "/ns/net", probeChildPath(), "0.0.0.0"},
        {"PROBE_CHILD_MODE=listen-each"});
    std::vector<uint16_t> laterPorts = readyPorts(later);
    ASSERT_EQ(laterPorts.size(), 1u) << "nsenter could not join the namespace";
    {
        // Must dump the namespace again, because the later child did not listen yet when the first
        // reading was made.
        Listening reading(cx_listening_open());
        ASSERT_NE(reading, nullptr);
        EXPECT_EQ(portsOf(reading.get(), later.pid()), laterPorts);
        EXPECT_EQ(portsOf(reading.get(), first.pid()), std::vector<uint16_t>{firstPort});
    }
    EXPECT_EQ(probe_namespace_sockets(), 1) << "one socket per namespace";
    double idle = probe_namespace_socket_idle_seconds;
    probe_namespace_socket_idle_seconds = 0;
    // Opening a reading is what sweeps out idle sockets. The idle time is zero only around this
    // call, and no query is made through the reading, so nothing opens the socket again before the
    // count.
    Listening closing(cx_listening_open());
    probe_namespace_socket_idle_seconds = idle;
    EXPECT_EQ(probe_namespace_sockets(), 0) << "a socket keeps its namespace alive";
}

// A rootless container's namespaces belong to a user namespace of the user's
// own: an unprivileged reader enters them to make its socket there.
TEST_F(ListeningPortsNetlink, TheUsersOwnContainerIsEnteredWithoutPrivilege) {
    if (geteuid() != 0)
        GTEST_SKIP() << "becoming another user needs root";
    // The reader runs in a forked process, because a process that gives up root cannot take it
    // back. It sends its outcome as one line through this pipe, and the assertions are made in the
    // parent.
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t reader = fork();
    if (reader == 0) {
        close(report[0]);
        std::string result = "fail: could not become nobody";
        // Groups go before the user id: after setuid the process no longer has the privilege to
        // change them.
        if (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0) {
            ChildProcess container({probeChildPath(), "0.0.0.0"}, {"PROBE_CHILD_MODE=listen-userns"});
            std::string line = container.readLine();
            if (line.rfind("ready ", 0) != 0) {
                result = line.rfind("skip: ", 0) == 0 ? line : "fail: " + line;
            } else {
                Listening reading(cx_listening_open());
                std::vector<uint16_t> found = portsOf(reading.get(), container.pid());
                // Writes the container's port, the port found and the number of kept sockets, as
                // in "40000 40000 1". Anything but exactly one port becomes "none".
                result = line.substr(6) + " " + (found.size() == 1 ? std::to_string(found[0]) : "none") + " " +
                         std::to_string(probe_namespace_sockets());
            }
        }
        result += "\n";
        // Leaves without running the parent's copied test framework and exit handlers, which would
        // otherwise report results a second time.
        _exit(write(report[1], result.data(), result.size()) == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    // The parent's copy of the write end must be closed, or the loop below would not see the end
    // of the data after the reader exits.
    close(report[1]);
    std::string result;
    char buffer[256];
    // Reads until the end of the data, since the line may arrive in pieces; a read error also ends
    // the loop.
    for (ssize_t length; (length = read(report[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(length));
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(reader, &status, 0), reader);
    if (result.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << "no user namespace for an unprivileged user here: " << result;
    std::istringstream words(result);
    std::string port, found, sockets;
    // A failure line splits into words that do not match: "fail: could not become nobody" gives
    // "fail:" and "could", so the comparison fails and prints the whole text.
    words >> port >> found >> sockets;
    EXPECT_EQ(found, port) << result;
    // The right port alone is not enough, since another way of reading could find it too; the
    // socket count shows which path was taken.
    EXPECT_EQ(sockets, "1") << "the ports came from the container's own tables: " << result;
}

TEST_F(ListeningPortsNetlink, AFixtureTreeIsReadFromItsMachineTables) {
    FixtureTree tree;
    // From here the probe reads below the fixture folder, until TearDown resets the root.
    ASSERT_EQ(cx_set_root(tree.root().c_str()), 0);
    EXPECT_EQ(cx_listening_open(), nullptr) << "no /proc/net/tcp";

    tree.makeLink("proc/60/fd/3", "socket:[900]"); // 8080 over IPv4
    tree.makeLink("proc/60/fd/4", "socket:[902]"); // established, not listening
    tree.makeLink("proc/60/fd/5", "socket:[903]"); // 3000 over IPv6
    tree.makeLink("proc/61/fd/3", "socket:[904]"); // 5432, another process's
    // Ports are in hex and the last number is the socket inode that ties a row to a descriptor
    // link: 1F90 is 8080 and belongs to inode 900, 1538 is 5432 and belongs to 904. State 0A is
    // listening; the row for port 80 has state 01 and must be left out.
    tree.write("proc/net/tcp", std::string(tcpHeader) + tcpRow("0100007F:1F90", "0A", 900) +
                                   tcpRow("0100007F:0050", "01", 902) + tcpRow("00000000:1538", "0A", 904));
    // A missing tcp6 table is no failure as long as tcp is there; process 60 then shows only its
    // IPv4 port, although its descriptor 5 is a socket too.
    Listening withoutIPv6(cx_listening_open());
    ASSERT_NE(withoutIPv6, nullptr);
    EXPECT_EQ(portsOf(withoutIPv6.get(), 60), std::vector<uint16_t>{8080});

    // 0BB8 is 3000, and inode 903 matches descriptor 5 of process 60.
    tree.write("proc/net/tcp6", std::string(tcpHeader) + tcpRow("00000000000000000000000000000000:0BB8", "0A", 903));
    Listening reading(cx_listening_open());
    ASSERT_NE(reading, nullptr);
    EXPECT_EQ(cx_listening_source(reading.get()), CX_LISTENING_PROC);
    // Descriptor order again: 8080 on descriptor 3 comes before 3000 on descriptor 5, and the
    // established socket on 4 is passed over.
    EXPECT_EQ(portsOf(reading.get(), 60), (std::vector<uint16_t>{8080, 3000}));
    EXPECT_EQ(portsOf(reading.get(), 61), std::vector<uint16_t>{5432});
    EXPECT_EQ(portsOf(withoutIPv6.get(), 60), std::vector<uint16_t>{8080}) << "a reading is of its moment";
}

} // namespace
