// The detail panel: what it shows for each kind of item, its actions, how it
// follows the snapshot and the selection, and its place in the main window.

#include "app/components/Cards.h"
#include "app/components/EmptyState.h"
#include "app/components/MetricHelpViews.h"
#include "app/mainwindow/views/MainWindow.h"
#include "app/shell/RegisterScenes.h"
#include "app/stop/views/StopSelectionControls.h"
#include "DesktopLocale.h"
#include "DetailFixtures.h"
#include "EventLoop.h"

#include <QKeyEvent>

namespace caldrix::inspector {
namespace {

// A process of a project's server: stoppable by this user.
ProcessSample worker(int offset, const std::string &name = "node", double minutesAgo = 60) {
    // The fields are filled in as a plain record first, and the sample is built from them in the
    // last step.
    ProcessSample::Fields fields = processFields(offset, name, minutesAgo);
    fields.arguments = {"node", "worker.js"};
    // Set before the cwd, because the next line reads the root out of this project; the other way
    // round it would dereference a project that is not there yet.
    fields.project = projectNamed("web");
    fields.cwd = fields.project->root;
    fields.averageCPU = fields.cpu = 2;
    // 30 shifted left by 20 is 31,457,280 bytes, or 30 MiB.
    fields.memory = 30ull << 20;
    return ProcessSample(fields);
}

// Takes the group by value, so the caller's own stays whole. The smaller of the two sizes is used
// because resize would otherwise pad a short group with default-made samples. A count of 0 leaves
// a group that still has its id and can be selected but holds no process.
ApplicationGroup withProcesses(ApplicationGroup group, std::size_t count) {
    group.processes.resize(std::min(count, group.processes.size()));
    return group;
}

// Subtitles ---------------------------------------------------------------------

struct SubtitleCase {
    // Goes into SCOPED_TRACE, so a failure in the loop names its row.
    const char *name;
    MonitorSnapshot snapshot;
    // A row fills in either this or the service, and the loop writes both to the store, so the
    // empty one also clears what the row before had selected.
    std::optional<std::string> group;
    std::optional<std::string> service;
    std::string subtitle;
};

// Adds nothing to the fixture but a suite name of its own. googletest builds a new fixture object
// for every test, so ticks and selections in the panel do not carry over between them.
class DetailInspectorTest : public PanelTest {};

// Runs one snapshot through the header and changes the selection alone from row to row. The
// expected lines cover the plural as well: 0 and 2 take "processes", 1 takes "process".
TEST_F(DetailInspectorTest, SummarisesEachKindOfItemInOneLine) {
    // 65 minutes ago is what the expected text splits into 1h 5m.
    Service vite = server({.offset = 40, .project = "web", .minutesAgo = 65});
    ApplicationGroup web = projectGroup("web", {vite.root});
    ApplicationGroup docs = projectGroup("docs", {shell(22)});
    ApplicationGroup one = applicationGroup(1, "Editor", 10, 1 << 20);
    // The trailing 1 is the difference from the group above: this one is expected to count two
    // processes, that one a single process.
    ApplicationGroup two = applicationGroup(5, "Browser", 10, 1 << 20, 1);
    // Built with its one process and then cut to none, so the count of 0 is tested on a group that
    // is still in the snapshot, not on one that has gone.
    ApplicationGroup none = withProcesses(unassignedGroup(21, "cargo", {"cargo", "watch"}), 0);
    MonitorSnapshot all = snapshotOf({web, docs, systemGroup(20), one, two, none}, {vite});
    const SubtitleCase cases[] = {
        {"a server", all, std::nullopt, vite.id(), "Local server \u00B7 running 1h 5m"},
        {"a project with a server", all, web.id, std::nullopt, "Project \u00B7 1 running server"},
        {"a project without", all, docs.id, std::nullopt, "Project \u00B7 0 running servers"},
        {"the system", all, "system", std::nullopt, "System process \u00B7 managed by the system"},
        {"one process", all, one.id, std::nullopt, "1 process running"},
        {"no process", all, none.id, std::nullopt, "0 processes running"},
        {"two processes", all, two.id, std::nullopt, "2 processes running"},
    };
    for (const SubtitleCase &c : cases) {
        SCOPED_TRACE(c.name);
        showSnapshot(c.snapshot);
        store.setSelectedGroup(c.group);
        store.setSelectedService(c.service);
        open();
        // An ASSERT leaves the test at once, which keeps the next line from calling through a null
        // header.
        ASSERT_NE(header(), nullptr);
        EXPECT_EQ(header()->subtitle(), shown(c.subtitle));
    }
}

// The figures are summed over cores and the card divides by the 8 of them: 400 / 8 gives 50%, 4 /
// 8 gives 0.5%, and 1600 / 8 would be 200 but is held at 100%. A missing measurement shows a dash,
// not 0%.
TEST_F(DetailInspectorTest, TheCardShowsTheShareOfTheWholeMachine) {
    struct Case {
        const char *name;
        std::optional<double> cpu;
        std::string shown;
    };
    const Case cases[] = {
        {"half of 8 cores", 400, "50%"},
        {"a little", 4, "0.5%"},
        {"more than all", 1600, "100%"},
        {"not measured", std::nullopt, "\u2014"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // 1 << 30 is 1,073,741,824 bytes, which the card words as 1 GB. It is also the largest
        // power of two that a 32-bit int holds, so a bigger group needs a wider literal.
        ApplicationGroup editor = applicationGroup(1, "Editor", 1, 1 << 30);
        // Just the average is overwritten, so the expected percentages hold for a card that reads
        // averageCPU and not the momentary cpu.
        editor.processes[0].averageCPU = c.cpu;
        showSnapshot(snapshotOf({editor}));
        selectGroup(editor.id);
        open();
        auto *card = section<DetailMetrics>("#metrics");
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->cpu()->shownValue(), shown(c.shown));
        // The space between number and unit is a no-break space, so an ordinary one in the
        // expected text would fail.
        EXPECT_EQ(card->memory()->shownValue(), "1\u00A0GB");
    }
}

// Actions -----------------------------------------------------------------------

TEST_F(DetailInspectorTest, OffersTheActionsThatFitTheItem) {
    // Buttons and lock text are checked together for every row: where stopping is refused the lock
    // gives the reason, and where it is offered the lock text is empty. This program itself still
    // keeps "Show app".
    ApplicationGroup editor = applicationGroup(1, "Editor", 10, 1 << 20);
    ApplicationGroup own = applicationGroup(3, "Caldrix", 1, 1 << 20);
    // The pid of the running test makes this group count as Caldrix itself. It has to be in the
    // application, in the process id and in the process's own application, which is why the
    // application is assigned last, after its pid has changed.
    own.application->pid = ownPid();
    own.processes[0].id.pid = ownPid();
    own.processes[0].application = own.application;
    Service vite = server({.offset = 40, .project = "web"});
    // One above the user's own uid is enough to make the owner somebody else.
    Service foreign = server({.offset = 41, .project = "web", .ports = {3001}, .uid = ownUid() + 1});
    ApplicationGroup web = projectGroup("web", {vite.root});
    ApplicationGroup watcher = unassignedGroup(21, "node", {"node", "watch.js"});
    MonitorSnapshot all = snapshotOf({editor, own, web, watcher}, {vite, foreign});
    struct Case {
        const char *name;
        std::optional<std::string> group;
        std::optional<std::string> service;
        std::vector<std::string> buttons;
        std::string lock;
    };
    const Case cases[] = {
        {"an application", editor.id, std::nullopt, {"Show app", "Quit"}, ""},
        {"this program", own.id, std::nullopt, {"Show app"}, "This is Caldrix. To quit it, use Quit in the app menu."},
        {"a server", std::nullopt, vite.id(), {"Stop server"}, ""},
        {"another user's server",
         std::nullopt,
         foreign.id(),
         {},
         "This process belongs to another user. It can\u2019t be stopped from your account."},
        {"a process of nobody's", watcher.id, std::nullopt, {"Stop process"}, ""},
    };
    // Shown once, before the loop: the rows differ in their selection, not in their data.
    showSnapshot(all);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store.setSelectedGroup(c.group);
        store.setSelectedService(c.service);
        open();
        ASSERT_NE(actions(), nullptr);
        EXPECT_EQ(textsOf(actions()->buttons()), c.buttons);
        EXPECT_EQ(actions()->lockText(), shown(c.lock));
    }
    // A project offers its stops among its running servers instead.
    store.setSelectedService(std::nullopt);
    selectGroup(web.id);
    open();
    // Both the section and its row id have to be missing, so an empty row left in the column would
    // fail too.
    EXPECT_EQ(actions(), nullptr);
    EXPECT_TRUE(std::find(panel->rowIDs().begin(), panel->rowIDs().end(), "#actions") == panel->rowIDs().end());
}

// Goes through the three kinds of action in one test, so the counters can also show that a later
// click did not set off an earlier action again.
TEST_F(DetailInspectorTest, EachButtonCallsItsActionOnce) {
    ApplicationGroup editor = applicationGroup(1, "Editor", 10, 1 << 20);
    harness.running->bundles[editor.application->pid] = editor.application->bundlePath;
    // The answer is a position in the alert's buttons, counted from 0. In Cancel, Quit, Force Quit
    // the 1 is Quit, so one terminate and no forced one are expected below.
    harness.answer = [](const QuitAlert &) -> std::optional<int> { return 1; }; // "Quit"
    Service vite = server({.offset = 40, .project = "web"});
    ApplicationGroup watcher = unassignedGroup(21, "node", {"node", "watch.js"});
    showSnapshot(snapshotOf({editor, watcher}, {vite}));

    selectGroup(editor.id);
    open();
    // The pointers serve both clicks, since the selected item stays the same in between. After
    // another selection the buttons are asked for again.
    std::vector<QAbstractButton *> buttons = actions()->buttons();
    ASSERT_EQ(buttons.size(), 2u);
    buttons[0]->click(); // Show app
    ASSERT_EQ(harness.running->activated.size(), 1u);
    EXPECT_EQ(harness.running->activated[0], *editor.application);
    // Bringing the application to the front asks nothing, so the alert counted further down can
    // come from Quit alone.
    EXPECT_TRUE(harness.alerts.empty());
    buttons[1]->click(); // Quit, not forced: the alert offers Force Quit too
    ASSERT_EQ(harness.alerts.size(), 1u);
    EXPECT_EQ(harness.alerts[0].buttons, (std::vector<std::string>{"Cancel", "Quit", "Force Quit"}));
    EXPECT_EQ(harness.running->handle->terminates, 1);
    EXPECT_EQ(harness.running->handle->forceTerminates, 0);
    // Still 1 from the first button: quitting did not activate the application a second time.
    EXPECT_EQ(harness.running->activated.size(), 1u);

    // The group is cleared before the service is selected, so the two selections do not stand side
    // by side.
    store.setSelectedGroup(std::nullopt);
    selectService(vite.id());
    open();
    ASSERT_EQ(actions()->buttons().size(), 1u);
    actions()->buttons()[0]->click();
    // The click leaves a plan in the store. If there is none, the store's message is printed, as
    // it may say why the stop was refused.
    ASSERT_TRUE(store.stopPlan.get().has_value()) << store.actionMessage.get().value_or("");
    EXPECT_EQ(store.stopPlan.get()->serviceID, vite.id());

    store.setSelectedService(std::nullopt);
    selectGroup(watcher.id);
    open();
    ASSERT_EQ(actions()->buttons().size(), 1u);
    actions()->buttons()[0]->click();
    // A process outside any server goes through the batch plan instead of stopPlan, even when it
    // is the one process in it. Its root must be the identity of the very process in the group.
    ASSERT_TRUE(store.batchStopPlan.get().has_value()) << store.actionMessage.get().value_or("");
    ASSERT_EQ(store.batchStopPlan.get()->processes.size(), 1u);
    EXPECT_EQ(store.batchStopPlan.get()->processes[0].root, watcher.processes[0].id);
    // Neither stop has raised an alert; the 1 is still the one from Quit.
    EXPECT_EQ(harness.alerts.size(), 1u);
}

// Moving on ---------------------------------------------------------------------

TEST_F(DetailInspectorTest, AnItemThatIsGoneShowsOnlyThatItMovedOn) {
    showSnapshot(snapshotOf({applicationGroup(1, "Editor", 10, 1 << 20)}));
    // An id that no group of the snapshot has, which is how the panel sees an item that ended
    // while it was open.
    selectGroup("app:/opt/Gone");
    open();
    // The full list is compared, so a header, card or action row left over from an item would fail
    // here.
    EXPECT_EQ(panel->rowIDs(), (std::vector<std::string>{"#close", "#moved"}));
    auto *moved = section<EmptyState>("#moved");
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->shownTitle(), "This process has moved on");
    EXPECT_EQ(moved->shownText(), "It may have exited since you opened the detail.");
    EXPECT_EQ(moved->symbol(), "checkmark.circle");

