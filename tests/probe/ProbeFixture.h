#pragma once

#include "FixtureTree.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// A test whose probe reads a fixture tree of /proc and /sys files.
class ProbeFixtureTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    FixtureTree tree;
};

struct StatFields {
    int pid = 100;
    std::string comm = "worker";
    char state = 'S';
    int ppid = 1;
    uint64_t flags = 0x400100; // PF_FORKNOEXEC | PF_RANDOMIZE: a plain user process
    uint64_t utime = 0;
    uint64_t stime = 0;
    uint64_t startTicks = 0;
};

// One /proc/PID/stat line with the fields the probe reads.
std::string statLine(const StatFields &fields);

// A /proc/PID/status text with effective uid and optional memory lines (kB).
std::string statusText(uint32_t realUid, uint32_t effectiveUid, bool withMemory, uint64_t anonKb = 0,
                       uint64_t shmemKb = 0, uint64_t swapKb = 0, uint64_t voluntarySwitches = 0);

// One /proc/net/tcp header line, and one row of a socket in state (two hex
// digits, "0A" listening) at local ("0100007F:1F90") with its inode.
extern const char *const tcpHeader;
std::string tcpRow(const std::string &local, const std::string &state, int inode);

class ChildProcess;
// The ports of a listening helper's "ready P1 P2 ..." line.
std::vector<uint16_t> readyPorts(ChildProcess &child);

// Clock ticks per second, as the probe converts /proc times.
uint64_t clockTicks();

// Path of the helper process binary.
std::string probeChildPath();
