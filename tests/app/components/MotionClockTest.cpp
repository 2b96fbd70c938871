/*
 * Checks when the motion clock runs, whom it calls on a tick and at what rate, and how
 * subscriptions end. Most tests give the clock a time source that reads a local variable, move
 * that variable and call tick() by hand, so the instants are exact and no event loop is needed.
 * One test waits on the real timer instead. A subscription is a handle: resetting it, or assigning
 * over it, ends the calls, and the clock stops with the last one.
 */
#include "app/components/MotionClock.h"

#include "EventLoop.h"
#include "OffscreenApplication.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <QCoreApplication>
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
    now = 8; // a frame later: one call per frame at most
    clock.tick();
    EXPECT_EQ(first.size(), 1u);
    EXPECT_EQ(second.size(), 2u);

    // The new subscription is made before the assignment ends the old one, so the count goes from
    // 1 to 2 and back to 1.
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
    // The callback holds first and second by reference, so it sees second although that is
    // assigned later. It ends its own subscription while running, then ends second before its
    // turn, so one call is counted and not two.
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
    // Time here is the number of ticks so far, so the callback gets the count before its own
    // increment: 0, 1, 2. Each tick moves time a whole second, so no rate limit holds a call back.
    MotionClock clock([&] { return double(ticks); });
    std::vector<double> instants;
    MotionClock::Subscription subscription = clock.subscribe([&](double at) {
        instants.push_back(at);
        ++ticks;
    });
    ASSERT_TRUE(waitUntil([&] { return ticks >= 3; }));
    EXPECT_EQ(instants, (std::vector<double>{0, 1, 2}));
}

// One second of ticks at rate, with jitter of up to a fifth of a tick on
// every other one, from the instant now.
void tickOneSecond(MotionClock &clock, double &now, int rate) {
    double start = now;
    for (int tick = 1; tick <= rate; ++tick) {
        // At rate 30, tick 1 falls at 1/30 and tick 2 at 2.2/30, so the gaps alternate between 1.2
        // and 0.8 of a tick.
        now = start + (tick + (tick % 2 == 0 ? 0.2 : 0.0)) / rate;
        clock.tick();
    }
    // An even last tick lies past the second, at 30.2/30. Setting the time back keeps drift out of
    // the next second, whose first tick at 31/30 is still later.
    now = start + 1;
}

// Subscribers asking 10, 15 and 30 frames a second share one clock ticking
// at 30, each called at its own rate and at even intervals.
TEST(MotionRates, EachSubscriberIsCalledAtItsOwnRate) {
    offscreenApplication();
    double now = 100;
    MotionClock clock([&] { return now; });
    struct Asked {
        int rate;
        std::vector<double> calls;
        // Declared after calls, so it is destroyed first and the callback never outlives the
        // vector it writes to.
        MotionClock::Subscription subscription;
    };
    std::vector<std::unique_ptr<Asked>> asked;
    for (int rate : {10, 15, 30}) {
        auto subscriber = std::make_unique<Asked>();
        subscriber->rate = rate;
        Asked *calls = subscriber.get();
        subscriber->subscription = clock.subscribe([calls](double at) { calls->calls.push_back(at); }, rate);
        asked.push_back(std::move(subscriber));
    }
    EXPECT_EQ(clock.framesPerSecond(), 30);
    for (int second = 0; second < 3; ++second)
        tickOneSecond(clock, now, 30);
    for (const auto &subscriber : asked) {
        SCOPED_TRACE("asked " + std::to_string(subscriber->rate));
        EXPECT_NEAR(double(subscriber->calls.size()), 3.0 * subscriber->rate, 3) << "within one a second";
        double period = 1.0 / subscriber->rate;
        for (std::size_t call = 1; call < subscriber->calls.size(); ++call) {
            double gap = subscriber->calls[call] - subscriber->calls[call - 1];
            // The bounds let jitter through but not a missed beat. At 15 a second the period is
            // two ticks, so a gap of three is at least 1.4 periods and fails; at 30 the jitter
            // gives 0.8 to 1.2 and passes.
            EXPECT_GT(gap, period * 0.75) << "call " << call;
            EXPECT_LT(gap, period * 1.35) << "call " << call;
        }
    }
}

TEST(MotionRates, TheClockTicksAtTheHighestRateAsked) {
    offscreenApplication();
    double now = 5;
    MotionClock clock([&] { return now; });
    EXPECT_EQ(clock.framesPerSecond(), 0);

    int calls = 0;
    MotionClock::Subscription slow = clock.subscribe([&](double) { ++calls; }, 10);
    EXPECT_EQ(clock.framesPerSecond(), 10) << "with only 10 asked";
    EXPECT_TRUE(clock.running());
    // Alone on the clock, it is called at every tick, early or late.
    for (double offset : {0.1, 0.198, 0.305, 0.4, 0.495}) {
        // The gaps run from 0.095 to 0.107 against a period of 0.1, so waiting for a full period
        // would skip some of these ticks.
        now = 5 + offset;
        clock.tick();
    }
    EXPECT_EQ(calls, 5);

    MotionClock::Subscription fast = clock.subscribe([](double) {}, 15);
    EXPECT_EQ(clock.framesPerSecond(), 15);
    fast.setFramesPerSecond(30);
    EXPECT_EQ(clock.framesPerSecond(), 30);
    fast.setFramesPerSecond(200);
    EXPECT_EQ(clock.framesPerSecond(), MotionClock::maxFramesPerSecond) << "held at the highest rate";
    fast.reset();
    EXPECT_EQ(clock.framesPerSecond(), 10) << "slows down when the fast one leaves";
    slow.setFramesPerSecond(0);
    EXPECT_EQ(clock.framesPerSecond(), 1) << "at least once a second";
    slow.reset();
    EXPECT_EQ(clock.framesPerSecond(), 0);
    EXPECT_FALSE(clock.running());
}

// A subscriber that asks for more frames is called sooner, not after the
// rest of its slow period.
TEST(MotionRates, AFasterRateTakesEffectAtOnce) {
    offscreenApplication();
    double now = 0;
    MotionClock clock([&] { return now; });
    std::vector<double> calls;
    MotionClock::Subscription subscription = clock.subscribe([&](double at) { calls.push_back(at); }, 1);
    // Raises the clock to 30, so the subscriber asking for 1 is no longer alone on it and is not
    // simply called at every tick.
    MotionClock::Subscription pace = clock.subscribe([](double) {}, 30);
    now = 0.01;
    clock.tick();
    ASSERT_EQ(calls.size(), 1u);
    subscription.setFramesPerSecond(30);
    for (int tick = 1; tick <= 3; ++tick) {
        now = 0.01 + tick / 30.0;
        clock.tick();
    }
    // One call at 0.01 and one at each of the three ticks after the change; at the old rate the
    // next would be due near 1.01.
    EXPECT_EQ(calls.size(), 4u);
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