    // In the middle of what the column leaves below the close row, also once
    // the column grows.
    for (int height : {710, 900}) {
        // The layout has to settle at the new size before anything is measured, or the positions
        // would still be those of the height before.
        panel->resize(320, height);
        settle(*panel);
        // The content rectangle is in the section's own coordinates and is moved into the panel's,
        // where the close row and the height are measured too.
        QRectF block = moved->contentRect().translated(moved->mapTo(panel.get(), QPoint()));
        QWidget *close = panel->row("#close");
        // Halfway between the lower edge of the close row and the bottom of the panel. If that
        // edge lay at 40, a height of 710 would give (40 + 710) / 2 = 375, and 900 would give 470.
        // The block may be off by 12.
        double middle = (close->mapTo(panel.get(), QPoint(0, close->height())).y() + height) / 2.0;
        EXPECT_NEAR(block.center().y(), middle, 12) << height;
    }
}

// The open disclosures and the ticks must outlive a snapshot without the item. The panel therefore
// must not reset them when the item goes missing, but when another one is selected, as the next
// test shows.
TEST_F(DetailInspectorTest, AnItemThatComesBackKeepsItsTicksAndDisclosures) {
    ApplicationGroup web = projectGroup("web", {worker(1), worker(2), worker(3)});
    // Kept in a variable to be shown twice, so the processes return with the same identities and
    // the ticks can find them again.
    MonitorSnapshot with = snapshotOf({web});
    showSnapshot(with);
    selectGroup(web.id);
    open();
    processesHeader()->disclosure()->header()->click();
    folder()->disclosure()->header()->click();
    ASSERT_TRUE(panel->showProcesses());
    ASSERT_TRUE(panel->showFolder());
    std::vector<std::string> rows = processRows();
    ASSERT_EQ(rows.size(), 3u);
    // The first and the third are ticked and the middle one is left out, so a panel that came back
    // with everything or nothing ticked would not reach the count of 2.
    for (std::size_t index : {0u, 2u}) {
        ProcessRow *row = processRow(rows[index]);
        ASSERT_NE(row, nullptr);
        // The button is null for a process that may not be stopped, which shows a lock in its
        // place.
        ASSERT_NE(row->check()->button(), nullptr) << "not stoppable";
        row->check()->button()->click();
    }
    ASSERT_EQ(panel->selection().count(), 2u);

    showSnapshot(snapshotOf({}));
    EXPECT_EQ(panel->rowIDs(), (std::vector<std::string>{"#close", "#moved"}));
    // The ticks are still held while no process row is there to show them.
    EXPECT_EQ(panel->selection().count(), 2u);

    showSnapshot(with);
    EXPECT_TRUE(panel->showProcesses());
    EXPECT_TRUE(panel->showFolder());
    EXPECT_EQ(panel->selection().count(), 2u);
    EXPECT_EQ(processRows(), rows);
    // The panel's own flags were checked above; this asks the disclosures themselves, since a row
    // could come back drawn as closed while the flag says open.
    EXPECT_TRUE(folder()->disclosure()->isExpanded());
    EXPECT_TRUE(processesHeader()->disclosure()->isExpanded());
}

