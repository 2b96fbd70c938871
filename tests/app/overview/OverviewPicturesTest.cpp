/*
 * Draws the overview page to PNG files for five states of the machine, in both layouts and both
 * colour schemes, with one more state in Czech. The scene functions each build a snapshot with a
 * matching roast; write() publishes the pair, lays a rendered page out on a backdrop and saves it
 * once per scheme. The checks cover only that each file is written, so the look of the pictures is
 * left to whoever opens them.
 */
#include "app/overview/views/OverviewView.h"
#include "core/roast/RoastEngine.h"
#include "DesktopLocale.h"
#include "OverviewFixtures.h"

#include <QVBoxLayout>

namespace caldrix::overview {
namespace {

// A quarter of an hour of whole-machine CPU ending at the snapshot's date.
std::vector<CPUPoint> history(double level) {
    // Ninety points ten seconds apart: index 0 lies 891 seconds before the snapshot and index 89
    // one second before. The sine swings the level by up to 40% and the remainder adds 0 to 2, so
    // a level of 70 peaks at no more than 98 + 2 = 100.
    std::vector<CPUPoint> points;
    for (int index = 0; index < 90; ++index)
        points.push_back({Date::fromUnix(nowUnix - 1 - (89 - index) * 10.0),
                          level * (1 + 0.4 * std::sin(index / 7.0)) + (index % 5) * 0.5});
    return points;
}

Finding finding(const std::string &id, FindingKind kind, const std::string &title, const std::string &explanation) {
    // Dated five minutes before the fixed present, so the age of a finding is the same on every
    // run.
    return Finding{id, kind, title, explanation, std::nullopt, {}, Date::fromUnix(nowUnix - 300)};
}

struct Scene {
    // Becomes the start of the picture's file name, so two scenes with one name would overwrite
    // each other.
    const char *name;
    MonitorSnapshot snapshot;
    Roast roast;
};

// What the roast engine says of snapshot, with the preview's fixed decks.
Roast roastOf(const MonitorSnapshot &snapshot) {
    // A new engine for each call, so no scene's roast depends on which scenes were made before it.
    RoastEngine engine;
    engine.choices = RoastEngine::fixedSeeds();
    return engine.make(snapshot, false);
}

// Also the base of starting(), so a change here alters that scene's pictures too.
Scene calm() {
    ApplicationGroup sync = unassignedGroup(21, "syncthing", {"syncthing"}, 0.2);
    sync.subtitle = "Unassigned process"; // as the engine writes it
    MonitorSnapshot snapshot = readySnapshot(
        {applicationGroup(1, "Editor", 6, 900ull << 20, 2), applicationGroup(10, "Browser", 3.5, 1400ull << 20, 3),
         systemGroup(20, 1.2), applicationGroup(30, "Terminal", 0.4, 90ull << 20), sync},
        8, 6);
    snapshot.history = history(6);
    addMachineReadings(snapshot, 9ull << 30, 256ull << 20, 1200);
    // The roast is made last, once history and machine readings are in, because it is drawn from
    // the snapshot as it stands.
    return {"calm", snapshot, roastOf(snapshot)};
}

Scene busy() {
    PictureData data = pictureData();
    MonitorSnapshot snapshot = snapshotOf(
        data.groups, data.services,
        {finding("high", FindingKind::highCPU, "Editor is using a lot of CPU", "Above 80% of one core for a minute."),
         finding("forgotten", FindingKind::forgotten, "vite may be forgotten", "Its agent exited 40 minutes ago."),
         finding("duplicate", FindingKind::duplicate, "Two similar servers", "web runs twice.")});
    snapshot.systemCPU = 78;
    snapshot.thermal = Thermal::serious;
    snapshot.history = history(70);
    addMachineReadings(snapshot, 27ull << 30, 3ull << 30, 4150);
    return {"busy", snapshot, roastOf(snapshot)};
}

// Keeps calm()'s applications but has neither a CPU reading nor a history, as before a first
// measurement.
Scene starting() {
    MonitorSnapshot snapshot = calm().snapshot;
    snapshot.systemCPU.reset();
    snapshot.history.clear();
    return {"starting", snapshot, CaldrixStore::initialRoast()};
}

Scene failed() {
    MonitorSnapshot snapshot = readySnapshot({});
    // Cleared separately, since passing no groups does not by itself promise an empty process
    // list.
    snapshot.processes.clear();
    snapshot.error = "Process list unavailable";
    return {"error", snapshot, CaldrixStore::initialRoast()};
}

Scene empty() {
    return {"empty", snapshotOf({}), CaldrixStore::initialRoast()};
}

class OverviewPagePictures : public ::testing::Test {
protected:
    StoreHarness harness;
    CaldrixStore &store = *harness.store;

    // The rendered page at 850 wide and as tall as it needs, on the canvas.
    void write(const Scene &scene, bool compact, const std::string &suffix = "") {
        store.setSnapshot(scene.snapshot);
        store.setRoast(scene.roast);
        Backdrop host;
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        // A child of host, which deletes it at the end of the call.
        auto *page = new OverviewView(store, true, &host);
        page->compactOverview = compact;
        layout->addWidget(page);
        host.resize(850, 600);
        layOut(host);
        // Wrapped text makes the height depend on the width, which a plain size hint does not take
        // into account. The result is also kept from falling below the minimum hint, and the host
        // is laid out again at its final height.
        int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(850) : host.sizeHint().height();
        host.resize(850, std::max(height, host.minimumSizeHint().height()));
        layOut(host);
        // The Czech calm scene, for example, gives calm-compact-cs-light.png and
        // calm-compact-cs-dark.png.
        std::string name = std::string(scene.name) + (compact ? "-compact" : "-full") + suffix;
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            // Only the palette changes between the two files; the same widgets and layout are
            // drawn twice.
            Palette::setScheme(&host, scheme);
            std::string file = "overview/" + name + (scheme == ColorScheme::light ? "-light.png" : "-dark.png");
            EXPECT_TRUE(PreviewRenderer::write(host, QString::fromStdString(testOutputPath(file).string()), 2)) << file;
        }
    }
};

TEST_F(OverviewPagePictures, EveryStateInBothLayouts) {
    for (const Scene &scene : {calm(), busy(), starting(), failed(), empty()})
        for (bool compact : {true, false})
            write(scene, compact);
}

TEST_F(OverviewPagePictures, CalmInCzech) {
    // Comes before calm() and the page, so that both are built while it is in place.
    CzechDesktop czech;
    write(calm(), true, "-cs");
}

} // namespace
} // namespace caldrix::overview
