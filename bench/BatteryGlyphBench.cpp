// The Battery page on battery in a shown offscreen window: 60 s with the
// glyph still (the visibility probe reads the window as minimised), then 60 s
// with it moving while `top -b -d 1 -n 60` runs, the CPU time of each half
// from /proc/self/stat. Goal: what the moving glyph adds costs at most top's
// CPU time over the same minute.

#include "app/battery/views/BatteryArtwork.h"
#include "app/battery/views/BatteryTiles.h"
#include "app/battery/views/BatteryView.h"
#include "app/components/mascot/FlameVisibility.h"
#include "app/render/HeadlessApplication.h"
#include "app/store/CaldrixStore.h"
#include "app/text/AppLocalization.h"
#include "BenchFolder.h"
#include "BenchSupport.h"
#include "EventLoopRun.h"
#include "platform/Appearance.h"
#include "platform/UserDefaults.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

namespace {

using namespace caldrix;

constexpr int seconds = 60;

MonitorSnapshot onBattery() {
    MonitorSnapshot::Fields fields;
    fields.date = Date::fromUnix(1'700'000'000);
    BatteryReading reading = BatteryReading::empty(fields.date, BatteryAvailability::available);
    reading.state = BatteryState::onBattery;
    reading.charge = 54.4;
    reading.health = 87;
    reading.cycles = 412;
    reading.minutesRemaining = 143;
    MonitorSnapshot snapshot(std::move(fields));
    snapshot.battery = BatteryDashboard(reading, BatteryArchive{}, std::nullopt, 6.26);
    return snapshot;
}

// Tells the probe what the window system now says and lets it check.
void report(BatteryArtwork &glyph, FlameVisibility::WindowState &window, FlameVisibility::WindowState state) {
    window = state;
    glyph.visibility()->recheck();
    QApplication::processEvents();
}

} // namespace

int main(int argc, char **argv) {
    const bench::BenchFolder home("battery_glyph");
    setenv("HOME", home.path().c_str(), 1); // no rc file for top
    AppLocalization::create({"--render-bench", "--preview-language", "en"});
    HeadlessApplication headless(argc, argv);
    Appearance::shared().overrideReduceMotion(false); // the headless set-up turns motion off

    // The offscreen platform reports no minimising: the probe reads this.
    FlameVisibility::WindowState window{true, true, true};
    FlameVisibility::setStateReader([&window](const QWidget &) { return window; });

    UserDefaults defaults(QString::fromStdString((home / "settings.conf").string()));
    StoreServices services;
    services.defaults = &defaults;
    CaldrixStore store(onBattery(), (home / "data").string(), services);
    BatteryView page(store, store);
    page.resize(900, 700);
    page.show();
    BatteryArtwork &glyph = *page.chargeSummary()->artwork();
    report(glyph, window, {true, true, true});
    bool stillWhenMinimised = !glyph.motion() && !glyph.ticking();
    double still = bench::runEventLoopFor(seconds);

    report(glyph, window, {true, false, true});
    bool movedWhenShown = glyph.motion() && glyph.ticking();
    double topBefore = bench::childrenCpuSeconds();
    std::thread top([] { bench::runQuietly({"top", "-b", "-d", "1", "-n", std::to_string(seconds)}); });
    double moving = bench::runEventLoopFor(seconds);
    top.join();
    double topCost = bench::childrenCpuSeconds() - topBefore;
    FlameVisibility::setStateReader({});

    double extra = moving - still;
    std::cout << "\nbattery page on battery, CPU seconds over " << seconds << " s\n"
              << "  glyph still       " << bench::fixed(still, 3) << "\n"
              << "  glyph moving      " << bench::fixed(moving, 3) << "\n"
              << "  motion's extra    " << bench::fixed(extra, 3) << "   " << bench::fixed(extra / topCost, 2)
              << " x top   goal <= 1     " << (extra <= topCost ? "met" : "MISSED") << "\n"
              << "  top -b -d 1 -n " << seconds << " " << bench::fixed(topCost, 3) << "\n"
              << "  glyph still when minimised: " << (stillWhenMinimised ? "yes" : "no")
              << ", moved when shown: " << (movedWhenShown ? "yes" : "no") << "\n";
    return 0;
}