// Selection ---------------------------------------------------------------------

TEST_F(DetailInspectorTest, AnotherItemStartsClosedAndUnticked) {
    // Two stoppable processes, so there is something to tick before the selection moves to the
    // editor.
    ApplicationGroup web = projectGroup("web", {worker(1), worker(2)});
    ApplicationGroup editor = applicationGroup(10, "Editor", 10, 1 << 20);
    showSnapshot(snapshotOf({web, editor}));
    selectGroup(web.id);
    open();
    processesHeader()->disclosure()->header()->click();
    for (const std::string &id : processRows())
        processRow(id)->check()->button()->click();
    ASSERT_EQ(panel->selection().count(), 2u);

    // The same id again, and a new snapshot, change nothing.
    store.setSelectedGroup(web.id);
    // A refresh carrying the same item must not count as a change of item, or the ticks would be
    // lost whenever new data came in.
    showSnapshot(snapshotOf({web, editor}));
    EXPECT_TRUE(panel->showProcesses());
    EXPECT_EQ(panel->selection().count(), 2u);
    EXPECT_EQ(processRows().size(), 2u);

    // There is no second open() here: the panel that is already open follows the store by itself.
    selectGroup(editor.id);
    EXPECT_FALSE(panel->showProcesses());
    EXPECT_TRUE(panel->selection().empty());
    EXPECT_TRUE(processRows().empty());
    EXPECT_FALSE(processesHeader()->disclosure()->isExpanded());

    // Back to the first: still closed, as the change left it.
    selectGroup(web.id);
    // The state of the first item was dropped when it was left, not put aside for its return.
    EXPECT_FALSE(panel->showProcesses());
    EXPECT_TRUE(panel->selection().empty());
}

