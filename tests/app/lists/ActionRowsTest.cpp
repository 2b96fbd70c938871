/*
 * Checks the list rows for applications, projects and servers: which action a row offers, what its
 * buttons change and how its texts read. A test puts a snapshot into the store, builds a row from
 * the state and actions taken from that same store, and then looks at the row itself or at the
 * alerts, plans and selections that a click leaves behind. Group rows take the stop selection as a
 * pointer, where null leaves the check out, while server rows are given one throughout. The last
 * test writes pictures for a person to look at and states no expectations.
 */
#include "app/components/ActionRows.h"

#include "app/components/DetailsButton.h"
#include "app/components/SourceRows.h"
#include "app/lists/views/StoreLinks.h"
#include "app/stop/StopSelection.h"
#include "app/stop/views/StopSelectionControls.h"
#include "core/base/WallClock.h"
#include "DesktopLocale.h"
#include "EventLoop.h"
#include "ListFixtures.h"

#include <optional>
#include <QEnterEvent>
#include <QVBoxLayout>

namespace caldrix::lists {
namespace {

// These must match the shown text character for character, typographic apostrophe U+2019 included.
// For a lock in the action cell the same text is also its accessible name.
const std::string systemReason = "System process. The system needs it, so it can\u2019t be stopped here.";
const std::string ownReason = "This is Caldrix. To quit it, use Quit in the app menu.";
const std::string protectedReason =
    "This project\u2019s servers belong to protected processes. Stop them from the app that started them.";
const std::string otherUserReason = "This process belongs to another user. It can\u2019t be stopped from your account.";

// This program as an application of the list: its own pid.
ApplicationGroup ownApplication() {
    ApplicationGroup group = applicationGroup(0, "Caldrix", 1, 90ull << 20);
    // The pid that the fixture made up is replaced by the running program's, here and in the
    // process fields below, so that the row can tell it is looking at this program.
    group.application->pid = ownPid();
    ProcessSample::Fields fields = processFields(0, "Caldrix");
    fields.id.pid = ownPid();
    // Copied after the pid was replaced, so the process and its group name the same application.
    fields.application = group.application;
    fields.averageCPU = fields.cpu = 1.2;
    fields.memory = 90ull << 20;
    group.processes = {ProcessSample(fields)};
    return group;
}

class ActionRows : public ::testing::Test {
protected:
    StoreHarness harness;
    // Refers into the harness, which therefore has to be declared before it.
    CaldrixStore &store = *harness.store;
    StopSelection selection;
};

TEST_F(ActionRows, GroupCellsFollowTheRequestsAndTheSelection) {
    // One project has a server of this user, the other a server that belongs to another uid. The
    // project groups below are made without roots, so their rows have to find these servers
    // through the snapshot.
    Service shared = server({.offset = 40, .project = "web"});
    Service foreign = server({.offset = 41, .project = "site", .uid = ownUid() + 1});
    store.setSnapshot(snapshotOf({}, {shared, foreign}));
    struct Case {
        const char *name;
        ApplicationGroup group;
        bool withSelection;
        ActionRow::Action action;
        std::string help; // of the action cell's button or lock
        bool checkLocked; // with a selection
    };
    // The two system cases differ in the selection alone. Without one the lock sits in the action
    // cell; with one it moves to the check, and the action cell is left empty.
    const Case cases[] = {
        {"system group", systemGroup(1), false, ActionRow::Action::lock, systemReason, false},
        {"system group with a selection", systemGroup(1), true, ActionRow::Action::none, "", true},
        {"this application", ownApplication(), false, ActionRow::Action::lock, ownReason, false},
        {"an application", applicationGroup(2, "Editor", 30, 400ull << 20), true, ActionRow::Action::quit,
         "Review Quit or Force Quit for \u2068Editor\u2069", false},
        {"a project with a server", projectGroup("web", {}), true, ActionRow::Action::stop,
         "Review this project\u2019s running servers before stopping. Editors and AI agents stay open.", false},
        {"a project whose servers are all protected", projectGroup("site", {}), false, ActionRow::Action::lock,
         protectedReason, false},
        {"a development process", unassignedGroup(3, "node", {"node", "watch.js"}), false, ActionRow::Action::stop,
         "Review this process and its workers before stopping", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ActionGroupRow row(c.group, groupRowState(store, store, c.group), false, SortOrder::cpu,
                           groupRowActions(store, store, store, c.withSelection ? &selection : nullptr));
        EXPECT_EQ(row.action(), c.action);
        EXPECT_EQ(row.check() != nullptr, c.withSelection);
        if (row.check() != nullptr) {
            EXPECT_EQ(row.check()->symbol(), c.checkLocked ? "lock" : "square");
        }
        // Checked before the early exit below, so an empty action cell has to keep its height too.
        EXPECT_GE(row.actionCell()->minimumHeight(), 28);
        if (c.action == ActionRow::Action::none) {
            EXPECT_EQ(row.actionButton(), nullptr);
            EXPECT_EQ(row.lock(), nullptr);
            continue;
        }
        QWidget *content = c.action == ActionRow::Action::lock ? row.lock() : row.actionButton();
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(shownToolTip(*content).toStdString(), c.help);
        if (c.action == ActionRow::Action::lock) {
            EXPECT_EQ(content->size(), QSize(28, 28));
            // A lock shows no text, so its reason is given to assistive tools as well.
            EXPECT_EQ(content->accessibleName().toStdString(), c.help);
        } else {
            EXPECT_EQ(row.actionButton()->text(), c.action == ActionRow::Action::quit ? "Quit" : "Stop");
            EXPECT_EQ(row.actionButton()->cursor().shape(), Qt::PointingHandCursor);
        }
    }
}

TEST_F(ActionRows, QuitAsksToQuitWithoutForce) {
    ApplicationGroup editor = applicationGroup(2, "Editor", 30, 400ull << 20);
    store.setSnapshot(snapshotOf({editor}));
    // Lists the editor as running under the same pid and bundle path as in the snapshot, so the
    // two sources agree when Quit is clicked.
    harness.running->bundles[editor.application->pid] = editor.application->bundlePath;
    ActionGroupRow row(editor, groupRowState(store, store, editor), false, SortOrder::cpu,
                       groupRowActions(store, store, store, nullptr));
    ASSERT_NE(row.actionButton(), nullptr);
    row.actionButton()->click();
    ASSERT_EQ(harness.alerts.size(), 1u) << store.actionMessage.get().value_or("");
    // The name is wrapped in U+2068 and U+2069, which keep a name in another writing direction
    // from reordering the question around it.
    EXPECT_EQ(harness.alerts[0].message, "Quit \u2068Editor\u2069?");
    EXPECT_FALSE(harness.alerts[0].critical);
    EXPECT_EQ(harness.alerts[0].buttons, (std::vector<std::string>{"Cancel", "Quit", "Force Quit"}));
}

// Returns the roots in the plan's own order, and an empty list when there is no batch plan, so a
// refused stop shows up as a failed comparison and not as a crash.
std::vector<ProcessIdentity> plannedRoots(const CaldrixStore &store) {
    std::vector<ProcessIdentity> roots;
    if (store.batchStopPlan.get())
        for (const StopPlan &plan : store.batchStopPlan.get()->processes)
            roots.push_back(plan.root);
    return roots;
}

TEST_F(ActionRows, ProjectStopPlansWithTheSnapshotOfTheClick) {
    Service first = server({.offset = 10, .project = "web"});
    Service second = server({.offset = 11, .project = "web", .ports = {5173}});
    // The group lists the first server alone and stays so in both snapshots. The second has to
    // reach the plan through the server list of the newer snapshot.
    ApplicationGroup web = projectGroup("web", {first.root});
    store.setSnapshot(snapshotOf({web}, {first}));
    ActionGroupRow row(web, groupRowState(store, store, web), false, SortOrder::cpu,
                       groupRowActions(store, store, store, &selection));
    ASSERT_EQ(row.action(), ActionRow::Action::stop);
    // A newer snapshot that the row has not been shown yet.
    store.setSnapshot(snapshotOf({web}, {first, second}));
    // The row was built when the snapshot held one server. The plan must hold both, so the servers
    // have to be looked up at the click and not kept from the time the row was made.
    row.actionButton()->click();
    EXPECT_EQ(plannedRoots(store), (std::vector<ProcessIdentity>{first.root.id, second.root.id}))
        << store.actionMessage.get().value_or("");
}

TEST_F(ActionRows, GroupDetailsInspectTheGroup) {
    ApplicationGroup editor = applicationGroup(2, "Editor", 30, 400ull << 20);
    store.setSnapshot(snapshotOf({editor}));
    store.setPage(Page::sources);
    int opened = 0;
    store.setOpenMain(std::function<void()>([&] { ++opened; }));
    ActionGroupRow row(editor, groupRowState(store, store, editor), false, SortOrder::cpu,
                       groupRowActions(store, store, store, &selection));
    EXPECT_EQ(shownToolTip(*row.detailsButton()), "Open details for \u2068Editor\u2069");
    EXPECT_EQ(row.detailsButton()->cursor().shape(), Qt::PointingHandCursor);
    // Clicks 4 points in from the top right corner, away from the middle, to show that the button
    // reacts near its edges too.
    clickAt(*row.detailsButton(), {row.detailsButton()->width() - 4, 4});
    EXPECT_EQ(store.selectedGroup.get(), editor.id);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(row.content()->fields().selected) << "the store's selected group is highlighted";
}

TEST_F(ActionRows, ServerStopAndDetails) {
    Service vite = server({.offset = 20, .arguments = {"node", "vite"}, .project = "web"});
    store.setSnapshot(snapshotOf({}, {vite}));
    // A group is selected beforehand, so that opening the server's details has something to clear.
    store.setSelectedGroup(std::string("project:/work/web"));
    int opened = 0;
    store.setOpenMain(std::function<void()>([&] { ++opened; }));
    ActionServiceRow row(vite, serviceRowState(store, store, vite), SortOrder::cpu,
                         serviceRowActions(store, store, store, selection));
    ASSERT_EQ(row.action(), ActionRow::Action::stop);
    EXPECT_EQ(shownToolTip(*row.actionButton()), "Review this server and its workers before stopping");
    EXPECT_EQ(shownToolTip(*row.detailsButton()), "Open details for \u2068Vite\u2069");
    EXPECT_EQ(row.check()->symbol(), "square");

    row.actionButton()->click();
    ASSERT_TRUE(store.stopPlan.get().has_value()) << store.actionMessage.get().value_or("");
    EXPECT_EQ(store.stopPlan.get()->serviceID, vite.id());

    row.detailsButton()->click();
    EXPECT_EQ(store.selectedGroup.get(), std::nullopt);
    EXPECT_EQ(store.selectedService.get(), vite.id());
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(row.content()->fields().selected);

    // Without an open-window action the selection still changes.
    store.setOpenMain(std::function<void()>());
    // Cleared first, or the value left by the earlier click would satisfy the check below.
    store.setSelectedService(std::nullopt);
    row.detailsButton()->click();
    EXPECT_EQ(store.selectedService.get(), vite.id());
}

TEST_F(ActionRows, ActionCellWidthFollowsTheLanguage) {
    store.setSnapshot(snapshotOf({systemGroup(1)}));
    struct Case {
        const char *name;
        AppLanguage language;
        bool compact;
        int group;
        int service;
    };
    // Compact narrows the action cell of a group row in English, from 58 to 48, while Czech stays
    // at 78 in both forms. Server rows take no compact flag, so their width depends on the
    // language alone.
    const Case cases[] = {
        {"English regular", AppLanguage::english, false, 58, 58},
        {"English compact", AppLanguage::english, true, 48, 58},
        {"Czech regular", AppLanguage::czech, false, 78, 78},
        {"Czech compact", AppLanguage::czech, true, 78, 78},
    };
    Service vite = server({.offset = 20, .project = "web"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left Czech set, and the first two rows have to be made in
        // English.
        AppLocalization::shared().setLanguage(AppLanguage::english);
        ActionGroupRow group(systemGroup(1), groupRowState(store, store, systemGroup(1)), c.compact, SortOrder::cpu,
                             groupRowActions(store, store, store, nullptr));
        ActionServiceRow service(vite, serviceRowState(store, store, vite), SortOrder::cpu,
                                 serviceRowActions(store, store, store, selection));
        // Made in English, then switched: the cells follow.
        AppLocalization::shared().setLanguage(c.language);
        EXPECT_EQ(group.actionCell()->width(), c.group);
        EXPECT_EQ(service.actionCell()->width(), c.service);
        // A row made after the switch must come out as wide as the one that lived through it.
        ActionGroupRow madeNow(systemGroup(1), groupRowState(store, store, systemGroup(1)), c.compact, SortOrder::cpu,
                               groupRowActions(store, store, store, nullptr));
        EXPECT_EQ(madeNow.actionCell()->width(), c.group);
    }
}

TEST_F(ActionRows, UpdateKeepsTheRowItsHoverAndFocus) {
    ApplicationGroup editor = applicationGroup(2, "Editor", 30, 400ull << 20);
    store.setSnapshot(snapshotOf({editor}));
    Backdrop host;
    auto *column = new QVBoxLayout(&host);
    auto *row = new ActionGroupRow(editor, groupRowState(store, store, editor), false, SortOrder::cpu,
                                   groupRowActions(store, store, store, &selection));
    column->addWidget(row);
    host.resize(640, 80);
    host.show();
    host.activateWindow();
    // The application reports a focus widget only while one of its windows is active, so the test
    // waits for that before setting the focus.
    ASSERT_TRUE(waitUntil([&] { return host.isActiveWindow(); }));
    QAbstractButton *quit = row->actionButton();
    StopSelectionCheck *check = row->check();
    quit->setFocus(Qt::TabFocusReason);
    // Hover is set by an event sent straight to the content, so the real pointer's position plays
    // no part.
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QApplication::sendEvent(row->content(), &enter);
    ASSERT_TRUE(row->content()->hovered());
    ASSERT_EQ(QApplication::focusWidget(), quit);

    ApplicationGroup busier = applicationGroup(2, "Editor", 240, 900ull << 20);
    store.setSnapshot(snapshotOf({busier}));
    // The button and the check are compared by address with those from before the update: a
    // rebuilt button would lose the focus, and a click already under way on it.
    row->update(busier, groupRowState(store, store, busier), SortOrder::memory);
    EXPECT_EQ(row->actionButton(), quit);
    EXPECT_EQ(row->check(), check);
    EXPECT_TRUE(row->content()->hovered());
    EXPECT_EQ(QApplication::focusWidget(), quit);
    // 240 percent of one core, spread over eight cores, is 30 percent of the machine.
    EXPECT_EQ(row->content()->fields().cpu, "30%");
    EXPECT_EQ(row->content()->firstFigure(), "900\u00A0MB");
}

// Ticked and open in details look different: only the open row is filled.
TEST_F(ActionRows, TickingShowsOnlyTheCheckAndInspectingHighlights) {
    ApplicationGroup editor = applicationGroup(2, "Editor", 30, 400ull << 20);
    store.setSnapshot(snapshotOf({editor}));
    ActionGroupRow row(editor, groupRowState(store, store, editor), false, SortOrder::cpu,
                       groupRowActions(store, store, store, &selection));
    EXPECT_FALSE(row.content()->fields().selected);
    // Ticking goes into the shared selection under the group's id and leaves the store's selected
    // group alone, which is what fills a row.
    row.check()->button()->click();
    EXPECT_TRUE(selection.contains(editor.id));
    EXPECT_FALSE(row.content()->fields().selected);
    EXPECT_EQ(row.check()->symbol(), "checkmark.square.fill");

    store.setSelectedGroup(editor.id);
    EXPECT_TRUE(row.content()->fields().selected);
    EXPECT_EQ(row.check()->symbol(), "checkmark.square.fill");
    row.check()->button()->click();
    EXPECT_TRUE(row.content()->fields().selected) << "unticking leaves the open row highlighted";

    Service vite = server({.offset = 30, .arguments = {"node", "vite"}, .project = "web", .ports = {5173}});
    store.setSnapshot(snapshotOf({}, {vite}));
    ActionServiceRow serverRow(vite, serviceRowState(store, store, vite), SortOrder::cpu,
                               serviceRowActions(store, store, store, selection));
    serverRow.check()->button()->click();
    EXPECT_TRUE(selection.contains(vite.id()));
    EXPECT_FALSE(serverRow.content()->fields().selected);
    store.setSelectedService(vite.id());
    EXPECT_TRUE(serverRow.content()->fields().selected);
}

TEST_F(ActionRows, ServerSubtitleAndFigures) {
    // The row measures running time against WallClock, while subtitle takes its time as an
    // argument. Pinning the clock to nowUnix makes the two agree.
    WallClock::Override clock([] { return Date::fromUnix(nowUnix); });
    struct Case {
        const char *name;
        ServerSpec spec;
        int cores;
        std::string subtitle;
        std::string cpu;
    };
    // CPU is divided by the number of cores: 400 over 8 gives 50%. 1200 over 8 would be 150 and is
    // capped at 100%. With 0 cores there is nothing to divide by, and 50 stays 50%. Ports given as
    // 5173 and 3000 are shown in rising order, and a start ten minutes ahead counts as 0m and not
    // as a negative time.
    const Case cases[] = {
        {"no project, one port, 65 minutes",
         {.offset = 1, .project = std::nullopt, .ports = {3000}, .minutesAgo = 65},
         8,
         "No project identified \u00B7 :3000 \u00B7 Running 1h 5m",
         "0.5%"},
        {"a project and ports in order",
         {.offset = 2, .project = "web", .ports = {5173, 3000}, .cpu = 400, .minutesAgo = 5},
         8,
         "\u2068web\u2069 \u00B7 :3000 \u00B7 :5173 \u00B7 Running 5m",
         "50%"},
        {"no port",
         {.offset = 3, .project = "web", .ports = {}, .minutesAgo = 2},
         8,
         "\u2068web\u2069 \u00B7 Running 2m",
         "0.5%"},
        {"started in the future",
         {.offset = 4, .project = "web", .minutesAgo = -10},
         8,
         "\u2068web\u2069 \u00B7 :3000 \u00B7 Running 0m",
         "0.5%"},
        {"no CPU figure",
         {.offset = 5, .project = "web", .cpu = std::nullopt},
         8,
         "\u2068web\u2069 \u00B7 :3000 \u00B7 Running 1h 0m",
         "\u2014"},
        {"above the whole machine",
         {.offset = 6, .project = "web", .cpu = 1200},
         8,
         "\u2068web\u2069 \u00B7 :3000 \u00B7 Running 1h 0m",
         "100%"},
        {"no cores known",
         {.offset = 7, .project = "web", .cpu = 50},
         0,
         "\u2068web\u2069 \u00B7 :3000 \u00B7 Running 1h 0m",
         "50%"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Service made = server(c.spec);
        store.setSnapshot(snapshotOf({}, {made}, {}, c.cores));
        EXPECT_EQ(ActionServiceRow::subtitle(made, Date::fromUnix(nowUnix)), c.subtitle);
        ActionServiceRow row(made, serviceRowState(store, store, made), SortOrder::cpu,
                             serviceRowActions(store, store, store, selection));
        EXPECT_EQ(row.content()->fields().subtitle, c.subtitle);
        EXPECT_EQ(row.content()->fields().cpu, c.cpu);
    }
}

TEST_F(ActionRows, ServerSubtitleIsTranslatedPartByPart) {
    WallClock::Override clock([] { return Date::fromUnix(nowUnix); });
    Service made = server({.offset = 1, .project = std::nullopt, .ports = {3000}, .minutesAgo = 65});
    store.setSnapshot(snapshotOf({}, {made}));
    AppLocalization::shared().setLanguage(AppLanguage::czech);
    ActionServiceRow row(made, serviceRowState(store, store, made), SortOrder::cpu,
                         serviceRowActions(store, store, store, selection));
    // The project part and the running time change with the language, while the port stays as it
    // is. U+00A0 keeps a number and its unit on one line.
    EXPECT_EQ(row.content()->shownSubtitle(), "Projekt nerozpoznán · :3000 · Běží 1\u00A0h 5\u00A0min");
    EXPECT_EQ(row.actionButton()->text(), "Zastavit");
    EXPECT_EQ(shownToolTip(*row.detailsButton()), "Otevřít podrobnosti: \u2068node server\u2069");
}

TEST_F(ActionRows, ServerOfAnotherUserOrAnAgentIsLocked) {
    struct Case {
        const char *name;
        ServerSpec spec;
        std::string reason;
    };
    // The first server is locked by its uid. The second keeps the default uid, with which other
    // servers here can be stopped, so what it runs is the reason.
    const Case cases[] = {
        {"another user's", {.offset = 1, .project = "web", .uid = ownUid() + 1}, otherUserReason},
        {"an agent",
         {.offset = 2, .name = "claude", .arguments = {"claude"}, .project = "web"},
         "This is an AI agent coordinating your work. Stop it from its own app or terminal."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Service made = server(c.spec);
        store.setSnapshot(snapshotOf({}, {made}));
        EXPECT_TRUE(ActionServiceRow::requests(made).empty());
        ActionServiceRow row(made, serviceRowState(store, store, made), SortOrder::cpu,
                             serviceRowActions(store, store, store, selection));
        // Server rows come with a selection, so the lock goes to the check and the action cell
        // stays empty, as for a system group with a selection.
        EXPECT_EQ(row.action(), ActionRow::Action::none);
        EXPECT_EQ(row.actionButton(), nullptr);
        EXPECT_EQ(row.check()->symbol(), "lock");
        EXPECT_EQ(shownToolTip(*row.check()).toStdString(), c.reason);
    }
}

// Pictures -----------------------------------------------------------------------

TEST_F(ActionRows, Pictures) {
    // A fixed clock keeps the running times in the pictures the same from run to run.
    WallClock::Override clock([] { return Date::fromUnix(nowUnix); });
    Service vite = server({.offset = 30, .arguments = {"node", "vite"}, .project = "web", .ports = {5173}, .cpu = 48});
    Service foreign = server({.offset = 31, .project = "site", .uid = ownUid() + 1});
    ApplicationGroup editor = applicationGroup(2, "Editor", 120, 1200ull << 20, 3);
    ApplicationGroup web = projectGroup("web", {vite.root}, "main");
    ApplicationGroup system = systemGroup(5);
    ApplicationGroup own = ownApplication();
    store.setSnapshot(snapshotOf({editor, web, system, own}, {vite, foreign}));

    struct Picture {
        const char *name;
        bool compact;
        bool withSelection;
        // Runs once the rows are built, so a picture shows rows that changed afterwards through
        // the store, the selection or an event.
        std::function<void(std::vector<ActionRow *> &)> prepare;
        bool czech = false;
    };
    const Picture pictures[] = {
        {"rows-selected", false, true,
         [&](std::vector<ActionRow *> &) {
             // One row is ticked and another is open in details, so the picture sets the two looks
             // side by side.
             selection.toggle(editor.id, store.batchRequests(editor));
             store.setSelectedGroup(web.id);
         }},
        {"rows-hovered", false, true,
         [](std::vector<ActionRow *> &rows) {
             // rows[1] is the web project, by the order of the loop that builds the rows. The
             // event goes to the label inside the details button.
             QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
             QApplication::sendEvent(rows[1]->detailsButton()->label(), &enter);
         }},
        {"rows-locked", false, false, {}},
        {"rows-compact", true, true, {}},
        {"rows-czech", false, true, {}, true},
    };
    for (const Picture &picture : pictures) {
        SCOPED_TRACE(picture.name);
        selection.clear();
        store.setSelectedGroup(std::nullopt);
        // Declared before the host, so it is set up before the rows are built and goes after them.
        std::optional<CzechDesktop> czech;
        if (picture.czech)
            czech.emplace();
        Backdrop host(Palette::card);
        auto *column = new QVBoxLayout(&host);
        column->setContentsMargins(16, 8, 16, 8);
        column->setSpacing(2);
        std::vector<ActionRow *> rows;
        StopSelection *chosen = picture.withSelection ? &selection : nullptr;
        for (const ApplicationGroup *group : {&editor, &web, &system, &own}) {
            // Ownership passes to the host when the row is added to the column; rows keeps plain
            // pointers for prepare.
            rows.push_back(new ActionGroupRow(*group, groupRowState(store, store, *group), picture.compact,
                                              SortOrder::cpu, groupRowActions(store, store, store, chosen)));
            column->addWidget(rows.back());
        }
        // Server rows take no compact flag, so the compact picture leaves them out.
        if (!picture.compact) {
            rows.push_back(new ActionServiceRow(vite, serviceRowState(store, store, vite), SortOrder::cpu,
                                                serviceRowActions(store, store, store, selection)));
            column->addWidget(rows.back());
            rows.push_back(new ActionServiceRow(foreign, serviceRowState(store, store, foreign), SortOrder::cpu,
                                                serviceRowActions(store, store, store, selection)));
            column->addWidget(rows.back());
        }
        // Calling an empty std::function throws, and three of the pictures have none.
        if (picture.prepare)
            picture.prepare(rows);
        // The height is taken after the last row went in, so it covers the whole column.
        host.resize(picture.compact ? 420 : 640, column->sizeHint().height());
        writePictures(host, picture.name);
    }
}

} // namespace
} // namespace caldrix::lists
