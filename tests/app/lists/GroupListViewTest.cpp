/*
 * Runs GroupListView against a store filled with made-up snapshots and checks its texts, row ids,
 * pickers, scroll position and stop selection. The store holds page, search, agent filter and sort
 * order, while the ticked rows live in a separate StopSelection that the view also works on. Tests
 * commonly set a snapshot, open a page, then change the store again and expect the open view to
 * follow without being rebuilt. The view refers to both store and selection, so it has to go
 * before them.
 */
#include "app/lists/views/GroupListView.h"

#include "app/components/ActionRows.h"
#include "app/components/EmptyState.h"
#include "app/components/MenuPicker.h"
#include "app/components/SearchField.h"
#include "app/stop/StopSelection.h"
#include "app/stop/views/StopSelectionControls.h"
#include "ListFixtures.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>

namespace caldrix::lists {
namespace {

// Ends the English count lines, as in "0 groups · CPU: 30s average, whole machine". The escape is
// stored as UTF-8 bytes in a narrow literal, hence fromUtf8.
const QString groupsCpuNote = QString::fromUtf8(" \u00B7 CPU: 30s average, whole machine");

class GroupListViewTest : public ::testing::Test {
protected:
    // Starts from a snapshot without groups, so a page opened right away shows its empty state.
    GroupListViewTest() { store.setSnapshot(snapshotOf({})); }
    // Rows the list let go of wait for the event loop; they must not outlive
    // the selection their checks point at.
    ~GroupListViewTest() override {
        // The view goes first, while store and selection are still alive. The call after it
        // delivers the pending deferred deletes at once, for all objects, since no event loop runs
        // here to do it.
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Sets the page before building the view. A second call replaces the view, so a reference from
    // an earlier call dangles afterwards; the new view is built before the old one is destroyed,
    // and for that moment both share the store and the selection.
    GroupListView &open(Page page) {
        store.setPage(page);
        view = std::make_unique<GroupListView>(store, selection);
        view->resize(780, 600);
        view->show();
        return *view;
    }

    // Row ids in list order. Needs an open() first, as the view is null until then.
    std::vector<std::string> rows() const { return view->list()->ids(); }

    // The order of these members matters: the store reference is bound through the harness, and
    // the view comes last so that it is destroyed before the selection and store it uses.
    StoreHarness harness;
    CaldrixStore &store = *harness.store;
    StopSelection selection;
    std::unique_ptr<GroupListView> view;
};

using GroupListViewTexts = GroupListViewTest;

TEST_F(GroupListViewTexts, EachPageHasItsTextsAndEmptyState) {
    struct Case {
        const char *name;
        Page page;
        QString title;
        QString explanation;
        QString prompt;
        std::string emptyTitle;
        std::string emptyText;
        std::string symbol;
        QString count;
        bool agentPicker;
    };
    // All sources counts "sources" where the other two pages count "groups", and only Projects
    // shows the agent picker.
    const Case cases[] = {
        {"all sources", Page::sources, "All sources. One place to point fingers.",
         "Apps, projects and background processes. Servers are included in their groups.", "Search all sources",
         "No apps yet", "Waiting for the first measurement.", "magnifyingglass", "0 sources" + groupsCpuNote, false},
        {"apps", Page::apps, "Your apps, biggest appetite first.", "Apps, helpers and system processes.",
         "Search apps and processes", "No apps yet", "Waiting for the first measurement.", "magnifyingglass",
         "0 groups" + groupsCpuNote, false},
        {"projects", Page::projects, "Your projects. Accounted for.", "Agents, worktrees and their running services.",
         "Search projects", "No projects running",
         "Start a development process as usual. We\u2019ll find its project automatically.", "folder",
         "0 groups" + groupsCpuNote, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GroupListView &page = open(c.page);
        EXPECT_EQ(page.title(), c.title);
        EXPECT_EQ(page.explanation(), c.explanation);
        EXPECT_EQ(page.searchField()->lineEdit()->placeholderText(), c.prompt);
        EXPECT_EQ(page.emptyState()->title(), c.emptyTitle);
        EXPECT_EQ(page.emptyState()->text(), c.emptyText);
        EXPECT_EQ(page.emptyState()->symbol(), c.symbol);
        EXPECT_TRUE(page.emptyState()->isVisible());
        EXPECT_EQ(page.countLine(), c.count);
        EXPECT_EQ(page.agentPicker()->isVisible(), c.agentPicker);
        EXPECT_EQ(page.sortPicker()->width(), 120);
        EXPECT_EQ(page.sortPicker()->accessibleName(), "Sort");
        EXPECT_EQ(page.sortPicker()->texts(), (QStringList{"CPU usage", "Memory", "Name"}));
    }

    // One listed group: the singular.
    store.setSnapshot(snapshotOf({applicationGroup(1, "Editor", 10, 100ull << 20)}));
    // This open() replaces the view, so the checks through the view member from here on concern
    // All sources.
    EXPECT_EQ(open(Page::sources).countLine(), "1 source" + groupsCpuNote);
    EXPECT_FALSE(view->emptyState()->isVisible());

    // Czech: composed texts are looked up whole, the count by its plural form.
    AppLocalization::shared().setLanguage(AppLanguage::czech);
    // Nothing is reopened after the language change: the existing view has to retranslate its
    // title, count, prompt and picker.
    EXPECT_EQ(view->title(), "Všechny zdroje. Jedno místo, kam ukázat prstem.");
    // A no-break space, U+00A0, keeps 30 and its unit on one line; an ordinary space would fail
    // the comparison.
    EXPECT_EQ(view->countLine(), "1 zdroj · Procesor: průměr za 30\u00A0s, celý počítač");
    EXPECT_EQ(view->searchField()->lineEdit()->placeholderText(), "Hledat ve všech zdrojích");
    EXPECT_EQ(view->sortPicker()->texts().front(), "Procesor");
    // Czech uses another noun form for zero than for one: "0 zdrojů" against "1 zdroj".
    store.setSnapshot(snapshotOf({}));
    EXPECT_EQ(view->countLine(), "0 zdrojů · Procesor: průměr za 30\u00A0s, celý počítač");
}

TEST_F(GroupListViewTexts, AFilterThatHidesEverythingSaysNoMatches) {
    // One app, and one project credited to Codex: the search "zzz" matches neither, and the agent
    // "Claude Code" has no project here.
    MonitorSnapshot some =
        snapshotOf({applicationGroup(1, "Editor", 10, 100ull << 20),
                    creditedTo(projectGroup("web", {ProcessSample(processFields(2, "node"))}), "Codex")});
    struct Case {
        const char *name;
        Page page;
        bool groups;
        std::string search;
        std::string agent;
        std::string symbol;
    };
    // The title and text change to the "No matches" wording, but the symbol remains the page's
    // own. The blank case has no groups at all: a single space still counts as a search, so the
    // page says "No matches" and not "No apps yet".
    const Case cases[] = {
        {"a search on Apps", Page::apps, true, "zzz", "All agents", "magnifyingglass"},
        {"a search on All sources", Page::sources, true, "zzz", "All agents", "magnifyingglass"},
        {"a search on Projects", Page::projects, true, "zzz", "All agents", "folder"},
        {"an agent on Projects", Page::projects, true, "", "Claude Code", "folder"},
        {"a blank is a search", Page::apps, false, " ", "All agents", "magnifyingglass"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The store outlives a case, so snapshot, search and agent are all set again each time.
        // Search and filter are set before open() sets the page and must still apply after it.
        store.setSnapshot(c.groups ? some : snapshotOf({}));
        store.setSearch(c.search);
        store.setAgentFilter(c.agent);
        GroupListView &page = open(c.page);
        EXPECT_TRUE(rows().empty());
        EXPECT_EQ(page.emptyState()->title(), "No matches");
        EXPECT_EQ(page.emptyState()->text(), "Try another search or clear the filters.");
        EXPECT_EQ(page.emptyState()->symbol(), c.symbol);
    }
}

TEST_F(GroupListViewTest, EqualNamesKeepTheirSnapshotOrder) {
    ApplicationGroup first = applicationGroup(1, "node", 10, 10ull << 20);
    ApplicationGroup second = applicationGroup(2, "node", 90, 90ull << 20);
    // An id of its own tells the two groups named "node" apart in the expected order.
    second.id = "app:/opt/node-2";
    ApplicationGroup alpha = applicationGroup(3, "alpha", 1, 1ull << 20);
    store.setSnapshot(snapshotOf({first, alpha, second}));
    // The tie between the two "node" groups must not be settled by their figures: the second uses
    // 90 against 10, so putting the bigger one first would swap them.
    store.setSort(SortOrder::name);
    open(Page::apps);
    EXPECT_EQ(rows(), (std::vector<std::string>{alpha.id, first.id, second.id}));
}

using GroupListViewAgents = GroupListViewTest;

TEST_F(GroupListViewAgents, OptionsAreEveryAgentOnceInScalarOrderAndAStaleFilterStays) {
    // Codex is credited twice but may be offered once. Claude Code is credited only on an
    // application group, which is no row on Projects, yet it is still an option: four options,
    // three rows.
    store.setSnapshot(snapshotOf({creditedTo(projectGroup("a", {ProcessSample(processFields(1, "x"))}), "Codex"),
                                  creditedTo(projectGroup("b", {ProcessSample(processFields(2, "x"))}), "aider"),
                                  creditedTo(projectGroup("c", {ProcessSample(processFields(3, "x"))}), "Codex"),
                                  creditedTo(applicationGroup(4, "Editor", 1, 1), "Claude Code")}));
    GroupListView &page = open(Page::projects);
    // Scalar order compares code points, so capital C sorts before small a and "aider" comes last;
    // an order that ignored case would put it first.
    EXPECT_EQ(page.agentOptions(), (std::vector<std::string>{"All agents", "Claude Code", "Codex", "aider"}));
    EXPECT_EQ(page.agentPicker()->currentText(), "All agents");
    EXPECT_EQ(page.agentPicker()->accessibleName(), "Agent");
    EXPECT_LE(page.agentPicker()->width(), 150);
    EXPECT_EQ(rows().size(), 3u);

    page.agentPicker()->openMenu();
    ASSERT_NE(page.agentPicker()->menu(), nullptr);
    // Index 2 is Codex, after "All agents" and "Claude Code". The menu has to be opened first,
    // which the assertion above confirms.
    page.agentPicker()->menu()->actions().at(2)->trigger();
    EXPECT_EQ(store.agentFilter.get(), "Codex");
    EXPECT_EQ(rows(), (std::vector<std::string>{"project:/work/a", "project:/work/c"}));

    // Codex leaves: the filter still applies, and the picker says so.
    store.setSnapshot(snapshotOf({creditedTo(projectGroup("b", {ProcessSample(processFields(2, "x"))}), "aider")}));
    // The stale option is added at the end and not sorted in; by scalar order Codex would stand
    // before aider.
    EXPECT_EQ(page.agentOptions(), (std::vector<std::string>{"All agents", "aider", "Codex"}));
    EXPECT_EQ(page.agentPicker()->currentText(), "Codex");
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(page.emptyState()->title(), "No matches");
    // Once the filter changes, the stale option goes.
    store.setAgentFilter(std::string("All agents"));
    EXPECT_EQ(page.agentOptions(), (std::vector<std::string>{"All agents", "aider"}));
}

using GroupListViewSelection = GroupListViewTest;

TEST_F(GroupListViewSelection, FollowsTheSearchThePageAndTheSnapshot) {
    PictureData data = pictureData();
    store.setSnapshot(snapshotOf(data.groups, data.services));
    GroupListView &page = open(Page::sources);
    const std::string editor = "app:/opt/Editor", browser = "app:/opt/Browser", web = "project:/work/web";
    // Ticks the rows through their real check buttons, so the path from click to selection is
    // covered too.
    for (const std::string &id : {editor, browser})
        static_cast<ActionGroupRow *>(page.list()->rowWidget(id))->check()->button()->click();
    EXPECT_EQ(page.selectionLine(), "2 selected");
    EXPECT_EQ(page.selectionControls()->stopButton()->text(), "Stop 2 selected");

    page.searchField()->lineEdit()->setText("Edit");
    // QLineEdit emits textEdited only for edits by the user, not for setText, so the test sends
    // the signal itself.
    emit page.searchField()->lineEdit()->textEdited("Edit");
    EXPECT_EQ(store.search.get(), "Edit");
    EXPECT_EQ(rows(), std::vector<std::string>{editor});
    // Browser no longer matches the search and loses its tick as it leaves the list; a row that is
    // out of sight must not stay selected for stopping.
    EXPECT_EQ(page.selectionLine(), "1 selected");
    store.setSearch(std::string());
    EXPECT_EQ(page.selectionLine(), "1 selected") << "clearing the search brings nothing back";
    EXPECT_TRUE(selection.contains(editor));

    // Changes the page under the open view, without open(): the selection is emptied and the same
    // view takes on the new title.
    store.setPage(Page::projects);
    EXPECT_TRUE(selection.empty());
    EXPECT_EQ(page.selectionLine(), "");
    EXPECT_EQ(page.title(), "Your projects. Accounted for.");

    // A ticked project whose servers exit can no longer be stopped.
    static_cast<ActionGroupRow *>(page.list()->rowWidget(web))->check()->button()->click();
    // Makes sure the tick was there, so that its absence below proves a removal.
    ASSERT_TRUE(selection.contains(web));
    // The groups stay the same and only the services shrink, so the project loses its tick because
    // of its servers and not because its group went away.
    store.setSnapshot(snapshotOf(data.groups, {data.services[2]}));
    EXPECT_FALSE(selection.contains(web));
    EXPECT_EQ(page.selectionLine(), "");
}

TEST_F(GroupListViewTest, APublishOfNewFiguresKeepsEveryRowAndTheScroll) {
    // CPU and memory both fall as the index rises, and the scale multiplies them alike, so a sort
    // by either figure gives the same order before and after. For index 0 the CPU figure goes from
    // 1600 to 2400.
    auto groups = [](double scale) {
        std::vector<ApplicationGroup> made;
        for (int index = 0; index < 60; ++index)
            // A whole-machine figure of its own for each row (8 cores).
            made.push_back(applicationGroup(index * 2, "App " + std::to_string(index), scale * (200 - index) * 8,
                                            static_cast<std::uint64_t>(scale * (600 - index)) << 20));
        return made;
    };
    store.setSnapshot(snapshotOf(groups(1)));
    GroupListView &page = open(Page::apps);
    // Scrolled well away from the top, so a list that reset itself on a new snapshot would be
    // noticed.
    page.list()->verticalScrollBar()->setValue(900);
    std::map<std::string, QWidget *> before;
    for (const std::string &id : rows())
        if (QWidget *row = page.list()->rowWidget(id))
            before[id] = row;
    // Rows without a widget were skipped above. This keeps the loop below from passing on an empty
    // map and makes begin() valid.
    ASSERT_GT(before.size(), 5u);

    store.setSnapshot(snapshotOf(groups(1.5)));
    EXPECT_EQ(page.list()->verticalScrollBar()->value(), 900);
    for (const auto &[id, row] : before) {
        SCOPED_TRACE(id);
        // The same pointer means the widget was updated in place, not replaced.
        EXPECT_EQ(page.list()->rowWidget(id), row);
    }
    // The map is sorted by id, so its first entry need not be the top row. The index is therefore
    // read from the name, after the four characters of "App ": "App 12" should show 1.5 * 188 * 8
    // = 2256.
    auto *shown = static_cast<ActionGroupRow *>(before.begin()->second);
    EXPECT_EQ(shown->group().processes.front().averageCPU, 1.5 * (200 - std::stoi(shown->group().name.substr(4))) * 8);
}

TEST_F(GroupListViewTest, Pictures) {
    PictureData data = pictureData();
    store.setSnapshot(snapshotOf(data.groups, data.services));
    for (Page page : {Page::sources, Page::apps, Page::projects}) {
        SCOPED_TRACE(std::string(rawValue(page)));
        store.setPage(page);
        // The selection is shared by all three pictures; without this a tick from the previous
        // page could carry over.
        selection.clear();
        Backdrop host;
        host.resize(780, 600);
        // Owned by the host and destroyed with it at the end of the pass; the fixture's own view
        // stays unused here.
        auto *shown = new GroupListView(store, selection, &host);
        shown->setGeometry(host.rect());
        // A row of the page: web on Projects, else Editor.
        const ApplicationGroup &ticked = data.groups[page == Page::projects ? 2 : 0];
        // Ties the indices 0 and 2 to the order of groups in pictureData; if that order changes,
        // the test stops here instead of ticking another row.
        ASSERT_EQ(ticked.name, page == Page::projects ? "web" : "Editor");
        // Ticks the row directly on the selection, with the stop requests the store derives for
        // the group, before the host is laid out.
        selection.toggle(ticked.id, store.batchRequests(ticked));
        layOut(host);
        ASSERT_NE(shown->list()->rowWidget(ticked.id), nullptr) << "the ticked row is on the page";
        writePictures(host, page == Page::sources ? "all-sources" : page == Page::apps ? "apps" : "projects");
    }
}

} // namespace
} // namespace caldrix::lists