TEST_F(DetailInspectorTest, ShowsTheFolderOfTheItemsProject) {
    Service vite = server({.offset = 40, .project = "web"});
    // Without a project, to show the panel leaving out the folder altogether.
    Service loose = server({.offset = 41, .project = std::nullopt});
    ApplicationGroup web = projectGroup("web", {vite.root});
    showSnapshot(snapshotOf({web}, {vite, loose}));

    selectGroup(web.id);
    open();
    ASSERT_NE(folder(), nullptr);
    EXPECT_FALSE(folder()->disclosure()->isExpanded());
    folder()->disclosure()->header()->click();
    EXPECT_TRUE(panel->showFolder());
    EXPECT_EQ(folder()->worktree(), shown("Worktree: " + outside("main")));
    EXPECT_EQ(folder()->root(), shown(outside("/work/web")));
    // Rules out that the comparison above passed because both sides were empty.
    EXPECT_TRUE(folder()->root().isEmpty() == false);

    // A server's folder is its root's project; a server without one has none.
    store.setSelectedGroup(std::nullopt);
    selectService(vite.id());
    EXPECT_NE(folder(), nullptr);
    selectService(loose.id());
    EXPECT_EQ(folder(), nullptr);
    // The complete order of a server's column when it has no project, with no row for a folder
    // between the others.
    EXPECT_EQ(sections(), (std::vector<std::string>{"#close", "#header", "#metrics", "#actions", "#server", "#divider",
                                                    "#processes"}));
}

