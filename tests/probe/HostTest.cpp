/*
 * Checks cx_cpu_ticks and cx_system_memory, first against the running machine and then against
 * fixture files with known numbers. The live test can only assert relations that hold on a working
 * system, while the fixture tests pin exact sums, units and validity flags.
 */
#include "probe/cx_probe.h"
#include "ProbeFixture.h"

#include <ostream>
#include <string>

namespace {

TEST(ProbeHostLive, TicksAndMemoryOfThisMachine) {
    CXCPUTicks first{}, second{};
    ASSERT_EQ(cx_cpu_ticks(&first), 0);
    ASSERT_EQ(cx_cpu_ticks(&second), 0);
    // Compares the totals rather than single fields; the two readings may be so close that they
    // are equal.
    EXPECT_GE(second.user + second.system + second.idle + second.nice,
              first.user + first.system + first.idle + first.nice);
    EXPECT_GT(first.idle, 0u);

    CXSystemMemory memory{};
    EXPECT_EQ(cx_system_memory(&memory), 0);
    EXPECT_EQ(memory.used_valid, 1);
    EXPECT_GT(memory.used, 0u);
    EXPECT_EQ(memory.swap_valid, 1);
}

using ProbeHostFixture = ProbeFixtureTest;

TEST_F(ProbeHostFixture, TicksFoldIrqStealAndIowait) {
    // Ones instead of zeros, so that a failed call that cleared the struct would be noticed.
    CXCPUTicks ticks{1, 1, 1, 1};
    EXPECT_EQ(cx_cpu_ticks(&ticks), -1);
    EXPECT_EQ(ticks.user, 1u) << "untouched on failure";

    // The irq, softirq and steal columns go to system, 30 + 2 + 3 + 4 = 39, and iowait goes to
    // idle, 1000 + 7 = 1007. The cpu0 line repeats the same numbers, so adding it to the total
    // line would double them.
    tree.write("proc/stat", "cpu  100 5 30 1000 7 2 3 4 0 0\ncpu0 100 5 30 1000 7 2 3 4 0 0\nbtime 1\n");
    ASSERT_EQ(cx_cpu_ticks(&ticks), 0);
    EXPECT_EQ(ticks.user, 100u);
    EXPECT_EQ(ticks.nice, 5u);
    EXPECT_EQ(ticks.system, 30u + 2u + 3u + 4u);
    EXPECT_EQ(ticks.idle, 1000u + 7u);

    // This line also stops after four numbers, so the columns after idle may be absent.
    tree.write("proc/stat", "cpu  4294967296000 0 0 1\n"); // beyond 32 bits stays exact
    ASSERT_EQ(cx_cpu_ticks(&ticks), 0);
    EXPECT_EQ(ticks.user, 4294967296000u);
}

struct MemoryCase {
    const char *name;
    std::string meminfo;
    bool zram;
    // Field order is compressed, swap used and used, all in bytes, then their validity flags in
    // the same order.
    CXSystemMemory expected;
};

void PrintTo(const MemoryCase &c, std::ostream *out) {
    *out << c.name;
}

class ProbeMemory : public ProbeFixtureTest, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(ProbeMemory, ValidityFlagsFollowTheFields) {
    const MemoryCase &c = GetParam();
    tree.write("proc/meminfo", c.meminfo);
    if (c.zram)
        tree.write("sys/block/zram0/mm_stat",
                   "  409600   102400   204800        0   204800        0        0        0\n");
    // A block device without mm_stat, which must not disturb the zram total.
    tree.makeFolder("sys/block/sda");
    // The nines show that each field is written: one that is not valid has to come back as 0 with
    // its flag cleared.
    CXSystemMemory memory{9, 9, 9, 9, 9, 9};
    EXPECT_EQ(cx_system_memory(&memory), 0);
    EXPECT_EQ(memory.used_valid, c.expected.used_valid);
    EXPECT_EQ(memory.used, c.expected.used);
    EXPECT_EQ(memory.swap_valid, c.expected.swap_valid);
    EXPECT_EQ(memory.swap_used, c.expected.swap_used);
    EXPECT_EQ(memory.compressed_valid, c.expected.compressed_valid);
    EXPECT_EQ(memory.compressed, c.expected.compressed);
}

// Used memory is total minus available, 16000000 - 6000000 = 10000000 kB; MemFree plays no part.
const std::string base = "MemTotal:       16000000 kB\nMemFree:         1000000 kB\nMemAvailable:    6000000 kB\n";

// Figures in meminfo are kB and are multiplied by 1024, while the zram figure is already in bytes:
// 1 kB of Zswap plus zram gives 1024 + 204800. The used figure needs ull because 10000000 * 1024
// does not fit in 32 bits. Swap lines of 0 kB are valid with nothing used, but absent lines clear
// the flag. Available above total makes used invalid instead of wrapping around. The last row
// writes an empty meminfo, and the call still returns 0.
INSTANTIATE_TEST_SUITE_P(
    Meminfo, ProbeMemory,
    ::testing::Values(
        MemoryCase{"zswapAndSwap",
                   base + "SwapTotal:       2000000 kB\nSwapFree:        1500000 kB\nZswap:             3000 kB\n",
                   false,
                   {3000u * 1024, 500000u * 1024, 10000000ull * 1024, 1, 1, 1}},
        MemoryCase{"noZswapLineNoSwap",
                   base + "SwapTotal:             0 kB\nSwapFree:              0 kB\n",
                   false,
                   {0, 0, 10000000ull * 1024, 0, 1, 1}},
        MemoryCase{"zramOnly",
                   base + "SwapTotal:       2000000 kB\nSwapFree:        2000000 kB\n",
                   true,
                   {204800, 0, 10000000ull * 1024, 1, 1, 1}},
        MemoryCase{
            "zswapPlusZram", base + "Zswap:             1 kB\n", true, {1024 + 204800, 0, 10000000ull * 1024, 1, 0, 1}},
        MemoryCase{"noSwapLines", base, false, {0, 0, 10000000ull * 1024, 0, 0, 1}},
        MemoryCase{"availableAboveTotal", "MemTotal: 10 kB\nMemAvailable: 20 kB\n", false, {0, 0, 0, 0, 0, 0}},
        MemoryCase{
            "noMemAvailable", "MemTotal: 10 kB\nSwapTotal: 4 kB\nSwapFree: 1 kB\n", false, {0, 3 * 1024, 0, 0, 1, 0}},
        MemoryCase{"missingFile", "", false, {0, 0, 0, 0, 0, 0}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
