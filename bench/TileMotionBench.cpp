// The overview's three tiles on busy samples in a shown offscreen window,
// among 1,000 idle children: 30 s moving, then 30 s with the window minimised
// as the visibility probe reads it, the CPU time of each half from
// /proc/self/stat, against `top -b -d 1 -n 30` running over the moving half.
// Goals: moving tiles cost at most top's CPU time, minimised at most a tenth.

#include "app/components/mascot/FlameVisibility.h"
#include "app/overview/views/CPUActivityChip.h"
#include "app/overview/views/OverviewMetrics.h"
#include "app/render/HeadlessApplication.h"
#include "app/text/AppLocalization.h"
#include "BenchFolder.h"
#include "BenchSupport.h"
#include "EventLoopRun.h"
#include "platform/Appearance.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

namespace {

using namespace caldrix;

constexpr int seconds = 30;

// Tells the probe what the window system now says and lets it check.
void report(OverviewMetrics &tiles, FlameVisibility::WindowState &window, FlameVisibility::WindowState state) {
    window = state;
    tiles.visibility()->recheck();
    QApplication::processEvents();
}

} // namespace

int main(int argc, char **argv) {
    const bench::BenchFolder home("tile_motion");
    setenv("HOME", home.path().c_str(), 1); // no rc file for top
    bench::IdleChildren children(1000);     // before any thread
    AppLocalization::create({"--render-bench", "--preview-language", "en"});
    HeadlessApplication headless(argc, argv);
    Appearance::shared().overrideReduceMotion(false); // the headless set-up turns motion off

    // The offscreen platform reports no minimising: the probe reads this.
    FlameVisibility::WindowState window{true, false, true};
    FlameVisibility::setStateReader([&window](const QWidget &) { return window; });

    ObservedValue<bool> compact{false};
    OverviewMetrics tiles(SharedSnapshot(MonitorSnapshot(MonitorSnapshot::Fields{})), false, compact);
    tiles.setDemo(MetricDemo::busy);
    tiles.resize(820, 300);
    tiles.show();
    report(tiles, window, {true, false, true});
    bool movedWhenShown = tiles.motion() && tiles.chip()->ticking();

    double topBefore = bench::childrenCpuSeconds();
    std::thread top([] { bench::runQuietly({"top", "-b", "-d", "1", "-n", std::to_string(seconds)}); });
    double moving = bench::runEventLoopFor(seconds);
    top.join();
    double topCost = bench::childrenCpuSeconds() - topBefore;

    report(tiles, window, {true, true, true});
    bool stoppedWhenMinimised = !tiles.motion() && !tiles.chip()->ticking();
    double minimised = bench::runEventLoopFor(seconds);
    FlameVisibility::setStateReader({});

    std::cout << "\noverview tiles on busy samples among 1,000 idle children, CPU seconds over " << seconds << " s\n"
              << "  moving            " << bench::fixed(moving, 3) << "   " << bench::fixed(moving / topCost, 2)
              << " x top   goal <= 1     " << (moving <= topCost ? "met" : "MISSED") << "\n"
              << "  minimised         " << bench::fixed(minimised, 3) << "   " << bench::fixed(minimised / topCost, 2)
              << " x top   goal <= 0.1   " << (minimised <= topCost / 10 ? "met" : "MISSED") << "\n"
              << "  top -b -d 1 -n " << seconds << " " << bench::fixed(topCost, 3) << "\n"
              << "  tiles moved when shown: " << (movedWhenShown ? "yes" : "no")
              << ", stopped when minimised: " << (stoppedWhenMinimised ? "yes" : "no") << "\n";
    return 0;
}