// The metric card's shadows reach past the column: its visible edges line
// up with the rows beside it, and its visible top and bottom keep the
// sections' spacing.
class CardsInLine : public PanelTest {};

TEST_F(CardsInLine, DetailColumn) {
    Service vite = server({.offset = 40, .project = "web"});
    ApplicationGroup web = projectGroup("web", {vite.root});
    showSnapshot(snapshotOf({web}, {vite}));
    selectGroup(web.id);
    open();
    // Brings a rectangle from a widget's own coordinates into the panel's, so that edges of
    // widgets with different parents can be compared.
    auto placed = [&](const QWidget *widget, QRectF rect) {
        return rect.translated(QPointF(widget->mapTo(panel.get(), QPoint(0, 0))));
    };
    auto *metrics = section<DetailMetrics>("#metrics");
    ASSERT_NE(metrics, nullptr);
    // The card is searched for among the children, and the loop keeps the first one it meets.
    CardBackground *card = nullptr;
    for (QWidget *child : metrics->findChildren<QWidget *>())
        card = card != nullptr ? card : dynamic_cast<CardBackground *>(child);
    ASSERT_NE(card, nullptr);
    // cardRect is the card as the eye sees it. The widget's own rectangle takes in the shadows as
    // well and would not line up with the rows.
    QRectF visible = placed(card, card->cardRect());
    for (const char *id : {"#close", "#header", "#running", "#divider", "#processes"}) {
        SCOPED_TRACE(id);
        QWidget *row = panel->row(id);
        ASSERT_NE(row, nullptr);
        QRectF beside = placed(row, QRectF(row->rect()));
        EXPECT_NEAR(visible.left(), beside.left(), 1);
        EXPECT_NEAR(visible.right(), beside.right(), 1);
    }
    QWidget *above = panel->row("#header");
    QWidget *below = panel->row("#running");
    // Measured with QRectF because its bottom is top plus height. For a row 50 high at 0 that is
    // 50, while QRect would say 49 and use up the tolerance of 1.
    EXPECT_NEAR(visible.top() - placed(above, QRectF(above->rect())).bottom(), 18, 1);
    EXPECT_NEAR(placed(below, QRectF(below->rect())).top() - visible.bottom(), 18, 1);
}

