/*
 * Drives the storage map widget through clicks, pointer events and direct model calls, then
 * compares its breadcrumb, treemap, legend, category detail and action buttons with expected texts
 * and geometry. The fixture puts a map in a page that owns it, sizes the page to the map's content
 * and records the callbacks the map makes to its host. A step changes the level through the model,
 * after which widgets are rebuilt, so a test settles the page before it reads the new level. Rows
 * and tiles share one hover object and the same node ids, which lets tests look up either side by
 * id. The last tests write pictures of typical states instead of checking values.
 */
#include "app/components/Buttons.h"
#include "app/components/EmptyState.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SheetButton.h"
#include "app/storage/DiskStorageStore.h"
#include "app/storage/StorageHover.h"
#include "app/storage/views/DiskMapTile.h"
#include "app/storage/views/DiskTreemap.h"
#include "app/storage/views/StorageCategoryDetail.h"
#include "app/storage/views/StorageMap.h"
#include "app/storage/views/StorageMapKey.h"
#include "app/storage/views/StorageProjectActions.h"
#include "StorageMapFixtures.h"
#include "StorageViewFixtures.h"
#include "WidgetEvents.h"

#include <cmath>
#include <limits>
#include <memory>
#include <QLayout>
#include <vector>

namespace caldrix::maptests {
namespace {

using namespace mapfixtures;

// The descendants of parent of type T. The map's widgets have no meta
// objects of their own, so findChildren<T> would match any widget.
template <class T> std::vector<T *> widgetsOf(const QWidget &parent) {
    std::vector<T *> found;
    // The search is recursive, so nested widgets are found too, and dynamic_cast does the
    // filtering that the meta object cannot. With no match the result is empty.
    for (QWidget *child : parent.findChildren<QWidget *>())
        if (auto *typed = dynamic_cast<T *>(child))
            found.push_back(typed);
    return found;
}

// A map as its host makes it, recording what the host is asked to do.
class StorageMapViewTest : public StorageViewTest {
protected:
    void show(std::vector<StorageFamily> families, double width = 630, bool scanning = false) {
        // A test may call this several times. The records start again each time, so counts refer
        // to the latest map alone.
        navigated = 0;
        inspected.clear();
        reviewed.clear();
        StorageMap::Options options;
        options.scanning = scanning;
        options.availableWidth = width;
        options.emptyTitle = "No projects found";
        options.emptyMessage = "Add a folder to scan.";
        StorageMap::Actions actions;
        actions.didNavigate = [this] { ++navigated; };
        actions.inspect = [this](const StorageProject &project) { inspected.push_back(project.path); };
        actions.review = [this](const StorageProject &project) { reviewed.push_back(project.path); };
        host(new StorageMap(std::move(families), options, actions), width);
    }
    // The map inside a page of its host, which owns it.
    void host(StorageMap *made, double width) {
        // The new page exists before the assignment destroys the old one, and with it the old map.
        // Pointers to widgets of an earlier map are invalid from here on.
        page = std::make_unique<QWidget>();
        map = made;
        map->setParent(page.get());
        fit(width);
    }
    // The map at width, as tall as its content.
    void fit(double width) {
        // Widget sizes are whole pixels, so 629.9 becomes a widget 630 wide. The map still knows
        // 629.9 as its available width, which is how tests reach both sides of the 630 limit at
        // the same pixel size.
        int whole = static_cast<int>(std::ceil(width));
        // The height of 600 is provisional. Laying out once at the final width comes first,
        // because wrapped content has a height only for a given width.
        page->resize(whole, 600);
        map->resize(whole, 600);
        settle(*page);
        // A layout whose height depends on its width must be asked for that width; otherwise the
        // size hint is enough.
        int height =
            map->layout()->hasHeightForWidth() ? map->layout()->totalHeightForWidth(whole) : map->sizeHint().height();
        page->resize(whole, height);
        map->resize(whole, height);
        settle(*page);
    }
    // Pending deletions done and the new layout in place.
    void settleAfterStep() {
        // Objects given to deleteLater stay children until this event reaches them, and widgetsOf
        // would still find them. The null receiver delivers it to objects of the whole
        // application.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle(*page);
    }
    // The breadcrumb row as read: "*" marks the current item, "=" plain
    // text, "<…>" the back button; separators left out.
    QStringList crumbs() const {
        QStringList seen;
        QLayout *line = map->breadcrumb()->layout();
        for (int index = 0; index < line->count(); ++index) {
            // Spacers in the layout have no widget. A dynamic_cast of null gives null, so they
            // fall through the three tests below, as do widgets of other types.
            QWidget *item = line->itemAt(index)->widget();
            if (auto *crumb = dynamic_cast<StorageCrumb *>(item))
                seen << (crumb->current() ? "*" : "") + crumb->title();
            else if (auto *label = dynamic_cast<PaletteLabel *>(item))
                seen << "=" + label->text();
            else if (auto *back = dynamic_cast<SymbolButton *>(item))
                seen << "<" + back->toolTip() + ">";
        }
        return seen;
    }
    // Titles must match exactly, so a name from the disk has to be wrapped with outside() by the
    // caller. The failure is added by hand because the fatal ASSERT macros cannot be used in a
    // function that returns a value.
    StorageCrumb *crumb(const QString &title) const {
        for (StorageCrumb *item : widgetsOf<StorageCrumb>(*map->breadcrumb()))
            if (item->title() == title)
                return item;
        ADD_FAILURE() << "no crumb " << title.toStdString();
        return nullptr;
    }
    StorageKeyRow &row(const std::string &id) const {
        // The legend is searched first and the list behind the group tile second, so an id present
        // in both yields the legend row.
        StorageKeyRow *found = map->key()->row(id);
        if (found == nullptr)
            found = map->smallerItems()->row(id);
        EXPECT_NE(found, nullptr) << id;
        return *found;
    }
    // Project actions that are shown, wherever they are.
    std::vector<StorageProjectActions *> shownActions() const {
        std::vector<StorageProjectActions *> shown;
        for (StorageProjectActions *actions : widgetsOf<StorageProjectActions>(*map))
            if (actions->isVisibleTo(map))
                shown.push_back(actions);
        return shown;
    }

