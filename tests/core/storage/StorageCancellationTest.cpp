/*
 * Checks that a cancellation flag starts clear, stays set when cancelled again, and is seen by a
 * thread that polls it while another thread sets it.
 */
#include "core/storage/StorageCancellation.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace caldrix {
namespace {

TEST(StorageCancellation, StartsClearAndStaysCancelled) {
    StorageCancellation flag;
    EXPECT_FALSE(flag.cancelled());
    flag.cancel();
    EXPECT_TRUE(flag.cancelled());
    flag.cancel();
    EXPECT_TRUE(flag.cancelled());
}

TEST(StorageCancellation, PollingThreadSeesACancelFromAnother) {
    auto flag = std::make_shared<StorageCancellation>();
    std::atomic<long> polls{0};
    std::thread scanner([flag, &polls] {
        while (!flag->cancelled())
            polls.fetch_add(1, std::memory_order_relaxed);
    });
    // Waiting for the first poll makes sure the loop was entered while the flag was still clear.
    while (polls.load(std::memory_order_relaxed) == 0)
        std::this_thread::yield();
    flag->cancel();
    scanner.join(); // hangs if the cancel is never seen
    EXPECT_TRUE(flag->cancelled());
}

} // namespace
} // namespace caldrix
