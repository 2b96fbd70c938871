/*
 * Checks the model behind the storage map: which families get tiles, how a person moves from the
 * top through family and project to a category, and what each node says. Tests build families with
 * the map fixtures, drive the model through select(), back() and the breadcrumb calls, and read
 * the resulting level and nodes. Counted records how often the model calls its host, since a
 * navigation step has to report once and new data from the host not at all. The node builders are
 * tested directly, without a model.
 */
#include "app/storage/StorageMapModel.h"

#include "app/storage/StorageHover.h"
#include "StorageMapFixtures.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace caldrix {
namespace {

using namespace mapfixtures;

constexpr std::uint64_t GB = gigabyte;
// Two of these make 2^64, one more than the type holds, so an unguarded sum would wrap to 0.
constexpr std::uint64_t half = 1ULL << 63;
constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();

// A model that counts the host's navigation callbacks.
struct Counted {
    // The callback keeps the address of this object, so a Counted has to stay where it was made.
    explicit Counted(std::vector<StorageFamily> families, double mapHeight = 320)
        : model(std::move(families), mapHeight, [this] { ++steps; }) {}
    // Declared before the model, so the counter is initialised before the callback that uses it is
    // handed over.
    int steps = 0;
    StorageMapModel model;
};

// --- Tiles and the group --------------------------------------------------------------

struct SplitCase {
    const char *name;
    std::vector<StorageFamily> families;
    std::vector<std::string> tiles;
    std::optional<std::string> groupTitle; // none: no group
    std::uint64_t groupBytes = 0;
};

// Two limits work together: a tile needs at least 3.5 % of the total, and there are at most four.
// In the first row the total is 100 GB, so the 4 GB family is large enough but comes too late; the
// group holds 5 + 4 + 3 + 1 + 1 + 1 = 15 GB.
TEST(StorageMapModelSplit, AtMostFourLargeFamiliesGetTilesAndTheRestOneGroup) {
    const SplitCase cases[] = {
        // The second 5 GB family is the fifth: only four get tiles.
        {"ten families",
         familiesOf({50 * GB, 20 * GB, 10 * GB, 5 * GB, 5 * GB, 4 * GB, 3 * GB, GB, GB, GB}),
         {"f00", "f01", "f02", "f03"},
         "6 more items",
         15 * GB},
        {"five equal families", equalFamilies(5, 20 * GB), {"f00", "f01", "f02", "f03"}, "1 more item", 20 * GB},
        // Each holds 3.3 %, below the 3.5 % a tile needs.
        {"thirty equal families", equalFamilies(30, GB), {}, "30 more items", 30 * GB},
        {"one family", familiesOf({GB}), {"f00"}, std::nullopt},
        // 3.5 % of 1,000 bytes is 35.
        {"just below 3.5 %", familiesOf({600, 300, 50, 34, 16}), {"f00", "f01", "f02"}, "2 more items", 50},
        // The total holds at 2^64 - 1: wrapped, it would be 1 GB and give
        // the 1 GB family a tile of its own.
        {"a total past 2^64", familiesOf({half, half, GB}), {"f00", "f01"}, "1 more item", GB},
        {"a group past 2^64", equalFamilies(6, half), {"f00", "f01", "f02", "f03"}, "2 more items", most},
        {"nothing", {}, {}, std::nullopt},
        {"only empty families", familiesOf({0, 0}), {}, std::nullopt},
    };
    for (const SplitCase &c : cases) {
        SCOPED_TRACE(c.name);
        Counted map(c.families);
        EXPECT_EQ(idsOf(map.model.primary()), c.tiles);
        std::vector<DiskMapNode> shown = map.model.displayed();
        // Without a group the tiles are the whole display, and the loop moves on before back() is
        // called on a list that may be empty.
        if (!c.groupTitle) {
            EXPECT_TRUE(map.model.small().empty());
            EXPECT_EQ(idsOf(shown), c.tiles);
            continue;
        }
        ASSERT_EQ(shown.size(), c.tiles.size() + 1);
        const DiskMapNode &group = shown.back();
        // A reserved id: passing it to select() opens the list of smaller items.
        EXPECT_EQ(group.id, "small-folders");
        EXPECT_EQ(group.title, *c.groupTitle);
        EXPECT_EQ(group.subtitle, "See all smaller items");
        EXPECT_EQ(group.bytes, c.groupBytes);
        EXPECT_EQ(group.color, Palette::gray);
        EXPECT_EQ(group.symbol, "square.stack.3d.up.fill");
        EXPECT_TRUE(group.localizeTitle && group.localizeSubtitle);
        EXPECT_FALSE(group.partial);
        // No family is lost or counted twice between the tiles and the group.
        EXPECT_EQ(map.model.small().size() + c.tiles.size(), map.model.sorted().size());
    }
}

TEST(StorageMapModelSplit, EqualSizesOrderByIdAndEmptyNodesGo) {
    std::vector<StorageFamily> families = {family("c", {project("/c", GB)}), family("a", {project("/a", GB)}),
                                           family("zero", {project("/zero", 0)}), family("b", {project("/b", 2 * GB)})};
    // The input order differs from both the size order and the id order, so the two lists can be
    // told apart. /b is the largest and leads the sorted list; a and c tie at 1 GB and follow by
    // id.
    Counted map(families);
    EXPECT_EQ(idsOf(map.model.nodes()), (std::vector<std::string>{"c", "a", "b"})) << "the host's order, no zero";
    EXPECT_EQ(idsOf(map.model.sorted()), (std::vector<std::string>{"b", "a", "c"}));
}

TEST(StorageMapModelSplit, APartialSmallFamilyMakesTheGroupPartial) {
    std::vector<StorageFamily> families = equalFamilies(30, GB);
    // One unmeasured project is enough: its family counts as partial, and so does the group that
    // contains it. With 30 equal families each one is in the group.
    families[29].members[0].measured = false;
    Counted map(families);
    EXPECT_TRUE(map.model.displayed().back().partial);
}

TEST(StorageMapModelSplit, BelowTheTopEveryNodeGetsATileAndNoneWithoutBytes) {
    // At the top, 30 equal entries would each fall below 3.5 % and go into the group. Inside a
    // family that limit doesn't apply, so each gets a tile, and the empty member is left out.
    std::vector<StorageProject> members;
    for (int index = 0; index < 30; ++index)
        members.push_back(project("/r/w" + std::to_string(index), GB));
    members.push_back(project("/r/empty", 0));
    Counted map({family("/r", members)});
    map.model.select("/r");
    EXPECT_EQ(map.model.displayed().size(), 30u) << "no group below the top";
    EXPECT_TRUE(map.model.small().empty());

    StorageProject some = project("/r/w0", 0);
    // The git entry exists but holds zero, which has to be dropped just like a missing one.
    some.buckets = {{StorageBucket::dependencies, GB}, {StorageBucket::git, 0}};
    map.model.setFamilies({family("/r", {some, project("/r/w1", GB)})});
    // /r is still the chosen family after setFamilies(), so this id is looked up among its
    // projects.
    map.model.select("/r/w0");
    EXPECT_EQ(idsOf(map.model.nodes()), std::vector<std::string>{"Dependencies"});
}

// --- Navigation ----------------------------------------------------------------------

TEST(StorageMapModelNavigation, AOneMemberFamilyOpensAtItsProjectAndBackShowsItsTile) {
    Counted map({family("/solo", {project("/solo/main", 3 * GB, "feature/x")}), family("/pair", {})});
    // A family with one project would show a single tile, so select() goes straight on to the
    // project.
    map.model.select("/solo");
    EXPECT_EQ(map.model.familyID(), "/solo");
    ASSERT_NE(map.model.project(), nullptr);
    EXPECT_EQ(map.model.project()->path, "/solo/main");
    EXPECT_EQ(map.model.nodes().size(), 1u) << "the project's one non-empty category";
    // Two levels were entered, but it was one step for the person and so one call to the host.
    EXPECT_EQ(map.steps, 1);

    // Back doesn't skip the family level as the way in did: it shows the single project's tile
    // first and reaches the top with the second call.
    map.model.back();
    EXPECT_EQ(map.model.project(), nullptr);
    ASSERT_NE(map.model.family(), nullptr);
    EXPECT_EQ(idsOf(map.model.displayed()), std::vector<std::string>{"/solo/main"});
    map.model.back();
    EXPECT_EQ(map.model.family(), nullptr);
    EXPECT_FALSE(map.model.canGoBack());
    // One select() and two back() calls.
    EXPECT_EQ(map.steps, 3);
}

TEST(StorageMapModelNavigation, CategoriesAreChosenByTheirRawValue) {
    StorageProject member = project("/r/a", GB);
    Counted map({family("/r", {member, project("/r/b", GB)})});
    map.model.select("/r");
    map.model.select("/r/a");
    // The project has bytes in its files category alone, so a category can be chosen even when it
    // is empty.
    map.model.select("Build caches");
    EXPECT_EQ(map.model.bucket(), StorageBucket::caches);
    // Text that names no category clears the earlier choice instead of keeping it. It still counts
    // as a step, which makes four.
    map.model.select("build caches"); // no raw value
    EXPECT_EQ(map.model.bucket(), std::nullopt);
    ASSERT_NE(map.model.project(), nullptr) << "still at the project";
    EXPECT_EQ(map.steps, 4);
}

// The steps run on one model, each starting where the one before ended, so their order matters.
TEST(StorageMapModelNavigation, EveryStepClearsTheHoverAndTellsTheHostOnce) {
    Counted map(equalFamilies(30, GB));
    struct Step {
        const char *name;
        std::function<void(StorageMapModel &)> take;
        bool smallOnly;
        // The family expected after the step; none means the top level.
        std::optional<std::string> familyID;
    };
    const Step steps[] = {
        {"the group", [](StorageMapModel &m) { m.select("small-folders"); }, true, std::nullopt},
        {"back from the list", [](StorageMapModel &m) { m.back(); }, false, std::nullopt},
        {"the group again", [](StorageMapModel &m) { m.select("small-folders"); }, true, std::nullopt},
        {"All projects", [](StorageMapModel &m) { m.showAllProjects(); }, false, std::nullopt},
        {"the group once more", [](StorageMapModel &m) { m.select("small-folders"); }, true, std::nullopt},
        {"a row of the list", [](StorageMapModel &m) { m.select("f07"); }, false, "f07"},
        {"the family item", [](StorageMapModel &m) { m.showFamily(); }, false, "f07"},
        {"All projects from a family", [](StorageMapModel &m) { m.showAllProjects(); }, false, std::nullopt},
    };
    int expected = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        // Set again before each step, so there is a hover to clear every time.
        map.model.hover()->enter("f03");
        step.take(map.model);
        // Compared after each step, so a call too many in one can't make up for a missing call in
        // another.
        EXPECT_EQ(map.steps, ++expected);
        EXPECT_EQ(map.model.hover()->hovered.get(), std::nullopt);
        EXPECT_EQ(map.model.smallOnly(), step.smallOnly);
        EXPECT_EQ(map.model.familyID(), step.familyID);
    }
    // Going in and out of the list leaves its contents as they were.
    EXPECT_EQ(map.model.small().size(), 30u);
}

