// Pictures of the tray panel as a render draws it, and of the stop sheet in
// each phase, for a person to look at under build/test-output/menubar/.

#include "app/stop/views/StopSheet.h"
#include "core/monitor/FindingEngine.h"
#include "DesktopLocale.h"
#include "PanelFixtures.h"

namespace caldrix::panel {
namespace {

// The picture data with a second vite that an agent left running, and the
// findings the engine makes of it a minute on: Editor working overtime, the
// left-behind vite and the two copies of it.
MonitorSnapshot busySnapshot() {
    PictureData data = pictureData();
    // A second vite in the same project, on port 5174 and 150 minutes old. The ull suffix makes
    // the shift 64 bits wide: 190ull << 20 is 190 MiB.
    Service copy = server({.offset = 43,
                           .arguments = {"node", "vite"},
                           .project = "web",
                           .ports = {5174},
                           .cpu = 2,
                           .memory = 190ull << 20,
                           .minutesAgo = 150});
    copy.root.attribution =
        Attribution{"Codex", ProcessIdentity{boot, 3, 1}, Confidence::observed, "test", Date::fromUnix(nowUnix - 2400)};
    // The members and the group's process list hold copies of the root, so both are filled only
    // after the attribution is set; earlier copies would lack it.
    copy.members = {copy.root};
    data.groups[2].processes.push_back(copy.root);
    data.services.push_back(copy);
    MonitorSnapshot snapshot = snapshotOf(data.groups, data.services);
    FindingEngine engine;
    // The engine keeps what it saw between calls. This pass, dated a minute earlier, is there for
    // that memory and its result is dropped; the findings come from the second pass.
    engine.evaluate(snapshot.groups, snapshot.services, snapshot.processes, snapshot.date - 60);
    snapshot.findings = engine.evaluate(snapshot.groups, snapshot.services, snapshot.processes, snapshot.date);
    // EXPECT and not ASSERT, since ASSERT needs a function that returns void.
    EXPECT_EQ(snapshot.findings.size(), 3u);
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
        // Applies pending layout changes before the height is asked for. The one panel serves
        // every scheme, so its size is worked out again each time.
        panel.layout()->activate();
        panel.resize(MenuPanel::panelWidth, panel.layout()->totalHeightForWidth(MenuPanel::panelWidth));
        std::string file = "menubar/" + name + (scheme == ColorScheme::light ? "-light.png" : "-dark.png");
        EXPECT_TRUE(PreviewRenderer::write(panel, QString::fromStdString(testOutputPath(file).string()), 2)) << file;
        EXPECT_EQ(panel.width() * 2, 800);
    }
}

// Adds only a suite name, so that the pictures can be run or filtered on their own.
class MenuBarRender : public PanelTest {};

TEST_F(MenuBarRender, ThePanel) {
    MonitorSnapshot snapshot = busySnapshot();
    store.setSnapshot(snapshot);
    store.setRoast(roastOf(snapshot));
    writePanel(store, commands(), "menu-panel");

    // The readings and the roast stay, so this picture differs from the one before by the error
    // alone.
    snapshot.error = "Process list unavailable";
    store.setSnapshot(snapshot);
    writePanel(store, commands(), "menu-panel-error");

    CzechDesktop czech;
    // A fresh snapshot replaces the one that carries the error.
    store.setSnapshot(busySnapshot());
    writePanel(store, commands(), "menu-panel-cs", {ColorScheme::light});
}

// Walks one sheet through its phases by playing the engine: a click records an execution, and
// nothing finishes until the test calls its done(). The sheet therefore holds still in each phase
// while it is drawn.
TEST_F(MenuBarRender, TheStopSheetInEachPhase) {
    StopPlan plan;
    plan.id = Uuid::random();
    plan.name = "vite";
    plan.project = "web";
    plan.ports = {5173, 24678};
    plan.origin = Attribution{"Claude Code", ProcessIdentity{boot, 2, 1}, Confidence::likely, "test", {}};
    // Three targets with different process ids, start times and names; the first one serves as the
    // root.
    for (int index = 0; index < 3; ++index)
        plan.targets.push_back(StopTarget{ProcessIdentity{boot, pidAt(60 + index), 1'700'000'000'000'000ULL + index},
                                          ownUid(),
                                          index == 0   ? "node"
                                          : index == 1 ? "esbuild"
                                                       : "vite-worker"});
    plan.root = plan.targets.front().identity;
    store.setStopPlan(plan);
    StopSheet sheet(store, store, plan);
    // Shown, so the list's scroll bar knows it has nothing to scroll.
    sheet.show();
    // Settles the sheet before drawing, so that changes from the last step are laid out.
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
    {
        // The inner block ends the Czech text before the later phases are drawn.
        CzechDesktop czech;
        write("stopping-cs");
    }
    ASSERT_EQ(harness.engine->executions.size(), 1u);
    // One target still running is what leads to the survivors phase and its force button.
    harness.engine->executions.front().done({{plan.targets[0], StopOutcome::stopped, {}},
                                             {plan.targets[1], StopOutcome::stillRunning, {}},
                                             {plan.targets[2], StopOutcome::alreadyStopped, {}}});
    write("survivors");
    sheet.forceButton()->click();
    ASSERT_EQ(harness.engine->executions.size(), 2u);
    // The forced round answers for the survivor alone, as the other two have already ended. Its
    // denial puts a failure with a reason among the results.
    harness.engine->executions.back().done({{plan.targets[1], StopOutcome::denied, "Operation not permitted"}});
    write("results");
}

} // namespace
} // namespace caldrix::panel
