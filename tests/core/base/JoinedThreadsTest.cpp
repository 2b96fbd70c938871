/*
 * Checks that JoinedThreads counts the jobs still running, waits for them up to a deadline and
 * joins them when it is destroyed. A Gate holds one job open, so the first test decides when the
 * idle wait may succeed; the second leaves all waiting to the destructor.
 */
#include "core/base/JoinedThreads.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace caldrix {
namespace {

using namespace std::chrono_literals;

// A job that runs until the test lets it end.
class Gate {
public:
    void wait() {
        std::unique_lock lock(m_lock);
        // The 20 s cap ends the job even if open() is never called, so a failing test does not
        // hang while its threads are joined.
        m_open.wait_for(lock, 20s, [this] { return m_opened; });
    }
    void open() {
        std::lock_guard lock(m_lock);
        m_opened = true;
        m_open.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_open;
    bool m_opened = false;
};

TEST(JoinedThreads, WaitIdleGivesUpAtItsDeadlineAndReturnsAsSoonAsJobsEnd) {
    JoinedThreads threads;
    EXPECT_TRUE(threads.waitIdle(0)) << "nothing runs";
    Gate gate;
    threads.start([&] { gate.wait(); });
    threads.start([] {});
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(threads.waitIdle(0.2));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(threads.running(), 1);

    // The gate opens about 50 ms into a wait that may last 10 s, so a return within 5 s shows that
    // the end of the job ends the wait.
    std::thread opener([&] {
        std::this_thread::sleep_for(50ms);
        gate.open();
    });
    started = std::chrono::steady_clock::now();
    EXPECT_TRUE(threads.waitIdle(10));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(threads.running(), 0);
    opener.join();
}

TEST(JoinedThreads, JoinAllWaitsForEveryJob) {
    std::atomic<int> done{0};
    {
        JoinedThreads threads;
        for (int job = 0; job < 8; ++job)
            threads.start([&] {
                std::this_thread::sleep_for(10ms);
                ++done;
            });
    } // the destructor joins
    EXPECT_EQ(done.load(), 8);
}

} // namespace
} // namespace caldrix
