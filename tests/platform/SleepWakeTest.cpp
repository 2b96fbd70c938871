/*
 * Checks that SystemSleepWake reports sleep and wake to its observers in both of its modes. On a
 * private bus, a connection that owns logind's name sends PrepareForSleep signals, and the tests
 * wait for the counts and then call settle() to catch surplus deliveries. Without logind, the
 * source compares two clocks that the test moves by hand, and checkClocks() gives its verdict at
 * once, with no waiting. Both groups collect results through observeInto().
 */
#include "platform/SleepWake.h"

#include "ChildProcess.h"
#include "DBusTestSupport.h"
#include "EventLoop.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>
#include <string>
#include <utility>
#include <vector>

namespace caldrix {

namespace {

using testing::ensureApplication;
using testing::PrivateBus;

struct Counts {
    int willSleep = 0;
    int didWake = 0;
};

// The callbacks keep a reference to counts, so it must be alive whenever the source may deliver an
// event.
void observeInto(SystemSleepWake &source, Counts &counts) {
    source.observe([&counts] { ++counts.willSleep; }, [&counts] { ++counts.didWake; });
}

// A true argument announces the sleep and counts in willSleep; false follows the wake and counts
// in didWake.
QDBusMessage prepareForSleep(bool start) {
    QDBusMessage signal =
        QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
    signal << start;
    return signal;
}

// A bus carrying a stand-in for logind, which owns its name and sends its signals.
class SleepWakeLogindTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        if (!bus.running())
            GTEST_SKIP() << bus.error();
        logind = bus.connect("logind");
        system = bus.connect("system");
        ASSERT_TRUE(logind.isConnected()) << logind.lastError().message().toStdString();
        ASSERT_TRUE(system.isConnected()) << system.lastError().message().toStdString();
        // The name must have its owner before a test builds a SystemSleepWake, which then finds
        // logind and reports usesLogind().
        ASSERT_TRUE(logind.registerService("org.freedesktop.login1"));
        // A bare object only gives the path something to answer with; the signals are sent as
        // messages on the connection, not emitted by it.
        ASSERT_TRUE(logind.registerObject("/org/freedesktop/login1", &manager));
    }

    // A blocking round trip on the listening connection, so that anything
    // already routed to it has arrived before the event loop is drained.
    void settle() {
        ASSERT_TRUE(system.interface()->isServiceRegistered("org.freedesktop.login1").value());
        QCoreApplication::processEvents();
    }

    PrivateBus bus;
    QDBusConnection logind{QString()};
    QDBusConnection system{QString()};
    QObject manager;
};

TEST_F(SleepWakeLogindTest, PrepareForSleepReachesObservers) {
    SystemSleepWake source(system);
    ASSERT_TRUE(source.usesLogind());
    Counts counts;
    observeInto(source, counts);

    ASSERT_TRUE(logind.send(prepareForSleep(true)));
    ASSERT_TRUE(waitUntil([&] { return counts.willSleep >= 1; }));
    // The wait ends at the first delivery; draining the rest lets the exact comparisons below
    // catch a signal delivered twice.
    settle();
    EXPECT_EQ(counts.willSleep, 1);
    EXPECT_EQ(counts.didWake, 0);

    ASSERT_TRUE(logind.send(prepareForSleep(false)));
    ASSERT_TRUE(waitUntil([&] { return counts.didWake >= 1; }));
    settle();
    EXPECT_EQ(counts.willSleep, 1);
    EXPECT_EQ(counts.didWake, 1);
}

TEST_F(SleepWakeLogindTest, EveryObserverIsCalled) {
    SystemSleepWake source(system);
    Counts first, second;
    observeInto(source, first);
    observeInto(source, second);

    ASSERT_TRUE(logind.send(prepareForSleep(false)));
    ASSERT_TRUE(waitUntil([&] { return first.didWake >= 1 && second.didWake >= 1; }));
    settle();
    EXPECT_EQ(first.didWake, 1);
    EXPECT_EQ(second.didWake, 1);
    EXPECT_EQ(first.willSleep + second.willSleep, 0);
}