TEST(StorageMapModelNavigation, BreadcrumbItemsLeadToTheirLevels) {
    Counted map({family("/r", {project("/r/a", GB), project("/r/b", GB)})});
    // Starts from the top, so it can be called from any level. An ASSERT that fails in here leaves
    // the lambda but not the test.
    auto toCategory = [&] {
        map.model.showAllProjects();
        map.model.select("/r");
        map.model.select("/r/a");
        map.model.select("Project files");
        ASSERT_EQ(map.model.bucket(), StorageBucket::files);
    };
    toCategory();
    // Drops the category and keeps the project.
    map.model.showProject();
    EXPECT_EQ(map.model.bucket(), std::nullopt);
    EXPECT_EQ(map.model.projectID(), "/r/a");
    toCategory();
    // Goes up two levels at once: category and project are both cleared.
    map.model.showFamily();
    EXPECT_EQ(map.model.projectID(), std::nullopt);
    EXPECT_EQ(map.model.familyID(), "/r");
    toCategory();
    // The same way up taken one level at a time, for comparison with the jump above.
    map.model.back();
    map.model.back();
    EXPECT_EQ(map.model.familyID(), "/r") << "category, then project, then family";
    EXPECT_EQ(map.model.projectID(), std::nullopt);
}

TEST(StorageMapModelNavigation, TheChartIsShorterAtAProjectButNeverBelow230) {
    struct Case {
        double mapHeight;
        int depth; // 0 top, 1 family, 2 project, 3 category
        double height;
    };
    // At a project, 320 becomes 260, which is 60 less. The same 60 off 250 would leave 190, so the
    // lower limit of 230 applies. It applies at the top as well, where 200 is raised to 230.
    const Case cases[] = {{320, 0, 320}, {320, 1, 320}, {320, 2, 260}, {320, 3, 260},
                          {250, 0, 250}, {250, 2, 230}, {200, 0, 230}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.mapHeight) + " at depth " + std::to_string(c.depth));
        Counted map({family("/r", {project("/r/a", GB), project("/r/b", GB)})}, c.mapHeight);
        // The ids that lead down one level each; the first depth of them are selected. The family
        // has two members, so selecting it doesn't skip to a project.
        const char *path[] = {"/r", "/r/a", "Project files"};
        for (int step = 0; step < c.depth; ++step)
            map.model.select(path[step]);
        EXPECT_EQ(map.model.chartHeight(), c.height);
    }
}

