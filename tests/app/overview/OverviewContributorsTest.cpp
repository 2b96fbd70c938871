/*
 * Checks the overview's contributors card: which groups get a row, what the empty state says, how
 * the legend sums CPU, and what the selection and "View all" do. The fixture holds one store and
 * one selection, and card() hands a snapshot to the store and then to a new card. Tests read rows,
 * legend and buttons back, or pass a second snapshot to the same card to see what survives an
 * update. Where a group drops out of the selection, the store and the card are updated together.
 */
#include "app/overview/views/OverviewContributors.h"

#include "app/components/ActionRows.h"
#include "app/components/EmptyState.h"
#include "app/components/SourceRows.h"
#include "app/stop/StopSelection.h"
#include "app/stop/views/StopSelectionControls.h"
#include "OverviewFixtures.h"

#include <QAbstractButton>

namespace caldrix::overview {
namespace {

using caldrix::fixtures::PrintTo; // case tables print as their names

// Aliases of this fixture, such as OverviewContributorsRows, give the tests separate suite names
// while the set-up stays in one class.
class ContributorsTest : public ::testing::Test {
protected:
    StoreHarness harness;
    // Bound to the harness's store, so harness has to be declared first: members are initialised
    // in order of declaration.
    CaldrixStore &store = *harness.store;
    // Shared by the cards of one test. A card is a local of the test body, so it is destroyed
    // before the store and the selection it was built with.
    StopSelection selection;

