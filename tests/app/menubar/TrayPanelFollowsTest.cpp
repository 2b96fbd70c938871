// The tray panel open on its own, with the main window closed: the monitoring
// loop treats it as a visible window, so each pass's snapshot reaches it.

#include "app/menubar/views/MenuBarLabel.h"
#include "app/menubar/views/PanelFigures.h"
#include "app/menubar/views/TrayItem.h"
#include "app/shell/RegisterScenes.h"
#include "EventLoop.h"
#include "PanelFixtures.h"

#include <QMenu>
#include <QPointer>

namespace caldrix::panel {
namespace {

// The loop's engine: each sample waits for the test to hand over the pass's
// snapshot; the roast decks and the history copies answer at once.
class HeldPassEngine : public ActionEngine {
public:
    void sample(ApplicationMatching, std::function<int()>, bool isUIVisible, Sampled done) override {
        askedVisible.push_back(isUIVisible);
        pending = std::move(done);
    }
    void roastChoices(std::function<void(std::map<std::string, std::int64_t>)> done) override { done({}); }
    void historyState(std::function<void(HistoryState)> done) override {
        ++historyCopies;
        done({});
    }

    std::vector<bool> askedVisible; // one per sample asked for
    Sampled pending;
    int historyCopies = 0;
};

class TrayPanelFollows : public ::testing::Test {
protected:
    TrayPanelFollows() {
        StoreServices services = harness.services();
        services.makeEngine = [this](std::optional<std::string>) -> std::unique_ptr<StoreEngine> {
            auto made = std::make_unique<HeldPassEngine>();
            engine = made.get();
            return made;
        };
        // The main window is closed: the windows' own test finds none.
        services.visibleUI = [] { return false; };
        services.afterSecond = [this](std::function<void()> next) { pause = std::move(next); };
        store = harness.makeStore(std::nullopt, std::move(services));
        commands = std::make_unique<AppCommands>(*store, scenes);
    }
    ~TrayPanelFollows() override {
        tray.reset();
        label.reset();
    }

    // The application's tray panel in its popup, as the shell makes it.
    void makeTray() {
        label = std::make_unique<MenuBarLabel>(
            *store, harness.updater, MenuBarLabel::Environment{[] {}, [](ActivationPolicy) {}, [] {}}, presentation);
        SceneRegistry real;
        registerScenes(real);
        TrayItem::PanelMaker maker = [real, this](QWidget *parent) {
            return real.trayPanel(*store, *commands, parent);
        };
        tray = std::make_unique<TrayItem>(*label, *store, maker, [](QMenu &) {});
    }

    // One pass: the engine answers with a snapshot at cpu % whole-machine
    // CPU, then the pause ends and the next pass asks again.
    void pass(double cpu) {
        ASSERT_TRUE(engine->pending) << "no sample asked for";
        MonitorSnapshot fresh = snapshotOf({groupNamed(1, "Editor", cpu * 8)});
        fresh.date = Date::fromUnix(nowUnix + ++passes);
        fresh.systemCPU = cpu;
        StoreEngine::Sampled done = std::move(engine->pending);
        engine->pending = nullptr;
        done(SharedSnapshot(std::move(fresh)), {});
        ASSERT_TRUE(pause) << "no next pass planned";
        auto next = std::move(pause);
        pause = nullptr;
        next();
    }

    std::string panelCPU() const {
        auto *panel = tray->panel() != nullptr ? tray->panel()->findChild<MenuPanel *>() : nullptr;
        return panel != nullptr ? panel->content()->figures()->cpu().value.toStdString() : "no panel";
    }

    InterfaceDefaults environment;
    ActionStoreHarness harness{ActionStoreHarness::noStore};
    HeldPassEngine *engine = nullptr;
    std::function<void()> pause;
    std::unique_ptr<CaldrixStore> store;
    SceneRegistry scenes = [] {
        SceneRegistry registered;
        registered.reportSheet = [](CaldrixStore &, QWidget *parent) { return new QWidget(parent); };
        return registered;
    }();
    std::unique_ptr<AppCommands> commands;
    LaunchPresentation presentation;
    std::unique_ptr<MenuBarLabel> label;
    std::unique_ptr<TrayItem> tray;
    int passes = 0;
};

TEST_F(TrayPanelFollows, EachPassReachesTheOpenPanelAndClosingItHidesTheLoopAgain) {
    makeTray();
    store->start();
    ASSERT_NE(engine, nullptr);
    pass(26);
    EXPECT_EQ(engine->askedVisible, (std::vector<bool>{false, false}));
    EXPECT_FALSE(store->snapshot.get().systemCPU) << "nothing shows: nothing published";

    tray->activate();
    ASSERT_NE(tray->panel(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return tray->panel()->isVisible(); }));
    EXPECT_EQ(panelCPU(), "26%") << "opened on the latest snapshot";

    // The pass under way when the panel opened was asked for as hidden; it
    // still reaches the panel, and the next ones are asked for as visible.
    int copies = engine->historyCopies;
    pass(38);
    EXPECT_EQ(panelCPU(), "38%");
    EXPECT_EQ(engine->historyCopies, copies + 1) << "the visible pass's copies";
    pass(7.34);
    EXPECT_EQ(panelCPU(), "7.3%");
    EXPECT_EQ(engine->askedVisible.back(), true);
    EXPECT_EQ(store->menuCPU.get(), std::optional<double>(7.34));

    QPointer<QWidget> popup = tray->panel();
    popup->close();
    ASSERT_TRUE(waitUntil([&] { return popup.isNull(); }));
    EXPECT_FALSE(store->panelVisible.get());
    copies = engine->historyCopies;
    pass(50);
    pass(60);
    EXPECT_EQ(engine->askedVisible.back(), false);
    EXPECT_EQ(store->snapshot.get().systemCPU, std::optional<double>(7.34)) << "hidden again: nothing published";
    EXPECT_EQ(engine->historyCopies, copies);
    EXPECT_EQ(store->menuCPU.get(), std::optional<double>(60));
}

} // namespace
} // namespace caldrix::panel