// --- New families from the host ------------------------------------------------------------

TEST(StorageMapModelFamilies, FallBackWhenTheChosenOnesGoWithoutTellingTheHost) {
    // Two members each, so that selecting a family stops at the family level.
    std::vector<StorageFamily> both = {family("/r", {project("/r/a", GB), project("/r/b", GB)}),
                                       family("/s", {project("/s/a", GB), project("/s/b", GB)})};
    Counted map(both);
    map.model.select("/r");
    map.model.select("/r/a");
    map.model.select("Project files");
    map.model.hover()->enter("Project files");

    // New sizes, same members: the place stays.
    std::vector<StorageFamily> grown = both;
    // Changes the size alone. The place is kept by id, so a different amount doesn't move the
    // person.
    grown[0].members[0].buckets[StorageBucket::files] = 5 * GB;
    map.model.setFamilies(grown);
    EXPECT_EQ(map.model.bucket(), StorageBucket::files);

    // The project goes: back to its family.
    map.model.setFamilies({family("/r", {project("/r/b", GB)}), both[1]});
    EXPECT_EQ(map.model.familyID(), "/r");
    EXPECT_EQ(map.model.projectID(), std::nullopt);
    EXPECT_EQ(map.model.bucket(), std::nullopt);
    EXPECT_EQ(map.model.hover()->hovered.get(), "Project files") << "the hover stays";
    // The three are the select() calls above; the two setFamilies() calls add none.
    EXPECT_EQ(map.steps, 3) << "the host is not told";

    // The family goes: back to the top.
    map.model.select("/r/b");
    map.model.setFamilies({both[1]});
    EXPECT_EQ(map.model.familyID(), std::nullopt);
    EXPECT_EQ(map.model.projectID(), std::nullopt);
    EXPECT_FALSE(map.model.canGoBack());
    // The fourth is the select() just above.
    EXPECT_EQ(map.steps, 4);
}

