/*
 * Tests the servers page and the function behind its rows. filterServices is checked alone first:
 * what a search matches, then how each sort order breaks ties. The page tests then give the store
 * a snapshot, open a view on it and change the store's search, sort or snapshot, expecting the
 * open view to follow. Selection is checked along with the rows, as only visible servers that may
 * be stopped can stay selected or be picked by the select-all button.
 */
#include "app/lists/views/ServersView.h"

#include "app/components/ActionRows.h"
#include "app/components/EmptyState.h"
#include "app/components/SearchField.h"
#include "app/components/SourceRows.h"
#include "app/stop/StopSelection.h"
#include "app/stop/views/StopSelectionControls.h"
#include "core/base/WallClock.h"
#include "ListFixtures.h"

#include <QLineEdit>

namespace caldrix::lists {
namespace {

// Stands after the number of servers in the count line; fromUtf8 reads the middle dot correctly.
const QString serversCpuNote = QString::fromUtf8(" \u00B7 CPU: 30s average, whole machine");

// A server as filterServices reads it: its name (the root's name with
// "server" where it has ports), project, ports, figures and identity.
Service named(std::string name, std::optional<std::string> project, std::vector<int> ports,
              std::optional<double> cpu = 1, ProcessIdentity id = {}) {
    ProcessSample::Fields root;
    // Without an id, the pid comes from the name's hash, from 2 to 30001, and the third field from
    // the number of ports. Servers with equal names and port counts so share an identity, and the
    // pid depends on the standard library: a test that checks ids has to pass its own. The hash is
    // taken before the name is moved away below.
    root.id = id.pid == 0 ? ProcessIdentity{1, static_cast<std::int32_t>(std::hash<std::string>{}(name) % 30000 + 2),
                                            static_cast<std::uint64_t>(ports.size())}
                          : id;
    root.name = std::move(name);
    // Taken from root.name, since name itself has just been moved from.
    root.arguments = {root.name};
    root.ports = std::move(ports);
    root.averageCPU = cpu;
    // Memory follows the CPU figure, 9 giving 9216 bytes, and is missing when that is. One
    // parameter so serves both sorts by figure.
    root.memory = cpu ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(*cpu * 1024)) : std::nullopt;
    if (project)
        root.project = projectNamed(*project);
    ProcessSample sample(root);
    // The one process is both the server's root and its only member.
    return Service{sample, {sample}};
}

std::vector<std::string> idsOf(const std::vector<ServiceRef> &services) {
    std::vector<std::string> ids;
    for (const Service &service : services)
        ids.push_back(service.id());
    return ids;
}

std::vector<std::string> namesOf(const std::vector<ServiceRef> &services) {
    std::vector<std::string> names;
    // The project is added because several servers in the table share the name "node server" or
    // "Vite".
    for (const Service &service : services)
        names.push_back(service.name() + (service.project() ? "@" + service.project()->name : ""));
    return names;
}

TEST(ServersViewSearch, MatchesNameProjectAndPortsAsText) {
    const std::vector<Service> services = {
        named("node", "vite-app", {3000}),      // "node server vite-app 3000"
        named("node", "web", {30001}),          // "node server web 30001"
        named("python3", std::nullopt, {5173}), // "python3 server  5173"
        named("vite", "web", {}),               // "Vite web "
        named("vite", "webapp", {}),            // "Vite webapp "
    };
    struct Case {
        const char *name;
        std::string search;
        std::vector<std::string> kept;
    };
    // The search runs on one joined text of name, project and ports, each parted by a blank even
    // when empty. "3000" so also finds port 30001, and "vite web " finds "Vite web " but not "Vite
    // webapp ". A text that ends in a port has no blank after it, which is why "3000 " finds
    // nothing.
    const Case cases[] = {
        {"ports match as text", "3000", {"node server@vite-app", "node server@web"}},
        {"capitals match a project in lower case", "VITE", {"node server@vite-app", "Vite@web", "Vite@webapp"}},
        {"no project leaves two blanks", "python3 server 5173", {}},
        {"the two blanks match", "python3 server  5173", {"python3 server"}},
        {"name and the start of the project", "vite web", {"Vite@web", "Vite@webapp"}},
        {"a port-less server's text ends in a blank", "vite web ", {"Vite@web"}},
        {"a trailing blank counts", "3000 ", {}},
        {"empty keeps all",
         "",
         {"node server@vite-app", "node server@web", "python3 server", "Vite@web", "Vite@webapp"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> kept = namesOf(filterServices(services, c.search, SortOrder::name, "en_US", 8));
        EXPECT_EQ(kept, c.kept);
    }
    EXPECT_EQ(serviceSearchText(services[2]), "python3 server  5173");
    EXPECT_EQ(serviceSearchText(services[3]), "Vite web ");
    // Ports given as 5173, 3000 appear in ascending order, so the text does not depend on the
    // order they were reported in.
    EXPECT_EQ(serviceSearchText(named("node", "web", {5173, 3000})), "node server web 3000 5173");
}

TEST(ServersViewSort, OrdersByFigureOrNameThenByNameAndId) {
    auto id = [](std::int32_t pid) { return ProcessIdentity{1, pid, 5}; };
    struct Case {
        const char *name;
        std::vector<Service> services;
        SortOrder sort;
        std::vector<std::string> ids;
    };
    // Ids compare as text: "1:200:5" comes before "1:30:5", though 30 is the smaller pid. In the
    // first case the name decides before the id, as "1:1234:5" would otherwise precede "1:999:5".
    // A figure of 0 is still a figure and ranks above none. Natural order puts api2 before Api3
    // and api10, whatever the capitals.
    const Case cases[] = {
        {"a 0% server before one without a figure, those by name",
         {named("a", std::nullopt, {}, std::nullopt, id(999)), named("b", std::nullopt, {}, 0, id(7)),
          named("c", std::nullopt, {}, std::nullopt, id(1234)), named("d", std::nullopt, {}, 40, id(8))},
         SortOrder::cpu,
         {"1:8:5", "1:7:5", "1:999:5", "1:1234:5"}},
        {"equal figures by name",
         {named("b", std::nullopt, {}, 5, id(30)), named("a", std::nullopt, {}, 5, id(200))},
         SortOrder::cpu,
         {"1:200:5", "1:30:5"}},
        {"equal figures and names by id as text",
         {named("a", std::nullopt, {}, 5, id(30)), named("a", std::nullopt, {}, 5, id(200))},
         SortOrder::cpu,
         {"1:200:5", "1:30:5"}},
        {"memory largest first, none last",
         {named("a", std::nullopt, {}, std::nullopt, id(3)), named("b", std::nullopt, {}, 1, id(4)),
          named("c", std::nullopt, {}, 9, id(5))},
         SortOrder::memory,
         {"1:5:5", "1:4:5", "1:3:5"}},
        {"names in natural order, equal names by id",
         {named("api10", std::nullopt, {}, 1, id(1)), named("api2", std::nullopt, {}, 1, id(2)),
          named("api2", std::nullopt, {}, 1, id(10)), named("Api3", std::nullopt, {}, 1, id(3))},
         SortOrder::name,
         {"1:10:5", "1:2:5", "1:3:5", "1:1:5"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(idsOf(filterServices(c.services, "", c.sort, "en_US", 8)), c.ids);
    }
}

class ServersViewTest : public ::testing::Test {
protected:
    // Tests set their first snapshot before this call and use the returned view afterwards. The
    // view is the last member, so it is destroyed before the store it reads.
    ServersView &open() {
        view = std::make_unique<ServersView>(store);
        view->resize(780, 600);
        view->show();
        return *view;
    }

    StoreHarness harness;
    CaldrixStore &store = *harness.store;
    std::unique_ptr<ServersView> view;
};

TEST_F(ServersViewTest, EmptyStatesAndCounts) {
    store.setSnapshot(snapshotOf({}));
    ServersView &page = open();
    EXPECT_EQ(page.title(), "Servers still running.");
    EXPECT_EQ(page.explanation(), "See who started them. Stop what you\u2019re done with.");
    EXPECT_EQ(page.searchField()->lineEdit()->placeholderText(), "Search servers, projects or ports");
    EXPECT_EQ(page.emptyState()->title(), "No servers running");
    EXPECT_EQ(page.emptyState()->text(), "Start a local development server. It will appear here automatically.");
    EXPECT_EQ(page.emptyState()->symbol(), "server.rack");
    EXPECT_EQ(page.countLine(), "0 servers" + serversCpuNote);

    // The view stays open; the new count and the hidden empty state come from the store's change
    // alone.
    store.setSnapshot(snapshotOf({}, {server({.offset = 1, .project = "web"})}));
    EXPECT_EQ(page.countLine(), "1 server" + serversCpuNote);
    EXPECT_FALSE(page.emptyState()->isVisible());
    store.setSearch(std::string("nothing like it"));
    // The same empty state serves both cases with other words: here servers exist, but the search
    // hides them.
    EXPECT_EQ(page.emptyState()->title(), "No matching servers");
    EXPECT_EQ(page.emptyState()->text(), "Try a different name, project or port.");
    EXPECT_EQ(page.emptyState()->symbol(), "server.rack");
    EXPECT_TRUE(page.emptyState()->isVisible());
}

TEST_F(ServersViewTest, ProtectedRootsAreListedButNoCandidates) {
    Service mine = server({.offset = 1, .project = "web"});
    // A process of another user, told apart by a uid that is not ours. It shares its project with
    // the first server, so the project cannot be what excludes it.
    Service foreign = server({.offset = 2, .project = "web", .ports = {3001}, .uid = ownUid() + 1});
    Service agent = server({.offset = 3, .name = "claude", .arguments = {"claude"}, .project = "web", .ports = {3002}});
    store.setSnapshot(snapshotOf({}, {mine, foreign, agent}));
    ServersView &page = open();
    EXPECT_EQ(page.rowIds().size(), 3u);
    // A candidate pairs the row's id with the requests that would stop it, here one for the root
    // process.
    EXPECT_EQ(page.candidates(),
              (CaldrixStore::BatchCandidates{{mine.id(), {BatchStopRequest::process(mine.root.id)}}}));
    page.selectAllControls()->selectAllButton()->click();
    // Select all goes by the candidates, not the rows: three are listed and one is selected.
    EXPECT_EQ(page.selection().count(), 1u);
    EXPECT_TRUE(page.selection().contains(mine.id()));
}

TEST_F(ServersViewTest, ASearchHidingHalfKeepsOnlyTheVisibleSelected) {
    std::vector<Service> services;
    // Even indexes belong to "web" and odd ones to "api", so the search below keeps servers 0 and
    // 2.
    for (int index = 0; index < 4; ++index)
        services.push_back(
            server({.offset = index, .project = index % 2 == 0 ? "web" : "api", .ports = {3000 + index}}));
    store.setSnapshot(snapshotOf({}, services));
    ServersView &page = open();
    page.selectAllControls()->selectAllButton()->click();
    ASSERT_EQ(page.selection().count(), 4u);
    EXPECT_EQ(page.selectionLine(), "4 selected");
    store.setSearch(std::string("web"));
    EXPECT_EQ(page.rowIds(), (std::vector<std::string>{services[0].id(), services[2].id()}));
    // Nothing is clicked after the search. The two hidden servers drop out of the selection by
    // themselves, so an action on it cannot reach a row the user no longer sees.
    EXPECT_EQ(page.selection().count(), 2u);
    EXPECT_TRUE(page.selection().contains(services[0].id()));
    EXPECT_TRUE(page.selection().contains(services[2].id()));
    EXPECT_EQ(page.selectionLine(), "2 selected");
}

TEST_F(ServersViewTest, RowsFollowTheSortAndAPublishKeepsThem) {
    Service quiet = server({.offset = 1, .project = "web", .cpu = 1});
    Service busy = server({.offset = 2, .project = "api", .ports = {4000}, .cpu = 90});
    store.setSnapshot(snapshotOf({}, {quiet, busy}));
    ServersView &page = open();
    EXPECT_EQ(page.rowIds(), (std::vector<std::string>{busy.id(), quiet.id()}));
    // Kept to compare the pointer later: the same widget has to survive both a new sort and a new
    // snapshot.
    QWidget *row = page.list()->rowWidget(quiet.id());
    store.setSort(SortOrder::name);
    EXPECT_EQ(page.rowIds(), (std::vector<std::string>{quiet.id(), busy.id()})) << "node server, node server: by id";
    // The same offset gives the quiet server the same id, so the list takes it for the row it
    // already has and only updates its figures.
    store.setSnapshot(snapshotOf({}, {server({.offset = 1, .project = "web", .cpu = 50}), busy}));
    EXPECT_EQ(page.list()->rowWidget(quiet.id()), row);
    // The figure is a share of the whole machine, as the count line says, which is why 50 reads as
    // 6.2%.
    EXPECT_EQ(static_cast<ActionServiceRow *>(row)->content()->fields().cpu, "6.2%");
}

TEST_F(ServersViewTest, Pictures) {
    // Holds the time still while the pictures are made, so the running times in them do not change
    // from one run to the next.
    WallClock::Override clock([] { return Date::fromUnix(nowUnix); });
    PictureData data = pictureData();
    store.setSnapshot(snapshotOf(data.groups, data.services));
    Backdrop host;
    host.resize(780, 600);
    auto *page = new ServersView(store, &host);
    page->setGeometry(host.rect());
    // Selects one server, so that the picture shows a selected row beside unselected ones.
    page->selection().toggle(data.services[0].id(), ActionServiceRow::requests(data.services[0]));
    layOut(host);
    writePictures(host, "servers");

    store.setSearch(std::string("nothing like it"));
    // Laid out again, because the search has replaced the rows with the empty state since the
    // first picture.
    layOut(host);
    writePictures(host, "servers-empty");
}

} // namespace
} // namespace caldrix::lists