TEST_F(SleepWakeLogindTest, SignalFromAnotherSenderIsIgnored) {
    SystemSleepWake source(system);
    Counts counts;
    observeInto(source, counts);
    QDBusConnection impostor = bus.connect("impostor");
    ASSERT_TRUE(impostor.isConnected());

    // Path, interface and member are the same as in logind's signal, so the sender is all that
    // tells them apart.
    ASSERT_TRUE(impostor.send(prepareForSleep(true)));
    // The round trip makes the bus route the impostor's signal before logind's.
    ASSERT_TRUE(impostor.interface()->isServiceRegistered("org.freedesktop.login1").value());
    ASSERT_TRUE(logind.send(prepareForSleep(false)));
    ASSERT_TRUE(waitUntil([&] { return counts.didWake >= 1; }));
    settle();
    // The forged sleep signal was routed ahead of the wake, so had it been accepted it would be
    // counted by now.
    EXPECT_EQ(counts.willSleep, 0);
    EXPECT_EQ(counts.didWake, 1);
}

// Clocks the test moves by hand.
class SleepWakeClockTest : public ::testing::Test {
protected:
    void SetUp() override { ensureApplication(); }

    // The functions read the members at each call, so a test moves time by changing boot or
    // monotonic after the source is built.
    SystemSleepWake::Clocks clocks() {
        return {[this] { return boot; }, [this] { return monotonic; }};
    }

    // Far apart at start, as after earlier suspends.
    double boot = 1000.0;
    // Only growth of the gap between two checks counts: the 990 seconds at the start cause no
    // wake, as NoChangeSinceStart shows.
    double monotonic = 10.0;
};

// Seconds added to each clock. The boot clock also runs during suspend, so {5, 8.5} stands for 5
// seconds awake and 3.5 asleep.
struct ClockStep {
    double monotonicAdvance;
    double bootAdvance;
};

struct ClockCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char *name;
    std::vector<ClockStep> steps; // one check after each
    int expectedWakes;
};

class SleepWakeClockJumpTest : public SleepWakeClockTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(SleepWakeClockJumpTest, WakesWhenBootClockRanAhead) {
    // Nothing listens at this address, so the connection stays unconnected and the source has to
    // use the clocks.
    QDBusConnection none = QDBusConnection::connectToBus("unix:path=/nonexistent/caldrix-bus", "sleepwake-none");
    {
        SystemSleepWake source(none, clocks());
        EXPECT_FALSE(source.usesLogind());
        Counts counts;
        observeInto(source, counts);
        for (const ClockStep &step : GetParam().steps) {
            monotonic += step.monotonicAdvance;
            boot += step.bootAdvance;
            source.checkClocks();
        }
        EXPECT_EQ(counts.didWake, GetParam().expectedWakes);
        EXPECT_EQ(counts.willSleep, 0);
    }
    // Dropped only after the inner block has destroyed the source built on it.
    QDBusConnection::disconnectFromBus("sleepwake-none");
}

// The gap must grow by more than 2 seconds within one check: exactly 2 gives no wake, 3 gives one.
// Each check starts from a new baseline, so two drifts of 1.5 give none although they add up to 3,
// and one jump is not reported again at the following checks. A shrinking gap is no wake.
INSTANTIATE_TEST_SUITE_P(
    Fallback, SleepWakeClockJumpTest,
    ::testing::Values(ClockCase{"NoChangeSinceStart", {{0, 0}}, 0}, ClockCase{"BootJumpsThreeSeconds", {{0, 3}}, 1},
                      ClockCase{"BootJumpsOneSecond", {{0, 1}}, 0},
                      ClockCase{"BootJumpsExactlyTwoSeconds", {{0, 2}}, 0},
                      ClockCase{"BothClocksRun", {{5, 5}, {5, 5}}, 0}, ClockCase{"SuspendBetweenChecks", {{5, 8.5}}, 1},
                      ClockCase{"SmallDriftsDoNotAddUp", {{0, 1.5}, {0, 1.5}}, 0},
                      ClockCase{"OneWakePerJump", {{0, 3}, {0, 0}, {5, 5}}, 1},
                      ClockCase{"TwoSuspends", {{0, 3}, {5, 5}, {0, 4}}, 2}, ClockCase{"GapShrinks", {{3, 0}}, 0}),
    [](const ::testing::TestParamInfo<ClockCase> &info) { return std::string(info.param.name); });

// Here the bus works but nobody owns logind's name, which must lead to the clocks just as a failed
// connection does.
TEST_F(SleepWakeClockTest, BusWithoutLogindUsesClocks) {
    PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << bus.error();
    QDBusConnection system = bus.connect("system");
    ASSERT_TRUE(system.isConnected());

    SystemSleepWake source(system, clocks());
    EXPECT_FALSE(source.usesLogind());
    Counts counts;
    observeInto(source, counts);
    boot += 3;
    source.checkClocks();
    EXPECT_EQ(counts.didWake, 1);
    EXPECT_EQ(counts.willSleep, 0);
}

} // namespace

} // namespace caldrix
