#pragma once

// What the tray panel's tests share: a live store over the action engine,
// the application's commands, a screen whose visible frame the test sets,
// and snapshots of groups, findings and fans.

#include "app/components/MetricHelpPanel.h"
#include "app/menubar/views/MenuPanel.h"
#include "app/menubar/views/PanelContent.h"
#include "app/scenes/SceneRegistry.h"
#include "app/shell/AppCommands.h"
#include "AppFixtures.h"
#include "core/roast/RoastEngine.h"

#include <optional>
#include <string>
#include <vector>

namespace caldrix::panel {

using namespace caldrix::fixtures;

// A group of the test's user with a CPU figure, named and kept by name.
inline ApplicationGroup groupNamed(int offset, const std::string &name, double cpu) {
    ApplicationGroup group = applicationGroup(offset, name, cpu, 300ull << 20);
    group.id = "app:" + name;
    return group;
}

inline Finding findingOf(int index) {
    std::string id = "cpu:" + std::to_string(index);
    return Finding{id,
                   FindingKind::highCPU,
                   "Editor " + std::to_string(index) + " is using a lot of CPU",
                   "Above 80% of one core for a minute.",
                   std::nullopt,
                   {},
                   Date::fromUnix(nowUnix - 300)};
}

inline std::vector<Finding> findingsOf(int count) {
    std::vector<Finding> made;
    for (int index = 1; index <= count; ++index)
        made.push_back(findingOf(index));
    return made;
}

// What the roast engine says of snapshot, with the preview's fixed decks.
inline Roast roastOf(const MonitorSnapshot &snapshot) {
    RoastEngine engine;
    engine.choices = RoastEngine::fixedSeeds();
    return engine.make(snapshot, false);
}

// A panel over a live store in English and light, on a screen whose visible
// frame is 1200 high unless the test says otherwise.
class PanelTest : public ::testing::Test {
protected:
    PanelTest() { setVisibleHeight(1200); }
    ~PanelTest() override { MetricHelpPanel::setScreenHeightSource({}); }

    static void setVisibleHeight(std::optional<double> height) {
        MetricHelpPanel::setScreenHeightSource([height] { return height; });
    }

    MenuPanel::Commands commands() const {
        return {application.checkForUpdates(), application.settings(), application.openOverview(), application.quit(),
                application.shareReport()};
    }
    std::unique_ptr<MenuPanel> panelOf(bool rendering = false) {
        return std::make_unique<MenuPanel>(store, commands(), rendering);
    }

    InterfaceDefaults environment;
    ActionStoreHarness harness;
    CaldrixStore &store = *harness.store;
    // A stand-in report sheet, so that sharing is enabled.
    SceneRegistry scenes = [] {
        SceneRegistry registered;
        registered.reportSheet = [](CaldrixStore &, QWidget *parent) { return new QWidget(parent); };
        return registered;
    }();
    AppCommands application{store, scenes};
};

} // namespace caldrix::panel
