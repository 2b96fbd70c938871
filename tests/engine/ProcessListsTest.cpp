// The engine's default process lists over a fixture tree: one reader serves
// both kinds, and a pass the reader cannot serve reads the stateless list.
#include "engine/EngineSeams.h"
#include "FixtureTree.h"
#include "probe/linux/probe_internal.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace caldrix {
namespace {

// Builds a small proc tree with two processes and points the probe at it. The root and the
// allocation hook are global to the process, so TearDown has to put both back or later tests would
// inherit them.
class ProcessReaderEngine : public ::testing::Test {
protected:
    void SetUp() override {
        tree.write("proc/stat", "btime 1700000000\n");
        for (int pid : {300, 301}) {
            std::string dir = "proc/" + std::to_string(pid) + "/";
            // The start time comes from the pid, 3000 ticks for 300 and 3010 for 301.
            tree.write(dir + "stat", std::to_string(pid) + " (worker) S 1 1 1 0 -1 4194560 0 0 0 0 5 5 0 0 20 0 1 0 " +
                                         std::to_string(pid * 10) + " 0 0\n");
            tree.write(dir + "status", "Name:\tworker\nUid:\t1000\t1000\t1000\t1000\nRssAnon:\t4 kB\nRssShmem:\t0 kB\n"
                                       "VmSwap:\t0 kB\nvoluntary_ctxt_switches:\t9\n");
            tree.makeLink(dir + "exe", "/usr/bin/worker-" + std::to_string(pid));
        }
        ASSERT_EQ(cx_set_root(tree.root().c_str()), 0);
    }
    void TearDown() override {
        probe_reader_reallocate = realloc;
        cx_set_root(nullptr);
    }

    // The full list carries usage and the executable's path; the graph list has neither and gives
    // an empty path.
    static void expectBothProcesses(const std::optional<EngineSeams::ProcessRecords> &records, bool full) {
        ASSERT_TRUE(records.has_value());
        ASSERT_EQ(records->size(), 2u);
        for (const CXProcessRecord &record : *records) {
            EXPECT_EQ(record.uid, 1000u);
            EXPECT_EQ(record.has_usage, full ? 1 : 0);
            EXPECT_EQ(std::string(record.path), full ? "/usr/bin/worker-" + std::to_string(record.pid) : "");
        }
    }

    FixtureTree tree;
};

// Alternating the two kinds would reveal data left over from the previous pass, such as a path in
// a graph record.
TEST_F(ProcessReaderEngine, BothListsComeFromOneReaderInPlace) {
    EngineSeams seams = EngineSeams::system();
    for (int pass = 0; pass < 3; ++pass) {
        expectBothProcesses(seams.processes(), true);
        expectBothProcesses(seams.processGraph(), false);
    }
}

TEST_F(ProcessReaderEngine, APassTheReaderCannotServeReadsTheStatelessList) {
    EngineSeams seams = EngineSeams::system();
    expectBothProcesses(seams.processes(), true);
    // Grown past what the reader holds now, so it must allocate and cannot.
    for (int pid = 400; pid < 600; ++pid)
        tree.write("proc/" + std::to_string(pid) + "/stat", "");
    // Failing like realloc, this returns null and leaves the old block untouched. The 200 added
    // processes have an empty stat and must be left out, so both lists still hold two records.
    probe_reader_reallocate = [](void *, size_t) -> void * { return nullptr; };
    expectBothProcesses(seams.processes(), true);
    expectBothProcesses(seams.processGraph(), false);
    probe_reader_reallocate = realloc;
    expectBothProcesses(seams.processes(), true);
}

TEST_F(ProcessReaderEngine, TheArgumentSeamHandsOverTheExactBlock) {
    // The length is given because the text contains zero bytes: 8 characters up to "here", then
    // four more bytes make 12.
    const std::string block("tab\there\0\0\xff\0", 12);
    tree.write("proc/300/cmdline", block);
    EngineSeams seams = EngineSeams::system();
    EXPECT_EQ(seams.arguments(300), block);
    EXPECT_EQ(seams.arguments(301), std::nullopt) << "no cmdline: no arguments to read";
}

} // namespace
} // namespace caldrix
