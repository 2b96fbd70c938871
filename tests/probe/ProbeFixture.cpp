/*
 * Prepares what the probe tests read. SetUp and TearDown set the probe's root to the fixture tree
 * and clear it again around each test; the text builders only return strings in /proc format,
 * which a test must write into the tree at the path the probe will open. readyPorts serves the
 * live tests instead, turning a helper's output line into the ports to expect.
 */
#include "ProbeFixture.h"

#include "ChildProcess.h"
#include "probe/cx_probe.h"

#include <sstream>
#include <unistd.h>

// A failed assertion here skips the test body, so no fixture test goes on with the wrong root.
void ProbeFixtureTest::SetUp() {
    ASSERT_EQ(cx_set_root(tree.root().c_str()), 0);
}

void ProbeFixtureTest::TearDown() {
    cx_set_root(nullptr);
}

// The name goes in unescaped, so it may itself hold parentheses and spaces.
std::string statLine(const StatFields &f) {
    // pid (comm) state ppid pgrp session tty tpgid flags minflt cminflt majflt
    // cmajflt utime stime cutime cstime priority nice threads itreal starttime ...
    return std::to_string(f.pid) + " (" + f.comm + ") " + std::string(1, f.state) + " " + std::to_string(f.ppid) +
           " 1 1 0 -1 " + std::to_string(f.flags) + " 10 0 0 0 " + std::to_string(f.utime) + " " +
           std::to_string(f.stime) + " 0 0 20 0 1 0 " + std::to_string(f.startTicks) +
           " 1000000 100 18446744073709551615 0 0 0 0 0 0 0 0 0 0 0 0 17 0\n";
}

std::string statusText(uint32_t realUid, uint32_t effectiveUid, bool withMemory, uint64_t anonKb, uint64_t shmemKb,
                       uint64_t swapKb, uint64_t voluntarySwitches) {
    std::string uid = std::to_string(realUid), euid = std::to_string(effectiveUid);
    std::string text = "Name:\tworker\nUmask:\t0022\nState:\tS (sleeping)\nTgid:\t100\nPid:\t100\nPPid:\t1\n"
                       "Uid:\t" +
                       uid + "\t" + euid + "\t" + euid + "\t" + euid +
                       "\nGid:\t0\t0\t0\t0\n"
                       "Groups:\t" +
                       std::string(6000, '7') + "\n"; // longer than the reader's buffer
    // VmRSS stays at 999 kB whatever the arguments are, so a reader that takes it for one of the
    // parts gives a wrong number. Without memory these lines are missing and the three kB
    // arguments go unused.
    if (withMemory)
        text += "VmRSS:\t999 kB\nRssAnon:\t" + std::to_string(anonKb) + " kB\nRssFile:\t500 kB\nRssShmem:\t" +
                std::to_string(shmemKb) + " kB\nVmSwap:\t" + std::to_string(swapKb) + " kB\n";
    text += "Threads:\t1\nvoluntary_ctxt_switches:\t" + std::to_string(voluntarySwitches) +
            "\nnonvoluntary_ctxt_switches:\t3\n";
    return text;
}

const char *const tcpHeader =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

std::string tcpRow(const std::string &local, const std::string &state, int inode) {
    return "   0: " + local + " 00000000:0000 " + state + " 00000000:00000000 00:00000000 00000000  1000        0 " +
           std::to_string(inode) + " 1 0000000000000000 100 0 0 10 0\n";
}

// The word check does not stop the function: a line such as "skip: WHY" fails the test and gives
// an empty list, so check the size before taking iterators into it.
std::vector<uint16_t> readyPorts(ChildProcess &child) {
    std::istringstream line(child.readLine());
    std::string word;
    line >> word;
    EXPECT_EQ(word, "ready");
    std::vector<uint16_t> listed;
    int port;
    while (line >> port)
        listed.push_back(static_cast<uint16_t>(port));
    return listed;
}

uint64_t clockTicks() {
    return static_cast<uint64_t>(sysconf(_SC_CLK_TCK));
}

std::string probeChildPath() {
    return PROBE_CHILD_PATH;
}
