// The hand-off of results computed off the main thread.
#include "platform/MainThread.h"

#include "EventLoop.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <thread>

namespace caldrix {
namespace {

using namespace std::chrono_literals;

// Run in a process of its own (OWN_PROCESS): no application object exists yet.
TEST(MainThread, DoesNothingWithoutAnApplicationObject) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    auto alive = std::make_shared<bool>(true);
    bool ran = false;
    toMainThread(alive, [&] { ran = true; });
    EXPECT_FALSE(ran);
}

TEST(MainThread, RunsWhatAnotherThreadPostsOnTheMainThread) {
    coreApplication();
    auto alive = std::make_shared<bool>(true);
    std::atomic<bool> ran{false};
    std::thread::id ranOn;
    std::thread poster([&] {
        toMainThread(alive, [&] {
            ranOn = std::this_thread::get_id();
            ran = true;
        });
    });
    poster.join();
    EXPECT_FALSE(ran) << "not inside the poster's call";
    ASSERT_TRUE(waitUntil([&] { return ran.load(); }));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(MainThread, DropsTheFunctionOnceItsOwnerIsGone) {
    coreApplication();
    struct Case {
        const char *name;
        bool reset; // the handle is released rather than marked false
    };
    for (const Case &c : {Case{"marked false", false}, Case{"released", true}}) {
        SCOPED_TRACE(c.name);
        auto alive = std::make_shared<bool>(true);
        bool ran = false;
        toMainThread(alive, [&] { ran = true; });
        if (c.reset)
            alive.reset();
        else
            *alive = false;
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
        EXPECT_FALSE(ran);
    }
}

} // namespace
} // namespace caldrix
