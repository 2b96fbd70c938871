#include "EventLoop.h"
#include "OffscreenApplication.h"
#include "components/MotionClock.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace caldrix {
namespace {

TEST(MotionClock, RunsOnlyWhileSomeoneSubscribes) {
    offscreenApplication();
    double now = 5;
    MotionClock clock([&] { return now; });
    EXPECT_FALSE(clock.running());

    std::vector<double> first, second;
    MotionClock::Subscription a = clock.subscribe([&](double at) { first.push_back(at); });
    MotionClock::Subscription b = clock.subscribe([&](double at) { second.push_back(at); });
    EXPECT_TRUE(clock.running());
    EXPECT_EQ(clock.subscribers(), 2u);

    now = 7.5;
    clock.tick();
    EXPECT_EQ(first, std::vector<double>{7.5});
    EXPECT_EQ(second, std::vector<double>{7.5});

    a.reset();
    EXPECT_TRUE(clock.running());
    MotionClock::Subscription moved = std::move(b);
    EXPECT_EQ(clock.subscribers(), 1u) << "a move keeps the one subscription";
    clock.tick();
    EXPECT_EQ(first.size(), 1u);
    EXPECT_EQ(second.size(), 2u);

    moved = clock.subscribe([](double) {});
    EXPECT_EQ(clock.subscribers(), 1u) << "assigning over a subscription ends it";
    moved.reset();
    EXPECT_FALSE(clock.running());
    EXPECT_EQ(clock.subscribers(), 0u);
}

// A subscriber that leaves, or makes another leave, during a tick.
TEST(MotionClock, SubscribersMayLeaveDuringATick) {
    offscreenApplication();
    MotionClock clock([] { return 1.0; });
    int calls = 0;
    MotionClock::Subscription second;
    MotionClock::Subscription first = clock.subscribe([&](double) {
        ++calls;
        first.reset();
        second.reset();
    });
    second = clock.subscribe([&](double) { ++calls; });
    clock.tick();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(clock.running());
    clock.tick();
    EXPECT_EQ(calls, 1);
}

TEST(MotionClock, ASubscriptionMayOutliveItsClock) {
    offscreenApplication();
    MotionClock::Subscription kept;
    {
        MotionClock clock;
        kept = clock.subscribe([](double) {});
        EXPECT_TRUE(kept.active());
    }
    EXPECT_FALSE(kept.active());
    kept.reset();
}

// The timer hands the clock's own instants while someone subscribes.
TEST(MotionClock, TheTimerTicksWithTheClocksInstants) {
    offscreenApplication();
    int ticks = 0;
    MotionClock clock([&] { return double(ticks); });
    std::vector<double> instants;
    MotionClock::Subscription subscription = clock.subscribe([&](double at) {
        instants.push_back(at);
        ++ticks;
    });
    ASSERT_TRUE(turnUntil([&] { return ticks >= 3; }));
    EXPECT_EQ(instants, (std::vector<double>{0, 1, 2}));
}

TEST(MotionClock, EaseInOutStartsAndEndsSlowly) {
    EXPECT_EQ(easeInOut(0), 0);
    EXPECT_EQ(easeInOut(1), 1);
    EXPECT_NEAR(easeInOut(0.5), 0.5, 1e-6);
    EXPECT_LT(easeInOut(0.1), 0.1);
    EXPECT_GT(easeInOut(0.9), 0.9);
    EXPECT_NEAR(easeInOut(0.25) + easeInOut(0.75), 1, 1e-6) << "symmetric";
    EXPECT_EQ(easeInOut(-1), 0);
    EXPECT_EQ(easeInOut(2), 1);
}

} // namespace
} // namespace caldrix
