#pragma once

// What the main window and sidebar tests share: a store over fakes (live,
// never sampling, or a preview of the list pictures' fixture), a registry of
// stand-in views, and pictures under main-window/ and sidebar/.

#include "app/shell/RegisterScenes.h"
#include "AppFixtures.h"
#include "EventLoop.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <string>
#include <unistd.h>
#include <vector>

namespace caldrix::window {

using fixtures::pictureData;
using fixtures::snapshotOf;

// A store over the action engine and settings files of its own; preview:
// the fixture it shows, which makes it a preview store.
using WindowStore = fixtures::StoreHarness;

// The list pictures' groups and servers, with the whole machine's CPU (at
// least the groups' shares, 38.6 %, add up to) and a quarter of an hour of its
// history, one point every 10 s; RAM, swap and two fans.
inline MonitorSnapshot fixtureSnapshot() {
    fixtures::PictureData data = pictureData();
    MonitorSnapshot shown = snapshotOf(data.groups, data.services);
    shown.systemCPU = 42;
    for (int step = 0; step < 90; ++step)
        shown.history.push_back(
            CPUPoint{shown.date - 10.0 * (89 - step), 35 + 9 * std::sin(step / 7.0) + 4 * std::sin(step / 2.3)});
    fixtures::addMachineReadings(shown, 19ull << 30, 1536ull << 20, 2456);
    return shown;
}

// A stop plan for one process of this user that is not running; offset
// keeps the process ids of several plans apart.
inline StopPlan stopPlanOf(const std::string &name, int offset = 0) {
    std::int32_t pid = static_cast<std::int32_t>(getpid()) + 300 + offset;
    StopPlan plan;
    plan.id = Uuid::random();
    plan.name = name;
    ProcessIdentity identity{fixtures::boot, pid, 1'700'000'000'000'000ULL + static_cast<std::uint64_t>(pid)};
    plan.targets = {StopTarget{identity, static_cast<std::uint32_t>(getuid()), name}};
    plan.root = plan.targets.front().identity;
    plan.serviceID = plan.root.id();
    return plan;
}

inline BatchStopPlan batchPlanOf(const std::string &name) {
    BatchStopPlan plan;
    plan.id = Uuid::random();
    plan.processes = {stopPlanOf(name, 1)};
    return plan;
}

// A stand-in view: a label naming its role, counting how often it was made.
struct StandIns {
    std::map<std::string, int> made;
    std::vector<std::string> shown; // sheets, in the order they were made

    QWidget *view(const std::string &role, QWidget *parent) {
        ++made[role];
        auto *label = new QLabel(QString::fromStdString(role), parent);
        label->setObjectName(QString::fromStdString(role));
        label->setMinimumSize(120, 60);
        return label;
    }
    QWidget *sheet(const std::string &role, QWidget *parent) {
        shown.push_back(role);
        return view(role, parent);
    }
};

// A registry of stand-ins for every role the window shows; withBatchStop
// keeps the application's own batch stop sheet.
inline SceneRegistry standInScenes(StandIns &made, bool withBatchStop = false) {
    SceneRegistry scenes;
    if (withBatchStop)
        registerScenes(scenes);
    scenes.detail = [&made](CaldrixStore &, QWidget *parent) { return made.view("detail", parent); };
    scenes.reportSheet = [&made](CaldrixStore &, QWidget *parent) { return made.sheet("report", parent); };
    scenes.stopSheet = [&made](CaldrixStore &, const StopPlan &, QWidget *parent) {
        return made.sheet("stop", parent);
    };
    if (!withBatchStop)
        scenes.batchStopSheet = [&made](CaldrixStore &, const BatchStopPlan &, QWidget *parent) {
            return made.sheet("batch", parent);
        };
    scenes.welcomeSheet = [&made](CaldrixStore &, QWidget *parent) { return made.sheet("welcome", parent); };
    scenes.cloudBanner = [&made](CaldrixStore &, QWidget *parent) { return made.view("cloud", parent); };
    scenes.updateBanner = [&made](CaldrixStore &, QWidget *parent) { return made.view("update", parent); };
    scenes.toast = [&made](CaldrixStore &, QWidget *parent) { return made.view("toast", parent); };
    scenes.windowLifecycle = [&made](CaldrixStore &, QWidget *parent) { return made.view("lifecycle", parent); };
    return scenes;
}

// Writes widget, at its current size, as AREA/NAME-light.png and
// AREA/NAME-dark.png.
inline void writePictures(QWidget &widget, const std::string &name, bool bothSchemes = true) {
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        if (scheme == ColorScheme::dark && !bothSchemes)
            break;
        Palette::setScheme(&widget, scheme);
        drain();
        std::string file = name + (scheme == ColorScheme::light ? "-light.png" : "-dark.png");
        EXPECT_TRUE(PreviewRenderer::write(widget, QString::fromStdString(testOutputPath(file).string()), 2)) << file;
    }
}

} // namespace caldrix::window
