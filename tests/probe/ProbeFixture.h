#pragma once

#include "FixtureTree.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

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

// Clock ticks per second, as the probe converts /proc times.
uint64_t clockTicks();

// Path of the helper process binary.
std::string probeChildPath();