    // Written by the callbacks that show() installs. A map given straight to host() does not touch
    // them unless its own actions do.
    int navigated = 0;
    std::vector<std::string> inspected, reviewed;
    // Declared after the records, so it is destroyed before them and the callbacks cannot outlive
    // what they write to.
    std::unique_ptr<QWidget> page;
    StorageMap *map = nullptr; // Owned by page.
};

// A name from the disk as the views show it.
QString outside(const char *name) {
    // U+2068 and U+2069 are the Unicode first strong isolate and its terminator. They keep a
    // right-to-left name from reordering the text around it, and expected strings must include
    // them.
    return QStringLiteral("\u2068") + QString::fromUtf8(name) + QStringLiteral("\u2069");
}

// The relative path takes no leading slash: "/code/app" and "web/node_modules" give
// "/code/app/web/node_modules".
StorageCandidate candidate(const StorageProject &project, const std::string &relative, StorageBucket bucket,
                           std::uint64_t bytes) {
    return StorageCandidate{project.path + "/" + relative, project.path, bucket, bytes, {}};
}

// A family of one project with dependencies, caches and git data, and two
// dependency candidates listed smaller first.
std::vector<StorageFamily> oneProject(StorageProject project = mapfixtures::project("/code/app", 0, "main")) {
    // Replaces the buckets and candidates of the project passed in. The two candidates, 1 GB and 2
    // GB, add up to the 3 GB of dependencies; caches and git data have none.
    project.buckets = {{StorageBucket::dependencies, 3 * GB}, {StorageBucket::caches, GB}, {StorageBucket::git, GB}};
    project.candidates = {candidate(project, "web/node_modules", StorageBucket::dependencies, GB),
                          candidate(project, "node_modules", StorageBucket::dependencies, 2 * GB)};
    return {family("/code/app", {project})};
}

// --- Layout ---------------------------------------------------------------------------

TEST_F(StorageMapViewTest, TheLegendStandsBesideTheTreemapFrom630) {
    // Beside the legend of 270 and the gap, a map 630 wide leaves the treemap less than 340.
    show(familiesOf({5 * GB, 3 * GB, 2 * GB}), 630);
    DiskTreemap *chart = map->chart();
    StorageMapKey *key = map->key();
    EXPECT_EQ(chart->height(), 320);
    EXPECT_EQ(key->width(), 270);
    // Positions are relative to the parent, so this compares like with like only while both share
    // one. QRect::right() is the last column inside the chart, x + width - 1.
    EXPECT_GE(key->x(), chart->geometry().right() + 22);
    EXPECT_EQ(key->y(), chart->y()) << "aligned to the top";

    // The host narrows.
    map->setAvailableWidth(629.9);
    // The page is 630 pixels wide once more, since fit() rounds up. What moves the legend is the
    // available width set just before.
    fit(629.9);
    EXPECT_EQ(chart->height(), 210);
    EXPECT_GE(key->y(), chart->geometry().bottom() + 16) << "below the treemap";
    EXPECT_EQ(key->width(), chart->width());
    EXPECT_EQ(chart->nodes().size(), 3u);
}

TEST_F(StorageMapViewTest, TheChartIsShorterAtAProjectAndTheHostsControlsSitBelowTheBreadcrumb) {
    auto *controls = new QWidget;
    controls->setFixedHeight(30);
    StorageMap::Options options;
    options.availableWidth = 700;
    std::vector<StorageFamily> families = {family("/r", {project("/r/a", GB), project("/r/b", 2 * GB)})};
    host(new StorageMap(families, options, StorageMap::Actions{}, controls), 700);
    EXPECT_GT(controls->y(), map->breadcrumb()->geometry().bottom());
    // The chart lies inside a container of its own, so its origin is mapped to the map before it
    // is compared with the controls.
    EXPECT_LT(controls->geometry().bottom(), map->chart()->mapTo(map, QPoint(0, 0)).y());
    // The family has two members, so reaching a project takes two steps, first the family and then
    // the member. A family of one would skip the first.
    map->model().select("/r");
    map->model().select("/r/a");
    settleAfterStep();
    EXPECT_EQ(map->chart()->height(), 260);
    EXPECT_EQ(shownActions().size(), 1u) << "the project's actions below its categories";
}

TEST_F(StorageMapViewTest, ALegendOfSevenRowsOrMoreSaysHowMany) {
    auto members = [](int count) {
        std::vector<StorageProject> made;
        for (int index = 0; index < count; ++index)
            made.push_back(project("/r/w" + std::to_string(index), GB));
        return made;
    };
    // Six equal members stay below the limit for the caption; the second map, with seven, reaches
    // it. Each show() starts a new map at the top level.
    show({family("/r", members(6)), family("/s", members(1))});
    map->model().select("/r");
    EXPECT_EQ(map->key()->nodes().size(), 6u);
    EXPECT_FALSE(map->key()->caption()->isVisibleTo(map));

    show({family("/r", members(7)), family("/s", members(1))});
    map->model().select("/r");
    ASSERT_TRUE(map->key()->caption()->isVisibleTo(map));
    EXPECT_EQ(map->key()->caption()->text(), "7 folders \u00B7 Largest first");

    // The top level never shows more than five rows; the legend itself says
    // "folders" whatever its rows are, the group row counted.
    StorageMapKey key(std::make_shared<StorageHover>(), {}, true);
    // This legend stands alone, without a map. Five families and one group make six rows, so the
    // caption stays hidden.
    std::vector<DiskMapNode> rows;
    for (const StorageFamily &each : familiesOf({6, 5, 4, 3, 2}))
        rows.push_back(StorageMapModel::familyNode(each));
    rows.push_back(StorageMapModel::groupNode({mapNode("x", 1)}));
    key.setNodes(rows);
    EXPECT_FALSE(key.caption()->isVisibleTo(&key));
    // The seventh row goes to the front because 7 bytes is the largest size and the rows run from
    // large to small.
    rows.insert(rows.begin(), StorageMapModel::familyNode(familiesOf({7})[0]));
    // familiesOf numbers its ids from f00 on each call, so the added row would otherwise share its
    // id with the row after it.
    rows[0].id = "first";
    key.setNodes(rows);
    EXPECT_TRUE(key.caption()->isVisibleTo(&key));
    EXPECT_EQ(key.caption()->text(), "7 folders \u00B7 Largest first");
}

TEST_F(StorageMapViewTest, ALevelWithNothingShowsTheHostsEmptyState) {
    // Two families are present but hold 0 bytes, so a level counts as empty by size and not by the
    // number of its entries.
    show(familiesOf({0, 0}));
    EXPECT_TRUE(map->emptyState()->isVisibleTo(map));
    EXPECT_FALSE(map->chart()->parentWidget()->isVisibleTo(map));
    EXPECT_EQ(map->emptyState()->title(), "No projects found");
    EXPECT_EQ(map->emptyState()->text(), "Add a folder to scan.");
    // show() sets only the title and the message, so the symbol is the default one.
    EXPECT_EQ(map->emptyState()->symbol(), "folder.badge.questionmark");
}

// --- Breadcrumb and navigation -----------------------------------------------------------

TEST_F(StorageMapViewTest, TheBreadcrumbShowsWhereTheMapStands) {
    StorageProject app = project("/code/app", 0, "feature/search");
    show(oneProject(app));
    EXPECT_EQ(crumbs(), QStringList{"*All projects"});

    row("/code/app").click(); // one member: straight to its project
    settleAfterStep();
    // One click went past the family level, yet the family still has its crumb between the root
    // and the project.
    EXPECT_EQ(crumbs(),
              (QStringList{"<Back one level>", "All projects", outside("app"), "*" + outside("feature/search")}));
    // The id of a category tile is the raw name of its bucket.
    map->chart()->tile("Build caches")->click();
    settleAfterStep();
    // The category is a plain label and not a crumb, so no item carries the mark for the current
    // one.
    EXPECT_EQ(crumbs(), (QStringList{"<Back one level>", "All projects", outside("app"), outside("feature/search"),
                                     "=Build caches"}));
    ASSERT_NE(map->categoryDetail(), nullptr);
    EXPECT_FALSE(map->chart()->parentWidget()->isVisibleTo(map));
    std::vector<StorageProjectActions *> actions = shownActions();
    ASSERT_EQ(actions.size(), 1u) << "once, inside the category detail";
    EXPECT_TRUE(map->categoryDetail()->isAncestorOf(actions[0]));
    // The jump over the family level counts as a single step, and opening the category is the
    // second.
    EXPECT_EQ(navigated, 2);

    crumb(outside("feature/search"))->click();
    settleAfterStep();
    EXPECT_EQ(map->model().bucket(), std::nullopt);
    EXPECT_EQ(map->categoryDetail(), nullptr);
    // Going back to a family of one stays at the family. Only opening it from above jumps ahead to
    // its project.
    crumb(outside("app"))->click();
    settleAfterStep();
    EXPECT_EQ(crumbs(), (QStringList{"<Back one level>", "All projects", "*" + outside("app")}));
    EXPECT_EQ(navigated, 4);
}

TEST_F(StorageMapViewTest, TheGroupOpensAListAndEveryWayBackReturnsToTheTreemap) {
    // Thirty equal families have about 3.3 percent each, and the treemap gathers them all in one
    // group tile.
    show(equalFamilies(30, GB));
    ASSERT_EQ(map->chart()->nodes().size(), 1u);
    // The tile's centre is in chart coordinates, so the chart's origin within the map is added
    // before clicking the map there.
    clickAt(*map, map->chart()->tile("small-folders")->geometry().center() + map->chart()->mapTo(map, QPoint(0, 0)));
    settleAfterStep();
    EXPECT_EQ(crumbs(), (QStringList{"<Back one level>", "All projects", "=More items"}));
    EXPECT_EQ(map->smallerItems()->nodes().size(), 30u);
    EXPECT_FALSE(map->smallerItems()->caption()->isVisibleTo(map)) << "a plain list";
    EXPECT_FALSE(map->chart()->parentWidget()->isVisibleTo(map));

    widgetsOf<SymbolButton>(*map->breadcrumb()).at(0)->click();
    settleAfterStep();
    EXPECT_EQ(crumbs(), QStringList{"*All projects"});
    EXPECT_TRUE(map->chart()->parentWidget()->isVisibleTo(map));

    map->chart()->tile("small-folders")->click();
    settleAfterStep();
    crumb("All projects")->click();
    settleAfterStep();
    EXPECT_EQ(map->chart()->nodes().size(), 1u);
    EXPECT_FALSE(map->smallerItems()->isVisibleTo(map));

    // A row of the list opens its family.
    map->chart()->tile("small-folders")->click();
    settleAfterStep();
    // The treemap holds only the group, so row() finds this id in the list of smaller items.
    row("f12").click();
    settleAfterStep();
    EXPECT_EQ(map->model().familyID(), "f12");
    // Three openings of the group, one return by the back button, one by the root crumb, and the
    // row just clicked.
    EXPECT_EQ(navigated, 6);
}

TEST_F(StorageMapViewTest, RemovingTheChosenFamilyReturnsToTheTopWithoutNavigating) {
    std::vector<StorageFamily> families = {family("/r", {project("/r/a", GB), project("/r/b", GB)}),
                                           family("/s", {project("/s/a", GB), project("/s/b", GB)})};
    show(families);
    map->model().select("/r");
    settleAfterStep();
    // The chosen family /r is missing from the new data while the map stands on it, so the map has
    // to leave that level by itself.
    map->setFamilies({families[1]});
    settleAfterStep();
    EXPECT_EQ(crumbs(), QStringList{"*All projects"});
    EXPECT_EQ(map->chart()->nodes().size(), 1u);
    // The one step is the select above. A return forced by new data does not call didNavigate.
    EXPECT_EQ(navigated, 1);
}

// --- Category detail ------------------------------------------------------------------------

TEST_F(StorageMapViewTest, TheCategoryDetailListsItsCandidatesInTheProjectsOrder) {
    struct Case {
        const char *name;
        StorageBucket bucket;
        bool partial;
        QString size;
        QString message;
        std::vector<QString> paths;
    };
    // Shown for a category that could hold candidates but has none, here the caches. Git data and
    // files have a message of their own, saying that they stay put.
    const QString noneToReview = "No fully measured, Git-ignored folders to review in this category.";
    const Case cases[] = {
        {"dependencies",
         StorageBucket::dependencies,
         false,
         "3" + nbsp + "GB",
         "Installed packages. Reinstall them before running this project again.",
         {outside("web/node_modules"), outside("node_modules")}},
        {"git", StorageBucket::git, false, "1" + nbsp + "GB", "Your work lives here. These files stay put.", {}},
        {"caches without candidates", StorageBucket::caches, false, "1" + nbsp + "GB", noneToReview, {}},
        {"an absent category",
         StorageBucket::files,
         false,
         "0" + nbsp + "bytes",
         "Your work lives here. These files stay put.",
         {}},
        {"an absent category of a partial project",
         StorageBucket::files,
         true,
         "\u2265 0" + nbsp + "bytes",
         "Your work lives here. These files stay put.",
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StorageProject app = oneProject()[0].members[0];
        app.partial = c.partial;
        show({family("/code/app", {app})});
        // A family of one leads straight to its project, so the next select already names a
        // category. That works for a category without a bucket too, which then shows 0 bytes.
        map->model().select("/code/app");
        map->model().select(std::string(rawValue(c.bucket)));
        settleAfterStep();
        auto *detail = dynamic_cast<StorageCategoryDetail *>(map->categoryDetail());
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(detail->sizeText(), c.size);
        EXPECT_EQ(detail->message(), c.message);
        std::vector<QString> paths;
        // Paths are shown relative to the project. A list sorted by size would put node_modules, 2
        // GB, before web/node_modules, 1 GB, and fail here.
        for (const StorageCategoryDetail::RowTexts &texts : detail->rows())
            paths.push_back(texts.path);
        EXPECT_EQ(paths, c.paths);
    }
}

TEST_F(StorageMapViewTest, ReviewIsOfferedOnlyForACompleteMeasuredProjectWithCandidates) {
    struct Case {
        const char *name;
        bool partial, measured, candidates, scanning;
        bool enabled;
    };
    // The first case meets all four conditions, and each of the others breaks exactly one, so a
    // failure points to the condition concerned.
    const Case cases[] = {
        {"measured and complete", false, true, true, false, true}, {"partial", true, true, true, false, false},
        {"not measured", false, false, true, false, false},        {"no candidates", false, true, false, false, false},
        {"while scanning", false, true, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StorageProject app = oneProject()[0].members[0];
        app.partial = c.partial;
        app.measured = c.measured;
        if (!c.candidates)
            app.candidates.clear();
        show({family("/code/app", {app})}, 630, c.scanning);
        map->model().select("/code/app");
        map->model().select("Git data"); // candidates of another category count too
        settleAfterStep();
        std::vector<StorageProjectActions *> actions = shownActions();
        ASSERT_EQ(actions.size(), 1u);
        EXPECT_EQ(actions[0]->reviewButton()->isEnabled(), c.enabled);
        EXPECT_EQ(actions[0]->reviewButton()->text(), "Review cleanup");
    }

    StorageProject app = oneProject()[0].members[0];
    show({family("/code/app", {app})}, 630, true);
    map->model().select("/code/app");
    settleAfterStep();
    // This pointer is used again after the scan ends, so setScanning has to update the existing
    // buttons and not replace them.
    StorageProjectActions *actions = shownActions().at(0);
    EXPECT_FALSE(actions->reviewButton()->isEnabled());
    map->setScanning(false);
    ASSERT_TRUE(actions->reviewButton()->isEnabled()) << "enabled when the scan ends";
    EXPECT_EQ(actions->reviewButton()->cursor().shape(), Qt::PointingHandCursor);
    actions->reviewButton()->click();
    EXPECT_EQ(reviewed, std::vector<std::string>{"/code/app"});
    // Two pixels inside the corner, so the click must count on the button's edge and not only on
    // its text.
    clickAt(*actions, actions->projectButton()->geometry().topLeft() + QPoint(2, 2));
    EXPECT_EQ(inspected, std::vector<std::string>{"/code/app"});
    EXPECT_TRUE(actions->projectButton()->toolTip().contains("Open folder details"));
    // The one step is the select of the project above.
    EXPECT_EQ(navigated, 1) << "opening a sheet is no step of the map";
}

// --- Legend rows ---------------------------------------------------------------------------

TEST_F(StorageMapViewTest, AHoveredRowFillsWithItsColourAndLightsUpItsTile) {
    show(familiesOf({5 * GB, 3 * GB}));
    // A fixed scheme makes the colour resolved below the one that is painted, and the filled
    // background gives the row an opaque colour to blend with.
    Palette::setScheme(map, ColorScheme::light);
    map->setAutoFillBackground(true);
    StorageKeyRow &second = row("f01");
    QPoint probe = second.mapTo(map, QPoint(3, second.height() / 2));
    auto pixel = [&] {
        QImage image = map->grab().toImage();
        // The grabbed image is in device pixels. At a ratio of 2 the point (3, 20) is read at (6,
        // 40).
        return image.pixelColor(probe * image.devicePixelRatio());
    };
    QColor before = pixel();
    pointerEnters(second);
    EXPECT_TRUE(second.highlighted());
    EXPECT_TRUE(map->chart()->tile("f01")->highlighted());
    EXPECT_FALSE(map->chart()->tile("f00")->highlighted());
    QColor fill = second.node().color.resolve(ColorScheme::light);
    QColor after = pixel();
    // The fill covers with 6 percent: 255 under a fill of 55 gives 255 - 200 * 0.06 = 243. The
    // tolerance of 1.5 leaves room for rounding.
    auto blended = [&](int under, int over) { return under + (over - under) * 0.06; };
    EXPECT_NEAR(after.red(), blended(before.red(), fill.red()), 1.5);
    EXPECT_NEAR(after.green(), blended(before.green(), fill.green()), 1.5);
    EXPECT_NEAR(after.blue(), blended(before.blue(), fill.blue()), 1.5);

    pointerLeaves(second);
    EXPECT_FALSE(map->chart()->tile("f01")->highlighted());
    EXPECT_EQ(pixel(), before);
    // A tile's hover lights up its row too.
    map->model().hover()->enter("f00");
    // Both sides watch the same hover object, so entering an id there stands in for the pointer on
    // the tile.
    EXPECT_TRUE(row("f00").highlighted());
}

TEST_F(StorageMapViewTest, RowsSayWhatTheirTilesSay) {
    StorageProject partial = project("/s/a", 1'200'000'000, "main");
    partial.partial = true;
    StorageProject marked = project("/t/a", GB, "main");
    // Qt can take such a string for rich text, so the name must reach titles and crumbs with its
    // tags as plain characters.
    marked.name = "<b>x</b>";
    show({family("/s", {partial}), family("/t", {marked})});
    for (const char *id : {"/s", "/t"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(row(id).accessibleName(), map->chart()->tile(id)->accessibleName());
        EXPECT_EQ(row(id).toolTip(), map->chart()->tile(id)->toolTip());
        EXPECT_EQ(row(id).cursor().shape(), Qt::PointingHandCursor);
    }
    // A lower bound is spoken as "at least" in the accessible name, while the painted size has the
    // sign instead. The tooltip does without the sign.
    EXPECT_TRUE(row("/s").accessibleName().contains("at least 1.2" + nbsp + "GB"));
    EXPECT_FALSE(row("/s").toolTip().contains(QStringLiteral("\u2265")));
    EXPECT_EQ(DiskMapTilePainter::sizeText(row("/s").node()), "\u2265 1.2" + nbsp + "GB");

    const QString literal = outside("<b>x</b>");
    EXPECT_EQ(StorageKeyRowPainter::titleLines(row("/t").node(), 270), QStringList{literal});
    EXPECT_EQ(DiskMapTilePainter::title(map->chart()->tile("/t")->node()), literal);
    row("/t").click();
    settleAfterStep();
    EXPECT_EQ(crumbs(), (QStringList{"<Back one level>", "All projects", literal, "*" + outside("main")}));

    // The largest unsigned value is about 18.4 EB, but the text ends at 9.22 EB, the largest
    // signed 64-bit value. Sizes beyond that are capped before they are formatted.
    show({family("/r", {project("/r/a", std::numeric_limits<std::uint64_t>::max())})});
    EXPECT_TRUE(row("/r").accessibleName().endsWith(", 9.22" + nbsp + "EB. Explore."))
        << row("/r").accessibleName().toStdString();
}

TEST_F(StorageMapViewTest, AClosedMapIsNeverCalledBack) {
    show(familiesOf({5 * GB, 3 * GB}));
    // This copy keeps the hover object alive after the map is gone.
    std::shared_ptr<StorageHover> hover = map->model().hover();
    pointerEnters(row("f01"));
    ASSERT_EQ(hover->hovered.get(), "f01");
    // Deletes the map with its rows and tiles, so the map pointer must not be used after this
    // line.
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Both calls change the hover state. An observer left behind by a deleted row or tile would
    // now run on freed memory.
    hover->leave("f01");
    hover->enter("f00");
    EXPECT_EQ(hover->hovered.get(), "f00");
}

TEST_F(StorageMapViewTest, TextsFollowTheLanguage) {
    std::vector<StorageProject> worktrees;
    for (int index = 0; index < 3; ++index)
        worktrees.push_back(project("/c/w" + std::to_string(index), 20 * GB, "b", "Conductor", true));
    std::vector<StorageFamily> families = familiesOf({50 * GB, 20 * GB, 10 * GB, 5 * GB, 5 * GB, 4 * GB, 3 * GB});
    // Three worktrees of 20 GB keep this family the largest with 60 GB. Four families then have
    // rows of their own, and the last three, 5, 4 and 3 GB, form the group counted below.
    families[0] = family("/c", worktrees);
    show(families);
    // The language changes while the map is open, so the texts must follow without a new show().
    speakCzech();
    EXPECT_EQ(crumbs(), QStringList{"*V\u0161echny projekty"});
    EXPECT_TRUE(row("/c").accessibleName().startsWith(outside("w0") +
                                                      QString::fromUtf8(", Conductor \u00B7 3 pracovní stromy, ")))
        << row("/c").accessibleName().toStdString();
    EXPECT_TRUE(row("small-folders").accessibleName().startsWith(QString::fromUtf8("3 další položky, ")))
        << row("small-folders").accessibleName().toStdString();
    // A step taken after the change builds its crumbs in the new language as well.
    map->model().select("/c");
    settleAfterStep();
    EXPECT_EQ(crumbs(), (QStringList{"<O\u00A0úroveň zpět>", "Všechny projekty", "*" + outside("w0")}));
}

// --- Pictures --------------------------------------------------------------------------------

TEST_F(StorageMapViewTest, PicturesOfTheSampleScan) {
    std::vector<StorageFamily> families = DiskStorageStore::sample().families();
    show(families, 630);
    artwork::writePictures(*map, "map-top", "storage");
    show(families, 629.9);
    artwork::writePictures(*map, "map-narrow", "storage");

    show(families, 630);
    map->model().select("/Example/Juniper");
    map->model().select("/Example/Juniper/feature-search");
    map->model().select("Dependencies");
    // show() measured the height of the top level, so the map is fitted again for the category.
    // The Czech texts below need the same, since their lengths differ.
    fit(630);
    ASSERT_NE(map->categoryDetail(), nullptr);
    artwork::writePictures(*map, "map-category", "storage");
    speakCzech();
    fit(630);
    artwork::writePictures(*map, "map-category-cs", "storage");
}

// Eight worktrees of one family on a wide page (the legend with its caption,
// long branch names on two lines) and the list behind the group tile.
TEST_F(StorageMapViewTest, PicturesOfAWideFamilyAndTheSmallerItems) {
    const char *branches[] = {"main",           "feature/search-results-with-a-rather-long-branch-name",
                              "fix/onboarding", "experiment/menu",
                              "release/2.4",    "chore/dependencies",
                              "docs/readme",    "spike/cache"};
    std::vector<StorageProject> members;
    std::uint64_t bytes = 9 * GB;
    for (const char *branch : branches) {
        members.push_back(project(std::string("/Example/Atlas/") + branch, bytes, branch, "Conductor", true));
        // Multiplying first keeps the integer division accurate. The sizes run 9, 6, 4, then about
        // 2.67 GB, so the members are already listed from large to small.
        bytes = bytes * 2 / 3;
    }
    // The third worktree, 4 GB, becomes a lower bound, so the picture has one such size among
    // exact ones.
    members[2].partial = true;
    show({family("/Example/Atlas", members)}, 900);
    map->model().select("/Example/Atlas");
    fit(900);
    ASSERT_TRUE(map->key()->caption()->isVisibleTo(map));
    artwork::writePictures(*map, "map-family-wide", "storage");

    // Ten families with 100 GB in all are more than the five rows of the top level, so the small
    // ones fall into the group opened next.
    show(familiesOf({50 * GB, 20 * GB, 10 * GB, 5 * GB, 5 * GB, 4 * GB, 3 * GB, GB, GB, GB}), 630);
    map->model().select("small-folders");
    fit(630);
    artwork::writePictures(*map, "map-smaller-items", "storage");
}

} // namespace
} // namespace caldrix::maptests