    std::unique_ptr<OverviewContributors> card(const MonitorSnapshot &snapshot, bool rendering = false) {
        auto made = std::make_unique<OverviewContributors>(store, selection, rendering);
        store.setSnapshot(snapshot);
        made->setSnapshot(snapshot);
        return made;
    }
};

using OverviewContributorsRows = ContributorsTest;

// Keeps the row order, so one comparison covers both which groups are shown and their sequence.
std::vector<std::string> shownIds(const OverviewContributors &card) {
    std::vector<std::string> ids;
    for (const ActionGroupRow *row : card.rows())
        ids.push_back(row->group().id);
    return ids;
}

// CPU falls from 50 down the list, except that App2 has 0. Sorting by CPU would replace App2 with
// App5, at 45; the card has to keep App2 in third place.
TEST_F(OverviewContributorsRows, ShowTheFirstFiveInTheSnapshotsOrderWhateverTheirCPU) {
    std::vector<ApplicationGroup> groups;
    for (int index = 0; index < 12; ++index)
        groups.push_back(
            applicationGroup(index * 2, "App" + std::to_string(index), index == 2 ? 0 : 50 - index, 1 << 20));
    auto shown = card(readySnapshot(groups));
    EXPECT_EQ(shownIds(*shown), (std::vector<std::string>{"app:/opt/App0", "app:/opt/App1", "app:/opt/App2",
                                                          "app:/opt/App3", "app:/opt/App4"}));
    EXPECT_TRUE(shown->emptyState()->isHidden());

    auto three = card(readySnapshot({groups[5], groups[6], groups[7]}));
    EXPECT_EQ(three->rows().size(), 3u);
}

TEST_F(OverviewContributorsRows, AreKeptByIdAndFollowANewOrder) {
    std::vector<ApplicationGroup> groups = {applicationGroup(0, "Editor", 90, 1 << 20),
                                            applicationGroup(2, "Browser", 40, 1 << 20),
                                            applicationGroup(4, "Terminal", 10, 1 << 20)};
    auto shown = card(readySnapshot(groups));
    // Terminal is missing from the next snapshot, so its old pointer is only compared and not
    // dereferenced.
    std::vector<ActionGroupRow *> before = shown->rows();

    // Browser and Editor change places, Terminal goes and Player comes, so one update covers a
    // move, a removal and an addition.
    std::vector<ApplicationGroup> next = {applicationGroup(2, "Browser", 70, 1 << 20),
                                          applicationGroup(0, "Editor", 60, 1 << 20),
                                          applicationGroup(6, "Player", 5, 1 << 20)};
    shown->setSnapshot(readySnapshot(next));
    ASSERT_EQ(shown->rows().size(), 3u);
    EXPECT_EQ(shown->rows()[0], before[1]) << "Browser's row, updated in place";
    EXPECT_EQ(shown->rows()[1], before[0]);
    // A reused row must also take the new reading: 70, not the 40 it was created with.
    EXPECT_EQ(shown->rows()[0]->group().processes[0].averageCPU, 70);
    EXPECT_NE(shown->rows()[2], before[2]) << "a new id gets a new row";
}

TEST_F(OverviewContributorsRows, NoGroupsShowWhyByTheError) {
    auto empty = card(readySnapshot({}));
    EXPECT_TRUE(empty->rows().empty());
    EXPECT_FALSE(empty->emptyState()->isHidden());
    EXPECT_EQ(empty->emptyState()->symbol(), "ellipsis");
    EXPECT_EQ(empty->emptyState()->title(), "Taking attendance");
    EXPECT_EQ(empty->emptyState()->text(), "Your running apps will appear here.");

    // The same card goes from one wording to the other: an error changes the title and text, while
    // the symbol stays.
    MonitorSnapshot failed = readySnapshot({});
    failed.error = "Process list unavailable";
    empty->setSnapshot(failed);
    EXPECT_EQ(empty->emptyState()->symbol(), "ellipsis");
    EXPECT_EQ(empty->emptyState()->title(), "Measurements unavailable");
    EXPECT_EQ(empty->emptyState()->text(), "We\u2019ll retry automatically. No readings are being assumed.");
}

TEST_F(OverviewContributorsRows, NamesShowAsWritten) {
    // Markup, printf specifiers, a brace placeholder and a right-to-left override: each would come
    // out changed if the name were interpreted or filtered on its way to the row.
    std::vector<std::string> names = {"<b>x</b>", "%s%n", "{1}", "evil\u202Eexe.txt"};
    std::vector<ApplicationGroup> groups;
    for (std::size_t index = 0; index < names.size(); ++index)
        groups.push_back(applicationGroup(static_cast<int>(index) * 2, names[index], 5, 1 << 20));
    auto shown = card(readySnapshot(groups));
    ASSERT_EQ(shown->rows().size(), names.size());
    for (std::size_t index = 0; index < names.size(); ++index)
        EXPECT_EQ(shown->rows()[index]->content()->fields().name, names[index]);
}

// --- Legend ------------------------------------------------------------------------

struct LegendCase {
    // Also becomes the test's name suffix, so it must be unique and hold only letters, digits or
    // underscores.
    const char *name;
    std::vector<ApplicationGroup> groups;
    // When false, the test removes the whole-machine CPU figure and leaves the groups' own figures
    // in place.
    bool ready;
    int cores;
    std::vector<std::string> texts; // Apps, Dev, Other
};

// ContributorsTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class OverviewContributorsLegend : public ContributorsTest, public ::testing::WithParamInterface<LegendCase> {};

TEST_P(OverviewContributorsLegend, ReadsTheShareOfTheWholeMachine) {
    const LegendCase &row = GetParam();
    MonitorSnapshot snapshot = readySnapshot(row.groups, row.cores);
    if (!row.ready)
        snapshot.systemCPU.reset();
    auto shown = card(snapshot);
    std::vector<std::string> texts;
    for (const CategoryItem *item : shown->legend())
        texts.push_back(item->text().toStdString());
    EXPECT_EQ(texts, row.texts);
}

// A share is the category's summed CPU divided by the cores: 20 + 7.2 over 8 cores is 3.4%. 1200
// over 8 would be 150% and is capped at 100%, and with 0 cores 27.2 is divided by 1 and reads 27%.
// A category without groups reads 0.0%, but one whose groups have no figure reads a dash.
INSTANTIATE_TEST_SUITE_P(
    Cases, OverviewContributorsLegend,
    ::testing::Values(
        LegendCase{"projectTotal",
                   {groupOf(0, "web", GroupKind::project, 20), groupOf(1, "api", GroupKind::project, 7.2)},
                   true,
                   8,
                   {"Apps 0.0%", "Dev 3.4%", "Other 0.0%"}},
        LegendCase{"noProjectGroup",
                   {groupOf(0, "Editor", GroupKind::application, 16)},
                   true,
                   8,
                   {"Apps 2.0%", "Dev 0.0%", "Other 0.0%"}},
        LegendCase{
            "projectsWithoutCPU",
            {groupOf(0, "web", GroupKind::project, std::nullopt), groupOf(1, "Editor", GroupKind::application, 8)},
            true,
            8,
            {"Apps 1.0%", "Dev \u2014", "Other 0.0%"}},
        LegendCase{"notReady",
                   {groupOf(0, "web", GroupKind::project, 20), groupOf(1, "Editor", GroupKind::application, 8)},
                   false,
                   8,
                   {"Apps \u2014", "Dev \u2014", "Other \u2014"}},
        LegendCase{"unassignedCountsAsOther",
                   {groupOf(0, "cargo", GroupKind::unassigned, 12), groupOf(1, "System", GroupKind::system, 4),
                    groupOf(2, "Editor", GroupKind::application, 8)},
                   true,
                   8,
                   {"Apps 1.0%", "Dev 0.0%", "Other 2.0%"}},
        LegendCase{"cappedAtAHundred",
                   {groupOf(0, "web", GroupKind::project, 1200)},
                   true,
                   8,
                   {"Apps 0.0%", "Dev 100%", "Other 0.0%"}},
        LegendCase{"zeroCoresDivideByOne",
                   {groupOf(0, "web", GroupKind::project, 27.2)},
                   true,
                   0,
                   {"Apps 0.0%", "Dev 27%", "Other 0.0%"}}),
    [](const ::testing::TestParamInfo<LegendCase> &info) { return std::string(info.param.name); });

// --- Selection and "View all" ------------------------------------------------------

using OverviewContributorsSelection = ContributorsTest;

TEST_F(OverviewContributorsSelection, ARenderHasNoControlsButTheSameRowsAndLegend) {
    MonitorSnapshot snapshot = readySnapshot({applicationGroup(0, "Editor", 90, 1 << 20), systemGroup(4, 8)});
    auto live = card(snapshot);
    auto rendered = card(snapshot, true);
    EXPECT_NE(live->controls(), nullptr);
    EXPECT_EQ(rendered->controls(), nullptr);
    EXPECT_EQ(shownIds(*rendered), shownIds(*live));
    for (std::size_t index = 0; index < live->legend().size(); ++index)
        EXPECT_EQ(rendered->legend()[index]->text(), live->legend()[index]->text());
    // Stops the test here if there are no rows, since the next line indexes the first one.
    ASSERT_FALSE(rendered->rows().empty());
    EXPECT_NE(rendered->rows()[0]->check(), nullptr) << "rows keep the selection in a render";
}

TEST_F(OverviewContributorsSelection, AGroupThatLeavesTheTopFiveLeavesTheSelection) {
    std::vector<ApplicationGroup> groups;
    // Six groups for five places: vite4 is the last one shown and vite5 waits just outside.
    for (int index = 0; index < 6; ++index)
        groups.push_back(unassignedGroup(index, "vite" + std::to_string(index), {"node", "vite"}, 10 - index));
    auto shown = card(readySnapshot(groups));
    ASSERT_EQ(shown->rows().size(), 5u);
    ASSERT_NE(shown->rows()[4]->check()->button(), nullptr) << "stoppable";
    shown->rows()[4]->check()->button()->click();
    ASSERT_TRUE(selection.contains(groups[4].id));

    // After the swap vite5 holds the fifth place and vite4, the selected group, sits at index 5.
    // It still exists in the snapshot, so it is leaving the visible rows that must deselect it.
    std::swap(groups[4], groups[5]);
    MonitorSnapshot next = readySnapshot(groups);
    store.setSnapshot(next);
    shown->setSnapshot(next);
    EXPECT_FALSE(selection.contains(groups[5].id));
    EXPECT_TRUE(selection.empty());
}

TEST_F(OverviewContributorsSelection, ViewAllOpensAllSourcesInANeutralState) {
    auto shown = card(readySnapshot({applicationGroup(0, "Editor", 90, 1 << 20)}));
    // Everything that could narrow or cover the list is set first, so the neutral values below can
    // only come from the click. The sort order is set too, but it has to survive.
    store.setSelectedGroup("app:/opt/Editor");
    store.setSelectedService("service");
    store.setSearch("vite");
    store.setAgentFilter("Claude Code");
    store.setSort(SortOrder::memory);
    EXPECT_EQ(shown->viewAllButton()->text(), "View all");
    EXPECT_EQ(shown->viewAllButton()->toolTip(), "Open All sources to see every app, project and process group");
    shown->viewAllButton()->click();
    EXPECT_EQ(store.page.get(), Page::sources);
    EXPECT_FALSE(store.selectedGroup.get());
    EXPECT_FALSE(store.selectedService.get());
    EXPECT_EQ(store.search.get(), "");
    EXPECT_EQ(store.agentFilter.get(), "All agents");
    EXPECT_EQ(store.sort.get(), SortOrder::memory);
}

} // namespace
} // namespace caldrix::overview