TEST_F(DetailInspectorTest, TheProcessesDisclosureCountsTheItemsProcesses) {
    Service vite = server({.offset = 40, .project = "web"});
    // Three members here against two processes in the project's group below, so a title that
    // counted the wrong list would show the wrong number.
    vite.members = {vite.root, worker(41), worker(42)};
    ApplicationGroup web = projectGroup("web", {vite.root, worker(50)});
    showSnapshot(snapshotOf({web}, {vite}));
    selectService(vite.id());
    open();
    EXPECT_EQ(processesHeader()->title(), "Processes (3)");
    store.setSelectedService(std::nullopt);
    selectGroup(web.id);
    EXPECT_EQ(processesHeader()->title(), "Processes (2)");
}

// In the main window -------------------------------------------------------------

void pressEscape(QWidget &target) {
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack.
    // It goes straight to the target, which therefore needs neither the focus nor an active
    // window.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&target, &press);
}

TEST_F(DetailInspectorTest, TheMainWindowShowsItBesideThePageUntilClosed) {
    ApplicationGroup editor = applicationGroup(1, "Editor", 10, 1 << 20);
    showSnapshot(snapshotOf({editor}));
    store.setHasOnboarded(true);
    SceneRegistry scenes;
    registerScenes(scenes);
    // Declared after the registry it is given, so it is destroyed before it.
    MainWindow window(store, scenes, nullptr);
    settle(window);
    drain();
    EXPECT_EQ(window.detailView(), nullptr);

    // Both ways of closing run in the same window. The second turn also shows that the same item
    // can be opened again after Escape, which works because closing cleared the selection.
    for (bool byEscape : {true, false}) {
        SCOPED_TRACE(byEscape ? "Escape" : "the close button");
        selectGroup(editor.id);
        drain();
        // This is the window's own panel, not the fixture's. The cast also gives null when the
        // window shows no detail or some other view.
        auto *shownPanel = dynamic_cast<DetailInspector *>(window.detailView());
        ASSERT_NE(shownPanel, nullptr);
        EXPECT_EQ(shownPanel->width(), 320);
        if (byEscape) {
            // Sent to the page, not to the panel: Escape has to close the detail while the user is
            // still working in the page.
            pressEscape(*window.pageView());
        } else {
            auto *close = dynamic_cast<DetailCloseRow *>(shownPanel->row("#close"));
            ASSERT_NE(close, nullptr);
            EXPECT_EQ(close->closeButton()->toolTip(), "Close detail (Escape)");
            EXPECT_EQ(close->closeButton()->accessibleName(), "Close detail");
            close->closeButton()->click();
        }
        drain();
        EXPECT_FALSE(store.selectedGroup.get().has_value());
        EXPECT_FALSE(store.selectedService.get().has_value());
        // The window is asked again instead of using shownPanel, which may be deleted once the
        // detail is closed.
        EXPECT_EQ(window.detailView(), nullptr);
    }
}

} // namespace
} // namespace caldrix::inspector

