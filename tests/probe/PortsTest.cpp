/*
 * Tests cx_ports in two ways: with live helpers that really listen, and with fixture trees of
 * hand-written descriptor links and TCP tables. The live tests read the helper's ready line first,
 * so its sockets are open before the probe looks, and compare with the ports it printed. The
 * fixture tests rely on SetUp having pointed the probe at the tree.
 */
#include "ChildProcess.h"
#include "probe/cx_probe.h"
#include "ProbeFixture.h"

#include <csignal>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A failed call and a process without ports both come back empty; a test that must tell them apart
// passes result. The spare element keeps the buffer non-empty when capacity is 0.
std::vector<uint16_t> ports(pid_t pid, int capacity, int *result = nullptr) {
    std::vector<uint16_t> out(static_cast<std::size_t>(capacity) + 1, 0);
    int count = cx_ports(pid, out.data(), capacity);
    if (result != nullptr)
        *result = count;
    out.resize(count < 0 ? 0 : static_cast<std::size_t>(count));
    return out;
}

// Listening ports that `ss` attributes to pid.
std::set<uint16_t> ssPorts(pid_t pid) {
    CommandResult ss = runCommand({"ss", "-ltnpH"});
    std::set<uint16_t> found;
    std::istringstream lines(ss.output);
    std::string line;
    // The comma ends the number, so pid 12 does not match "pid=123,".
    const std::string owner = "pid=" + std::to_string(pid) + ",";
    while (std::getline(lines, line)) {
        if (line.find(owner) == std::string::npos)
            continue;
        std::istringstream columns(line);
        std::string state, receive, send, local;
        columns >> state >> receive >> send >> local;
        // An IPv6 address has colons of its own, so only the text after the last one is the port.
        found.insert(static_cast<uint16_t>(std::stoi(local.substr(local.rfind(':') + 1))));
    }
    return found;
}

TEST(ProbePorts, OnePortOverIPv4AndIPv6IsReportedOnce) {
    ChildProcess child({probeChildPath(), "127.0.0.1", "::1"}, {"PROBE_CHILD_MODE=listen"});
    std::vector<uint16_t> listening = readyPorts(child);
    ASSERT_EQ(listening.size(), 1u);
    EXPECT_EQ(ports(child.pid(), 8), listening);
    EXPECT_EQ(ssPorts(child.pid()), std::set<uint16_t>(listening.begin(), listening.end()));
}

TEST(ProbePorts, CapacityKeepsTheFirstListed) {
    ChildProcess child({probeChildPath(), "3"}, {"PROBE_CHILD_MODE=listen-many"});
    std::vector<uint16_t> listening = readyPorts(child);
    ASSERT_EQ(listening.size(), 3u);
    // The helper opens its sockets in the order it prints them, so the lowest descriptors belong
    // to the first ports on its line.
    EXPECT_EQ(ports(child.pid(), 2), std::vector<uint16_t>(listening.begin(), listening.begin() + 2));
    EXPECT_EQ(ports(child.pid(), 8), listening);
    EXPECT_TRUE(ports(child.pid(), 0).empty());
}

TEST(ProbePorts, ProcessWithoutSocketsAndMissingProcess) {
    ChildProcess child({probeChildPath()});
    ASSERT_EQ(child.readLine(), "ready");
    int result = -1;
    EXPECT_TRUE(ports(child.pid(), 4, &result).empty());
    EXPECT_EQ(result, 0);
    pid_t pid = child.pid();
    kill(pid, SIGKILL);
    // Until it is reaped, the killed child is a zombie whose pid still exists, so the wait must
    // come before the next call.
    child.wait();
    ports(pid, 4, &result);
    EXPECT_EQ(result, -1);
}

using ProbePortsFixture = ProbeFixtureTest;

TEST_F(ProbePortsFixture, MatchesListeningRowsInDescriptorOrder) {
    tree.makeLink("proc/50/fd/3", "socket:[900]"); // 8080 over IPv4
    tree.makeLink("proc/50/fd/4", "/dev/null");
    tree.makeLink("proc/50/fd/5", "socket:[901]"); // port 0: never reported
    tree.makeLink("proc/50/fd/6", "socket:[902]"); // established, not listening
    tree.makeLink("proc/50/fd/7", "socket:[903]"); // 8080 again over IPv6
    tree.makeLink("proc/50/fd/8", "socket:[904]"); // 3000 over IPv6
    tree.makeLink("proc/50/fd/9", "pipe:[905]");
    // Ports are hex: 1F90 is 8080 and 0050 is 80. Without a check of the state, fd 6 would put 80
    // between 8080 and 3000.
    tree.write("proc/50/net/tcp", std::string(tcpHeader) + tcpRow("0100007F:1F90", "0A", 900) +
                                      tcpRow("00000000:0000", "0A", 901) + tcpRow("0100007F:0050", "01", 902));
    tree.write("proc/50/net/tcp6", std::string(tcpHeader) + tcpRow("00000000000000000000000001000000:1F90", "0A", 903) +
                                       tcpRow("00000000000000000000000000000000:0BB8", "0A", 904));
    // Descriptor order, not port order: 8080 (fd 3) comes before 3000 (fd 8).
    EXPECT_EQ(ports(50, 8), (std::vector<uint16_t>{8080, 3000}));
    EXPECT_EQ(ports(50, 1), (std::vector<uint16_t>{8080}));
}

TEST_F(ProbePortsFixture, ListeningRowBeyondTheFirstReadIsFound) {
    // Tables run past one read buffer; the listening row sits near the end.
    std::string table = tcpHeader;
    // None of the inodes 2000 to 2199 is linked under proc/53/fd; only 800 is, in the last row,
    // where 1F41 is 8001.
    for (int row = 0; row < 200; ++row)
        table += tcpRow("0100007F:0050", "01", 2000 + row);
    table += tcpRow("0100007F:1F41", "0A", 800);
    tree.write("proc/53/net/tcp", table);
    tree.write("proc/53/net/tcp6", tcpHeader);
    tree.makeLink("proc/53/fd/3", "socket:[800]");
    EXPECT_EQ(ports(53, 4), (std::vector<uint16_t>{8001}));
}

TEST_F(ProbePortsFixture, MissingIPv6TableIsNoFailure) {
    tree.makeLink("proc/51/fd/3", "socket:[700]");
    tree.write("proc/51/net/tcp", std::string(tcpHeader) + tcpRow("00000000:1538", "0A", 700));
    EXPECT_EQ(ports(51, 4), (std::vector<uint16_t>{5432}));

    tree.makeLink("proc/52/fd/3", "socket:[701]"); // sockets but no table at all
    // Starts at 0 so that the -1 can only come from the call: sockets with no table to look them
    // up in are a failure, not an empty list.
    int result = 0;
    ports(52, 4, &result);
    EXPECT_EQ(result, -1);
}

} // namespace
