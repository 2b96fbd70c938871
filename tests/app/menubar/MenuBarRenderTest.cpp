// Pictures of the tray panel as a render draws it, and of the stop sheet in
// each phase, for a person to look at under build/test-output/menubar/.

#include "app/stop/views/StopSheet.h"
#include "DesktopLocale.h"
#include "PanelFixtures.h"

namespace caldrix::panel {
namespace {

// Three groups, three findings, the machine's readings and its roast.
MonitorSnapshot busySnapshot() {
    PictureData data = pictureData();
    std::vector<Finding> findings{
        Finding{"cpu:editor", FindingKind::highCPU, "Editor is using a lot of CPU",
                "Above 80% of one core for a minute.", data.groups[0].id, {}, Date::fromUnix(nowUnix - 300)},
        Finding{"forgotten:vite", FindingKind::forgotten, "vite may be forgotten",
                "Its agent exited 40 minutes ago. The server is still running.", std::nullopt, {},
                Date::fromUnix(nowUnix - 300)},
        Finding{"duplicate:web", FindingKind::duplicate, "Two similar servers", "web runs twice.", std::nullopt, {},
                Date::fromUnix(nowUnix - 300)}};
    MonitorSnapshot snapshot = snapshotOf(data.groups, data.services, findings);
    snapshot.systemCPU = 46;
    addMachineReadings(snapshot, 21ull << 30, 2ull << 30, 3180);
    return snapshot;
}

// The panel as a render draws it: still, 400 wide, as tall as its content.
void writePanel(CaldrixStore &store, const MenuPanel::Commands &commands, const std::string &name,
                std::vector<ColorScheme> schemes = {ColorScheme::light, ColorScheme::dark}) {
    MenuPanel panel(store, commands, true);
    for (ColorScheme scheme : schemes) {
        Palette::setScheme(&panel, scheme);
        panel.layout()->activate();
        panel.resize(MenuPanel::panelWidth, panel.layout()->totalHeightForWidth(MenuPanel::panelWidth));
        std::string file = "menubar/" + name + (scheme == ColorScheme::light ? "-light.png" : "-dark.png");
        EXPECT_TRUE(PreviewRenderer::write(panel, QString::fromStdString(testOutputPath(file).string()), 2)) << file;
        EXPECT_EQ(panel.width() * 2, 800);
    }
}

class MenuBarRender : public PanelTest {};

TEST_F(MenuBarRender, ThePanel) {
    MonitorSnapshot snapshot = busySnapshot();
    store.setSnapshot(snapshot);
    store.setRoast(roastOf(snapshot));
    writePanel(store, commands(), "menu-panel");

    snapshot.error = "Process list unavailable";
    store.setSnapshot(snapshot);
    writePanel(store, commands(), "menu-panel-error");

    CzechDesktop czech;
    store.setSnapshot(busySnapshot());
    writePanel(store, commands(), "menu-panel-cs", {ColorScheme::light});
}

TEST_F(MenuBarRender, TheStopSheetInEachPhase) {
    StopPlan plan;
    plan.id = Uuid::random();
    plan.name = "vite";
    plan.project = "web";
    plan.ports = {5173, 24678};
    plan.origin = Attribution{"Claude Code", ProcessIdentity{boot, 2, 1}, Confidence::likely, "test", {}};
    for (int index = 0; index < 3; ++index)
        plan.targets.push_back(StopTarget{ProcessIdentity{boot, pidAt(60 + index), 1'700'000'000'000'000ULL + index},
                                          ownUid(), index == 0 ? "node" : index == 1 ? "esbuild" : "vite-worker"});
    plan.root = plan.targets.front().identity;
    store.setStopPlan(plan);
    StopSheet sheet(store, plan);
    // Shown, so the list's scroll bar knows it has nothing to scroll.
    sheet.show();
    auto write = [&sheet](const std::string &phase) {
        settle(sheet);
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            Palette::setScheme(&sheet, scheme);
            std::string file =
                "menubar/stop-sheet-" + phase + (scheme == ColorScheme::light ? "-light.png" : "-dark.png");
            EXPECT_TRUE(PreviewRenderer::write(sheet, QString::fromStdString(testOutputPath(file).string()), 2))
                << file;
        }
    };
    write("review");
    sheet.quitButton()->click();
    write("stopping");
    ASSERT_EQ(harness.engine->executions.size(), 1u);
    harness.engine->executions.front().done({{plan.targets[0], StopOutcome::stopped, {}},
                                             {plan.targets[1], StopOutcome::stillRunning, {}},
                                             {plan.targets[2], StopOutcome::alreadyStopped, {}}});
    write("survivors");
    sheet.forceButton()->click();
    ASSERT_EQ(harness.engine->executions.size(), 2u);
    harness.engine->executions.back().done(
        {{plan.targets[1], StopOutcome::denied, "Operation not permitted"}});
    write("results");
}

} // namespace
} // namespace caldrix::panel