// Pictures ----------------------------------------------------------------------

namespace caldrix::inspector {
namespace {

// The panel as the main window shows it, on the window's canvas.
class DetailInspectorPictures : public PanelTest {
protected:
    // Builds a new panel for each name, lets prepare change it once, and then photographs the same
    // panel in light and dark. The name "app" gives detail/app-light.png and detail/app-dark.png;
    // without bothSchemes the loop ends after the light one.
    void write(const std::string &name, bool bothSchemes = true) {
        Backdrop host;
        host.resize(340, 710);
        // Owned by the host, which deletes it when write returns. With 320 of 340 in width and an
        // x of 10, a strip of 10 of the canvas shows on either side.
        auto *shownPanel = new DetailInspector(store, &host);
        shownPanel->setGeometry(10, 0, 320, 710);
        settle(host);
        if (prepare)
            prepare(*shownPanel);
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            if (scheme == ColorScheme::dark && !bothSchemes)
                break;
            Palette::setScheme(&host, scheme);
            // Several turns, because handling one event can queue others, and the picture should
            // be taken after the new colours have arrived.
            for (int turn = 0; turn < 5; ++turn)
                QCoreApplication::processEvents();
            std::string file = "detail/" + name + (scheme == ColorScheme::light ? "-light.png" : "-dark.png");
            EXPECT_TRUE(PreviewRenderer::write(host, QString::fromStdString(testOutputPath(file).string()), 2)) << file;
        }
        // Holds for one picture only: without this the open folder set for "project" would show up
        // in "project-empty" too.
        prepare = nullptr;
    }

    // A project's processes: a dev server with two workers below it, and two
    // more trees of one.
    static ApplicationGroup projectTree() {
        // Returns the fields and not a sample, so that ports, attribution and parent can still be
        // added before the sample is built.
        auto make = [](int offset, const std::string &name, std::vector<std::string> arguments, double cpu,
                       double minutesAgo) {
            ProcessSample::Fields fields = processFields(offset, name, minutesAgo);
            fields.arguments = std::move(arguments);
            fields.executable = "/usr/bin/" + name;
            fields.project = projectNamed("web");
            fields.cwd = fields.project->root;
            fields.averageCPU = fields.cpu = cpu;
            fields.memory = 90ull << 20;
            fields.portsAvailable = true;
            return fields;
        };
        ProcessSample::Fields server = make(1, "node", {"node", "vite"}, 38, 95);
        server.ports = {5173, 24678};
        server.attribution = Attribution{"Claude Code", ProcessIdentity{boot, 2, 1}, Confidence::observed,
                                         "Observed a live parent-child chain to Claude Code.", std::nullopt};
        // Built after its ports and attribution are in place, and before the two workers, which
        // need its pid as their parent.
        ProcessSample root(server);
        ProcessSample::Fields esbuild = make(2, "esbuild", {"esbuild", "--service=0.19.2"}, 112.5, 94);
        esbuild.parentPID = root.id.pid;
        ProcessSample::Fields checker = make(3, "node", {"node", "vite-plugin-checker"}, 6.5, 94);
        checker.parentPID = root.id.pid;
        // The order matters to the tree picture, which takes the root at index 0 and the worker it
        // ticks at index 1.
        return projectGroup("web", {root, ProcessSample(esbuild), ProcessSample(checker),
                                    ProcessSample(make(4, "tsc", {"tsc", "--watch"}, 1.2, 60)),
                                    ProcessSample(make(5, "node", {"node", "scripts/watch.js"}, 0.4, 30))});
    }