TEST(StorageMapModelFamilies, TheSmallerItemsListGoesWithItsFamilies) {
    Counted map(equalFamilies(30, GB));
    map.model.select("small-folders");
    // The list is of the top level: it stays while families change.
    map.model.setFamilies(equalFamilies(29, GB));
    EXPECT_TRUE(map.model.smallOnly());
    EXPECT_EQ(map.model.small().size(), 29u);
}

// --- What the nodes say --------------------------------------------------------------------

TEST(StorageMapModelNodes, FamiliesNameTheirSourcesAndWorktrees) {
    struct Case {
        const char *name;
        std::vector<StorageProject> members;
        std::string subtitle;
        AdaptiveColor color;
        std::string symbol;
    };
    // Marks the project as a worktree; the count in the subtitle and the branch symbol depend on
    // that flag.
    auto worktree = [](std::string path, std::string source) {
        return project(std::move(path), GB, "b", std::move(source), true);
    };
    // The subtitle names each source once, and Conductor comes before Cursor although the Cursor
    // project is listed first. "Related worktree" is not named as a source but its worktree is
    // counted. One worktree takes the singular, zero the plural. A single worktree among the
    // members is enough for the branch symbol.
    const Case cases[] = {
        {"three worktrees",
         {worktree("/c/1", "Conductor"), worktree("/c/2", "Conductor"), worktree("/c/3", "Conductor")},
         "Conductor \u00B7 3 worktrees",
         Palette::orange,
         "arrow.triangle.branch"},
        {"none", {project("/x", GB, "main", "Codex")}, "Codex \u00B7 0 worktrees", Palette::mint, "folder.fill"},
        {"a related worktree",
         {project("/x", GB, "main", "Codex"), worktree("/x-w", "Related worktree")},
         "Codex \u00B7 1 worktree",
         Palette::mint,
         "arrow.triangle.branch"},
        {"Cursor and Conductor",
         {project("/y", GB, "main", "Cursor"), worktree("/y-w", "Conductor")},
         "Conductor \u00B7 Cursor \u00B7 1 worktree",
         Palette::orange,
         "arrow.triangle.branch"},
        {"Cursor", {project("/z", GB, "main", "Cursor")}, "Cursor \u00B7 0 worktrees", Palette::indigo, "folder.fill"},
        {"an added folder",
         {project("/a", GB, "main", "Added folder")},
         "Added folder \u00B7 0 worktrees",
         Palette::blue,
         "folder.fill"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StorageFamily made = family("/id", c.members);
        DiskMapNode node = StorageMapModel::familyNode(made);
        EXPECT_EQ(node.id, "/id");
        EXPECT_EQ(node.title, made.name());
        EXPECT_EQ(node.subtitle, c.subtitle);
        EXPECT_EQ(node.color, c.color);
        EXPECT_EQ(node.symbol, c.symbol);
        EXPECT_EQ(node.bytes, made.bytes());
        // The title is the family's own name and must not be translated; the subtitle contains
        // words of the app, such as "worktrees".
        EXPECT_FALSE(node.localizeTitle);
        EXPECT_TRUE(node.localizeSubtitle);
    }
}

TEST(StorageMapModelNodes, SourceColoursTakeTheFirstNameFound) {
    struct Case {
        const char *source;
        AdaptiveColor color;
    };
    const Case cases[] = {
        {"Conductor \u00B7 Cursor", Palette::orange}, {"Cursor", Palette::indigo},     {"Codex", Palette::mint},
        {"Cursor \u00B7 Codex", Palette::indigo},     {"Added folder", Palette::blue}, {"conductor", Palette::blue}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(StorageMapModel::color(c.source), c.color);
    }
}

TEST(StorageMapModelNodes, ProjectsAreTitledByWhatTheyAre) {
    struct Case {
        const char *name;
        StorageProject project;
        std::string title;
        bool localized;
    };
    StorageProject shared = project("/w/repo", GB, "main", "Conductor");
    // Container and path are equal, which marks the folder shared by the workspaces. Its branch is
    // then not used as the title.
    shared.container = "/w/repo";
    StorageProject workspace = project("/w/repo/tokyo", GB, "feature/search", "Conductor", true);
    // Here the container is the parent folder, so this is one workspace in it: titled by its
    // branch, with its folder name as the subtitle.
    workspace.container = "/w/repo";
    // The notes path ends in a slash, so the fixture gives that project an empty name. The title
    // "notes" therefore has to come from the path, and "Local folder" is not shown as if it were a
    // branch.
    const Case cases[] = {
        {"a container's shared folder", shared, "Shared files", true},
        {"a workspace", workspace, "feature/search", false},
        {"a local folder", project("/home/ada/notes/", GB, "Local folder", "Added folder"), "notes", false},
        {"a branch", project("/code/app", GB, "main"), "main", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DiskMapNode node = StorageMapModel::projectNode(c.project);
        EXPECT_EQ(node.id, c.project.path);
        EXPECT_EQ(node.title, c.title);
        EXPECT_EQ(node.localizeTitle, c.localized);
        EXPECT_FALSE(node.localizeSubtitle);
        EXPECT_EQ(node.symbol, c.project.worktree ? "arrow.triangle.branch" : "folder.fill");
    }
    EXPECT_EQ(StorageMapModel::projectNode(workspace).subtitle, "tokyo");
    // Picks the local folder by position, so a row added before it shifts this index.
    EXPECT_EQ(StorageMapModel::projectNode(cases[2].project).subtitle, "notes");
    EXPECT_EQ(StorageMapModel::projectNode(workspace).color, Palette::orange);

    // Two separate flags lead to a partial node: never measured, or measured in part. Each is set
    // alone here, and a project with neither is complete.
    StorageProject unmeasured = project("/u", GB);
    unmeasured.measured = false;
    EXPECT_TRUE(StorageMapModel::projectNode(unmeasured).partial);
    StorageProject partial = project("/p", GB);
    partial.partial = true;
    EXPECT_TRUE(StorageMapModel::projectNode(partial).partial);
    EXPECT_FALSE(StorageMapModel::projectNode(project("/c", GB)).partial);
}

TEST(StorageMapModelNodes, CategoriesSayWhetherTheyAreGenerated) {
    struct Case {
        StorageBucket bucket;
        std::string title, subtitle, symbol;
        AdaptiveColor color;
        std::uint64_t bytes;
    };
    StorageProject measured = project("/m", 0);
    // No entry for files: categoryNode() still makes a node for that category, with 0 bytes.
    // Leaving empty nodes out happens in the model's list, not here.
    measured.buckets = {{StorageBucket::dependencies, 3 * GB}, {StorageBucket::caches, GB}, {StorageBucket::git, 7}};
    measured.partial = true;
    const Case cases[] = {
        {StorageBucket::dependencies, "Dependencies", "Generated files", "shippingbox.fill", Palette::orange, 3 * GB},
        {StorageBucket::caches, "Build caches", "Generated files", "archivebox.fill", Palette::indigo, GB},
        {StorageBucket::git, "Git data", "Kept intact", "arrow.triangle.branch", Palette::mint, 7},
        {StorageBucket::files, "Project files", "Kept intact", "doc.on.doc.fill", Palette::gray, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        DiskMapNode node = StorageMapModel::categoryNode(measured, c.bucket);
        // The id is the same text that select() takes to choose a category.
        EXPECT_EQ(node.id, c.title);
        EXPECT_EQ(node.title, c.title);
        EXPECT_EQ(node.subtitle, c.subtitle);
        EXPECT_EQ(node.symbol, c.symbol);
        EXPECT_EQ(node.color, c.color);
        EXPECT_EQ(node.bytes, c.bytes);
        // Partial belongs to the project as a whole, so each category carries it, even the one
        // with 0 bytes.
        EXPECT_TRUE(node.partial);
        EXPECT_TRUE(node.localizeTitle && node.localizeSubtitle);
    }
}

} // namespace
} // namespace caldrix
