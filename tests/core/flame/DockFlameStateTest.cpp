/*
 * Checks how a machine snapshot becomes a flame face, first for a single snapshot and then over
 * time. One table feeds snapshots to DockFlameState::measured, which keeps no memory; the
 * scenarios after it drive a DockFlameStateMachine through update, often by way of run, which
 * makes a snapshot for each second and collects the faces shown. Time comes from the dates in the
 * snapshots, so ten minutes pass without any waiting. A machine carries its face and its waiting
 * time from one update to the next, so each scenario starts with a new one.
 */
#include "core/flame/DockFlameState.h"

#include "FlameFixtures.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace caldrix {
namespace dock_flame_state {
namespace {

using namespace caldrix::testing;

// The snapshot is taken by value, so the caller's copy stays as it was and calls can nest around
// withFans.
MonitorSnapshot withThermal(MonitorSnapshot snapshot, Thermal thermal) {
    snapshot.thermal = thermal;
    return snapshot;
}

TEST(DockFlameState, MeasuredFromOneSnapshot) {
    struct Case {
        std::string name;
        MonitorSnapshot snapshot;
        DockFlameState expected;
    };
    // A CPU of 50 alone would read as focused, so the unknown expected for this snapshot can come
    // from nothing but the error text.
    MonitorSnapshot failed = machineAt(0, 50);
    failed.error = "probe failed";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The rows also fix which signal wins. Serious heat beats fans at takeoff (melting, not
    // panic), vacuum beats fair heat (frazzled, not sweating), and fair heat beats a busy CPU.
    // Fans count when their reading is at most 15 s old and not dated after the snapshot, and when
    // at least one fan is plausible. If they don't count, the CPU decides with 35 as the lowest
    // focused value: takeoff with an unusable reading gives calm at 10 and focused at 50.
    const Case cases[] = {
        {"an error text", failed, DockFlameState::unknown},
        {"no CPU", machineAt(0, std::nullopt), DockFlameState::unknown},
        {"CPU -1", machineAt(0, -1), DockFlameState::unknown},
        {"CPU 100.5", machineAt(0, 100.5), DockFlameState::unknown},
        {"CPU NaN", machineAt(0, nan), DockFlameState::unknown},
        {"CPU infinite", machineAt(0, inf), DockFlameState::unknown},
        {"CPU 0", machineAt(0, 0), DockFlameState::calm},
        {"CPU 100", machineAt(0, 100), DockFlameState::focused},
        {"CPU 34.9", machineAt(0, 34.9), DockFlameState::calm},
        {"CPU 35", machineAt(0, 35), DockFlameState::focused},
        {"fair at 90 %", withThermal(machineAt(0, 90), Thermal::fair), DockFlameState::sweating},
        {"serious with fans at takeoff",
         withThermal(withFans(machineAt(0, 10), FanLevel::takeoff, 0), Thermal::serious), DockFlameState::melting},
        {"critical", withThermal(machineAt(0, 10), Thermal::critical), DockFlameState::melting},
        {"takeoff 15 s old", withFans(machineAt(0, 10), FanLevel::takeoff, 15), DockFlameState::panic},
        {"takeoff 15.1 s old", withFans(machineAt(0, 10), FanLevel::takeoff, 15.1), DockFlameState::calm},
        {"takeoff dated after the snapshot", withFans(machineAt(0, 50), FanLevel::takeoff, -1),
         DockFlameState::focused},
        {"vacuum", withThermal(withFans(machineAt(0, 10), FanLevel::vacuum, 0), Thermal::fair),
         DockFlameState::frazzled},
        {"a lone fan with maximum 0", withFans(machineAt(0, 10), FanLevel::takeoff, 0, {Fan{0, 0, 0.0}}),
         DockFlameState::calm},
        {"a lone fan with maximum 20,001", withFans(machineAt(0, 10), FanLevel::takeoff, 0, {Fan{0, 3000, 20001.0}}),
         DockFlameState::calm},
        {"a lone fan above its maximum", withFans(machineAt(0, 10), FanLevel::takeoff, 0, {Fan{0, 7000, 6000.0}}),
         DockFlameState::calm},
        {"another plausible fan beside it",
         withFans(machineAt(0, 10), FanLevel::takeoff, 0, {Fan{0, 7000, 6000.0}, Fan{1, 5900, 6000.0}}),
         DockFlameState::panic},
        {"stale at takeoff",
         withFans(machineAt(0, 10), FanLevel::takeoff, 0, {Fan{0, 3000, 6000.0}}, FanAvailability::stale),
         DockFlameState::calm},
        {"unavailable at takeoff",
         withFans(machineAt(0, 40), FanLevel::takeoff, 0, {Fan{0, 3000, 6000.0}}, FanAvailability::unavailable),
         DockFlameState::focused},
        {"fanless", withFans(machineAt(0, 10), FanLevel::takeoff, 0, {}, FanAvailability::fanless),
         DockFlameState::calm},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DockFlameState::measured(c.snapshot).rawValue(), DockFlameState(c.expected).rawValue()) << c.name;
}

// One snapshot a second from `from` to `to` seconds, each made by make(t);
// the states the machine showed, by second.
std::vector<DockFlameState> run(DockFlameStateMachine &machine, int from, int to,
                                const std::function<MonitorSnapshot(int)> &make) {
    // Both ends are included, so shown[i] belongs to second from + i: with from = 1, shown[60] is
    // the face at 61 s.
    std::vector<DockFlameState> shown;
    for (int second = from; second <= to; ++second)
        shown.push_back(machine.update(make(second)));
    return shown;
}

TEST(DockFlameState, TheMachineHoldsItsFacesSteady) {
    {
        SCOPED_TRACE("the first measured state shows at once");
        DockFlameStateMachine machine;
        // A machine that has seen nothing is unknown, and it leaves that state without a waiting
        // time.
        EXPECT_EQ(machine.state(), DockFlameState::unknown);
        EXPECT_EQ(machine.update(machineAt(0, 50)), DockFlameState::focused);
    }
    {
        SCOPED_TRACE("focused holds at 30 % for ten minutes");
        DockFlameStateMachine machine;
        machine.update(machineAt(0, 50));
        // A single snapshot at 30 % would read as calm, being below 35. The machine needs a lower
        // figure to leave focused than to enter it, so a load hovering around 35 doesn't make the
        // face flicker.
        std::vector<DockFlameState> shown = run(machine, 1, 600, [](int t) { return machineAt(t, 30); });
        EXPECT_EQ(std::count(shown.begin(), shown.end(), DockFlameState::focused), 600);
    }
    {
        SCOPED_TRACE("at 24 % calm shows after 60 s");
        DockFlameStateMachine machine;
        machine.update(machineAt(0, 50));
        // The 60 s run from the first calm sample at 1 s, not from the last focused one at 0 s, so
        // the change is due at 61 s.
        std::vector<DockFlameState> shown = run(machine, 1, 61, [](int t) { return machineAt(t, 24); });
        EXPECT_EQ(shown[58], DockFlameState::focused) << "59 s after the first calm sample at 1 s";
        EXPECT_EQ(shown[59], DockFlameState::focused) << "at 60 s";
        EXPECT_EQ(shown[60], DockFlameState::calm) << "at 61 s, 60 s after the first";
    }
    {
        SCOPED_TRACE("calm at 40 % becomes focused after 20 s");
        DockFlameStateMachine machine;
        machine.update(machineAt(0, 10));
        // Going up is quicker than going down: the first sample at 1 s plus 20 s makes 21 s, which
        // is index 20.
        std::vector<DockFlameState> shown = run(machine, 1, 21, [](int t) { return machineAt(t, 40); });
        EXPECT_EQ(shown[19], DockFlameState::calm) << "19 s after the first 40 % sample";
        EXPECT_EQ(shown[20], DockFlameState::focused) << "20 s after it";
    }
    {
        SCOPED_TRACE("takeoff shows panic after 5 s");
        DockFlameStateMachine machine;
        machine.update(machineAt(0, 10));
        // The fan reading gets age 0 in every snapshot; with one fixed measuring date it would
        // grow older as the seconds pass. Takeoff is first seen at 1 s, so panic is due at 6 s,
        // index 5.
        std::vector<DockFlameState> shown =
            run(machine, 1, 6, [](int t) { return withFans(machineAt(t, 10), FanLevel::takeoff, 0); });
        EXPECT_EQ(shown[4], DockFlameState::calm);
        EXPECT_EQ(shown[5], DockFlameState::panic);
    }
    {
        SCOPED_TRACE("snapshots 16 s apart");
        DockFlameStateMachine machine;
        machine.update(machineAt(0, 10));
        // Calm to focused would normally take 20 s. After a gap this long the earlier samples say
        // nothing about the time between, so the new state shows at once.
        EXPECT_EQ(machine.update(machineAt(16, 80)), DockFlameState::focused);
    }
    {
        SCOPED_TRACE("a clock set back an hour");
        DockFlameStateMachine machine;
        machine.update(machineAt(0, 10));
        machine.update(machineAt(1, 10));
        // The jump back counts as a break like a long gap. The sample after it, one second later
        // on the new clock, has to wait again, which shows that the machine now measures from the
        // new date and isn't stuck waiting for the old one to come round.
        EXPECT_EQ(machine.update(machineAt(-3600, 80)), DockFlameState::focused) << "shown at once";
        EXPECT_EQ(machine.update(machineAt(-3599, 10)), DockFlameState::focused)
            << "then an ordinary sample: calm must wait";
    }
}

} // namespace
} // namespace dock_flame_state
} // namespace caldrix