    // Called by write when it is set. It is empty at first and again after each write.
    std::function<void(DetailInspector &)> prepare;
};

TEST_F(DetailInspectorPictures, EveryKindOfItem) {
    PictureData data = pictureData();
    // A copy, so the changes reach the picture data only when it is put back into the list below.
    Service vite = data.services[0];
    vite.root.attribution =
        Attribution{"Claude Code", ProcessIdentity{boot, 2, 1}, Confidence::observed,
                    "Observed a live parent-child chain to Claude Code.", Date::fromUnix(nowUnix) - 90 * 60};
    // Copies the root, so it has to come after the attribution; otherwise the member would lack
    // the credit its root has.
    vite.members = {vite.root};
    ApplicationGroup own = applicationGroup(3, "Caldrix", 2.4, 180ull << 20);
    own.application->pid = ownPid();
    own.processes[0].id.pid = ownPid();
    // Appended at the end, which leaves the indices used for the other pictures as they were.
    data.groups.push_back(own);
    data.services[0] = vite;
    showSnapshot(snapshotOf(data.groups, data.services));

    selectGroup(data.groups[0].id);
    write("app");
    selectGroup(own.id);
    write("app-protected");
    selectGroup(data.groups[2].id);
    prepare = [](DetailInspector &shownPanel) { shownPanel.setShowFolder(true); };
    write("project");
    selectGroup(data.groups[6].id);
    write("project-empty");
    store.setSelectedGroup(std::nullopt);
    selectService(vite.id());
    write("server");
    selectService(data.services[2].id());
    write("server-unattributed");
    // An id that stands for no service in the list, which brings up the panel's "moved on" state.
    selectService("0:1:2");
    write("moved-on");
    {
        // Confined to a block of its own, as a Czech copy of the last picture in the light scheme
        // alone.
        CzechDesktop czech;
        write("moved-on-cs", false);
    }
}

TEST_F(DetailInspectorPictures, AProcessTreeWithItsDetailsOpen) {
    ApplicationGroup web = projectTree();
    showSnapshot(snapshotOf({web}));
    selectGroup(web.id);
    // Held as locals because openTree captures them by reference. It runs inside write, while they
    // are still alive.
    std::string root = web.processes[0].id.id();
    std::string worker = web.processes[1].id.id();
    auto openTree = [&](DetailInspector &shownPanel) {
        shownPanel.setShowProcesses(true);
        shownPanel.setExpanded(root, true);
        shownPanel.setDetailsOpen(root, true);
        shownPanel.selection().toggle(worker, {BatchStopRequest::process(web.processes[1].id)});
        // The processes at the top.
        for (int turn = 0; turn < 3; ++turn) {
            // Repeated because expanding rows and laying them out can take several rounds of
            // events, and each round may move the header.
            QCoreApplication::processEvents();
            QWidget *header = shownPanel.rows()->rowWidget("#processes");
            // Its y is relative to the visible part, so the present scroll value is added to get
            // the place in the whole list. Scrolled to 100 with the header at 250, the target is
            // 350; once it is there its y is 0 and a further turn changes nothing.
            if (header != nullptr)
                shownPanel.rows()->verticalScrollBar()->setValue(header->y() +
                                                                 shownPanel.rows()->verticalScrollBar()->value());
        }
    };
    prepare = openTree;
    write("process-tree");
    CzechDesktop czech;
    // Set a second time because the first write emptied it.
    prepare = openTree;
    write("process-tree-cs", false);
}

} // namespace
} // namespace caldrix::inspector
