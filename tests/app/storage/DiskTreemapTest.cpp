/*
 * Tests a treemap widget that draws disk items as tiles sized by their bytes. Plain tests check
 * the static rules for tiers, frames and order with no map at all. The fixture tests build a map
 * around a shared hover object and a callback that appends clicked ids to a list, then send
 * pointer events or change nodes, hover or language and read the tiles back. Hover runs both ways:
 * a tile under the pointer writes its id to the shared object, and a tile lights up when its id is
 * set there from outside. The last tests write pictures for a person to look at.
 */
#include "app/storage/views/DiskTreemap.h"

#include "app/components/Fonts.h"
#include "app/storage/StorageHover.h"
#include "app/storage/StorageItemVisual.h"
#include "app/storage/views/DiskMapTile.h"
#include "app/storage/views/StorageItemIcon.h"
#include "StorageViewFixtures.h"
#include "WidgetEvents.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <QAccessible>
#include <QEnterEvent>
#include <QGridLayout>
#include <QVBoxLayout>
#include <set>
#include <vector>

namespace caldrix {
namespace {

// A treemap whose selections the test records.
class DiskTreemapTest : public StorageViewTest {
protected:
    // Builds a new map on each call, so tile references from an earlier call go stale, while hover
    // and the recorded selections carry over. The map gets its size before its nodes, and settle()
    // runs last so that tests read a finished layout.
    void show(std::vector<DiskMapNode> nodes, QSize size = {400, 300}) {
        map = std::make_unique<DiskTreemap>(hover, [this](const std::string &id) { selected.push_back(id); });
        map->resize(size);
        map->setNodes(std::move(nodes));
        settle(*map);
    }
    // For ids that must have a tile; a test that expects none asks map->tile() directly, since
    // this dereferences the result.
    DiskMapTile &tileOf(const std::string &id) {
        DiskMapTile *found = map->tile(id);
        EXPECT_NE(found, nullptr) << id;
        return *found;
    }
    // Pointer events as Qt delivers them to one tile.
    static void enter(DiskMapTile &tile) { pointerEnters(tile); }
    static void leave(DiskMapTile &tile) { pointerLeaves(tile); }

    // Held by the fixture as well as handed to the map, so a test can still use it after the map
    // is gone.
    std::shared_ptr<StorageHover> hover = std::make_shared<StorageHover>();
    std::vector<std::string> selected;
    // Declared last and therefore destroyed first, while the list its callback writes to and the
    // hover object still exist.
    std::unique_ptr<DiskTreemap> map;
};

// --- Layout -----------------------------------------------------------------

// The icon is a picture of what its row or card names already.
TEST(StorageItemIconAccessibility, IsHiddenFromScreenReaders) {
    // A plain TEST has no fixture to prepare Qt, and a QWidget cannot be constructed before the
    // application object.
    renderingApplication();
    StorageItemIcon icon("folder.fill", Palette::indigo, 30);
    // Qt reports a widget that is not visible as invisible anyway, so without this call the state
    // check below would prove nothing.
    icon.show();
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(&icon);
    ASSERT_NE(interface, nullptr);
    EXPECT_TRUE(interface->state().invisible);
    EXPECT_TRUE(interface->text(QAccessible::Name).isEmpty());
}

// Both sides must be big enough for a tier. Large starts at exactly 150 x 170, so 149.9 x 400
// drops to captioned despite its height. The lower limits exclude their own value: 104 wide or 75
// high is still glyph, and 28 wide or 30 high is still bare.
TEST(DiskTreemapTiers, FollowTheTileSize) {
    struct Case {
        QSizeF size;
        DiskMapTier tier;
    };
    const Case cases[] = {
        {{150, 170}, DiskMapTier::large},   {{149.9, 400}, DiskMapTier::captioned},
        {{104, 300}, DiskMapTier::glyph},   {{200, 76}, DiskMapTier::captioned},
        {{200, 75}, DiskMapTier::glyph},    {{150, 169.9}, DiskMapTier::captioned},
        {{28.1, 30.1}, DiskMapTier::glyph}, {{28, 40}, DiskMapTier::bare},
        {{40, 30}, DiskMapTier::bare},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width()) + " x " + std::to_string(c.size.height()));
        EXPECT_EQ(DiskMapTilePainter::tier(c.size), c.tier);
    }
}

// Two equal nodes split 200 x 100 into squares of 100. A quarter of 100 is 25, capped at 3, so
// each side loses 3 and 94 remain. At a width of 10 the quarter is 2.5, which leaves 5.
TEST(DiskTreemapFrames, InsetTheLayoutByAQuarterUpToThreePoints) {
    std::vector<std::optional<QRectF>> frames =
        DiskTreemap::tileFrames({mapNode("a", 1), mapNode("b", 1)}, QSizeF(200, 100));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], QRectF(3, 3, 94, 94));
    EXPECT_EQ(frames[1], QRectF(103, 3, 94, 94));
    // A 10-point-wide rectangle keeps half its width.
    EXPECT_EQ(DiskTreemap::tileFrames({mapNode("a", 7)}, QSizeF(10, 100))[0], QRectF(2.5, 3, 5, 94));
    // The result has one entry per input node, in input order. A node of zero bytes yields nullopt
    // and takes no room, so the other node gets the full width: 200 - 6 = 194.
    frames = DiskTreemap::tileFrames({mapNode("none", 0), mapNode("a", 5)}, QSizeF(200, 100));
    EXPECT_EQ(frames[0], std::nullopt);
    EXPECT_EQ(frames[1], QRectF(3, 3, 194, 94));
    // An area without width gives no frames even to nodes with bytes.
    EXPECT_EQ(DiskTreemap::tileFrames({mapNode("a", 5)}, QSizeF(0, 100))[0], std::nullopt);
    EXPECT_TRUE(DiskTreemap::tileFrames({}, QSizeF(200, 100)).empty());
}

TEST(DiskTreemapOrder, SortsBySizeThenId) {
    // The equal sizes of b and a are listed against id order, so only the tie-break on id can put
    // a first; a stable sort would otherwise keep b ahead.
    std::vector<DiskMapNode> nodes = {mapNode("b", 5), mapNode("c", 9), mapNode("a", 5), mapNode("d", 0)};
    std::stable_sort(nodes.begin(), nodes.end(), DiskMapNode::inSizeOrder);
    std::vector<std::string> ids;
    for (const DiskMapNode &node : nodes)
        ids.push_back(node.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"c", "a", "b", "d"}));
    // Sorting algorithms need a strict order, in which a node never comes before its equal.
    EXPECT_FALSE(DiskMapNode::inSizeOrder(mapNode("a", 5), mapNode("a", 5)));
}

TEST_F(DiskTreemapTest, GivesEveryNodeWithBytesATileAtItsFrame) {
    show({mapNode("big", 3 * GB), mapNode("empty", 0), mapNode("small", GB)}, {400, 300});
    // A node without bytes stays in the list but gets no widget.
    EXPECT_EQ(map->tile("empty"), nullptr);
    EXPECT_EQ(map->findChildren<DiskMapTile *>().size(), 2);
    // The widget covers the frame in whole pixels; the tile keeps its exact size.
    auto frames = DiskTreemap::tileFrames(map->nodes(), QSizeF(map->size()));
    EXPECT_EQ(tileOf("big").tileSize(), frames[0]->size());
    EXPECT_EQ(tileOf("big").geometry(), frames[0]->toAlignedRect());

    show({mapNode("narrow", GB)}, {10, 100});
    // A quarter of the 10-point width goes from each side, and the 5 points left are below the
    // glyph limit.
    EXPECT_EQ(tileOf("narrow").tileSize(), QSizeF(5, 94));
    EXPECT_EQ(tileOf("narrow").tier(), DiskMapTier::bare);
}

TEST_F(DiskTreemapTest, KeepsTilesByIdAcrossNewLists) {
    show({mapNode("a", 2 * GB), mapNode("b", GB)});
    // The address is kept to prove that the same widget survives. In the new list b moves from
    // second to first place and changes size and title, so tiles must be matched by id, not by
    // position.
    DiskMapTile *kept = &tileOf("b");
    DiskMapNode renamed = mapNode("b", 3 * GB);
    renamed.title = "renamed";
    map->setNodes({renamed, mapNode("c", GB)});
    EXPECT_EQ(map->tile("b"), kept);
    EXPECT_EQ(kept->node().title, "renamed");
    // The lookup forgets a dropped tile at once, before any deferred deletion has been processed.
    EXPECT_EQ(map->tile("a"), nullptr);
    ASSERT_NE(map->tile("c"), nullptr);
}

// --- Clicks -------------------------------------------------------------------

TEST_F(DiskTreemapTest, ClickSelectsOnceWithThatNodesId) {
    show({mapNode("a", 2 * GB), mapNode("b", GB)});
    DiskMapTile &b = tileOf("b");
    // geometry() is in the map's coordinates, which a click sent to the map needs; rect() would be
    // relative to the tile.
    clickAt(*map, b.geometry().center());
    EXPECT_EQ(selected, std::vector<std::string>{"b"});
    // The rounded corner lies outside the tile.
    clickAt(*map, b.geometry().topLeft() + QPoint(1, 1));
    EXPECT_EQ(selected, std::vector<std::string>{"b"});
    EXPECT_EQ(map->nodes().size(), 2u) << "the map changes nothing itself";
}

TEST_F(DiskTreemapTest, AClickThatReplacesTheNodesLeavesNoDanglingTile) {
    // Built by hand because the callback of show() only records. Here it replaces the nodes while
    // the clicked tile is still handling its click, so that tile must not be deleted on the spot.
    // Both uses of id finish before setNodes() runs.
    map = std::make_unique<DiskTreemap>(hover, [this](const std::string &id) {
        selected.push_back(id);
        map->setNodes({mapNode(id + "/inner", GB)});
    });
    map->resize(400, 300);
    map->setNodes({mapNode("a", 2 * GB), mapNode("b", GB)});
    settle(*map);
    clickAt(*map, tileOf("a").geometry().center());
    // Carries out pending deleteLater() calls now, so the count of one child below shows that the
    // old tiles are really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(selected, std::vector<std::string>{"a"});
    EXPECT_EQ(map->findChildren<DiskMapTile *>().size(), 1);
    EXPECT_NE(map->tile("a/inner"), nullptr);
}

// --- Hover ----------------------------------------------------------------------

TEST_F(DiskTreemapTest, ALateLeaveOfTheLastTileKeepsTheNewOne) {
    show({mapNode("a", 2 * GB), mapNode("b", GB)});
    DiskMapTile &a = tileOf("a");
    DiskMapTile &b = tileOf("b");
    enter(a);
    EXPECT_EQ(hover->hovered.get(), "a");
    EXPECT_TRUE(a.highlighted());
    enter(b);
    // Qt may deliver the leave of the old tile after the enter of the new one. A leave therefore
    // clears the hover only if it names the id still hovered; otherwise b would go dark here.
    leave(a);
    EXPECT_EQ(hover->hovered.get(), "b");
    EXPECT_TRUE(b.highlighted());
    EXPECT_FALSE(a.highlighted());
    leave(b);
    EXPECT_EQ(hover->hovered.get(), std::nullopt);
    EXPECT_FALSE(b.highlighted());
}

TEST_F(DiskTreemapTest, OnlyTheRoundedShapeIsHovered) {
    show({mapNode("a", GB)});
    DiskMapTile &a = tileOf("a");
    QPointF corner(1, 1);
    // Point (1, 1) is inside the widget's rectangle but outside the rounded outline, so entering
    // there must not count as hovering.
    QEnterEvent atCorner(corner, corner, a.mapToGlobal(corner));
    QApplication::sendEvent(&a, &atCorner);
    EXPECT_EQ(hover->hovered.get(), std::nullopt);
    QPointF inside = QRectF(a.rect()).center();
    // The pointer is already in the widget, so no second enter event comes. Moves without a
    // pressed button must also update the hover, or a tile entered at its corner would never light
    // up.
    QMouseEvent move(QEvent::MouseMove, inside, a.mapToGlobal(inside), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&a, &move);
    EXPECT_EQ(hover->hovered.get(), "a");
}

TEST_F(DiskTreemapTest, AHoverSetElsewhereHighlightsTheTile) {
    show({mapNode("a", 2 * GB), mapNode("b", GB)});
    DiskMapTile &b = tileOf("b");
    // Taken before the hover is set, as the reference for both the stronger fill and the return to
    // normal.
    QImage before = b.grab().toImage();
    hover->enter("b"); // a legend row
    EXPECT_TRUE(b.highlighted());
    QImage after = b.grab().toImage();
    QPoint middle = b.rect().center();
    EXPECT_NE(before.pixel(middle), after.pixel(middle)) << "the highlighted fill is stronger";
    hover->leave("b");
    EXPECT_EQ(b.grab().toImage().pixel(middle), before.pixel(middle));
}

TEST_F(DiskTreemapTest, DestroyedTilesAreNeverCalledBack) {
    show({mapNode("a", 2 * GB), mapNode("b", GB)});
    map->setNodes({mapNode("b", GB)});
    // Without this the removed tile could still exist, and the hover calls below would not test a
    // destroyed one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    hover->enter("a");
    hover->leave("a");
    hover->enter("b");
    EXPECT_TRUE(tileOf("b").highlighted());
    // The hover object outlives the map, so a subscription left behind by any tile would be called
    // by the next two enters.
    map.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    hover->enter("a");
    hover->enter("b");
    EXPECT_EQ(hover->hovered.get(), "b");
}

// --- Texts ------------------------------------------------------------------------

TEST_F(DiskTreemapTest, APartialNodeSaysItsSizeIsALowerBound) {
    DiskMapNode node = mapNode("caches", 1'200'000'000);
    node.title = "Build caches";
    node.subtitle = "Dependencies";
    node.localizeTitle = node.localizeSubtitle = true;
    node.partial = true;
    show({node});
    DiskMapTile &tile = tileOf("caches");
    // Units are decimal: 1,200,000,000 bytes read as 1.2 GB. The painted text marks the lower
    // bound with a sign and the accessible name spells it out, while the tooltip gives the bare
    // figure.
    EXPECT_EQ(DiskMapTilePainter::sizeText(node), "\u2265 1.2" + nbsp + "GB");
    EXPECT_EQ(tile.accessibleName(), "Build caches, Dependencies, at least 1.2" + nbsp + "GB. Explore.");
    EXPECT_EQ(tile.toolTip(), "Build caches \u00B7 Dependencies \u00B7 1.2" + nbsp + "GB");

    node.partial = false;
    // The largest unsigned value is about 18.4 EB, but the text stops at 9.22 EB, the signed
    // 64-bit maximum.
    node.bytes = std::numeric_limits<std::uint64_t>::max();
    tile.setNode(node);
    EXPECT_EQ(DiskMapTilePainter::sizeText(node), "9.22" + nbsp + "EB");
    EXPECT_EQ(tile.accessibleName(), "Build caches, Dependencies, 9.22" + nbsp + "EB. Explore.");
}

TEST_F(DiskTreemapTest, NamesFromTheDiskShowAsWritten) {
    DiskMapNode node = mapNode("x", 500);
    node.title = "<b>x</b>";
    node.subtitle = "Build caches"; // not looked up: a name that reads like one
    show({node});
    DiskMapTile &tile = tileOf("x");
    // U+2068 and U+2069 are Unicode isolates: they keep the writing direction of a file name from
    // reordering the text around it.
    const QString title = QStringLiteral("\u2068<b>x</b>\u2069");
    const QString subtitle = QStringLiteral("\u2068Build caches\u2069");
    EXPECT_EQ(DiskMapTilePainter::title(node), title);
    EXPECT_EQ(tile.accessibleName(), title + ", " + subtitle + ", 500" + nbsp + "bytes. Explore.");
    EXPECT_EQ(tile.accessibleDescription(), title + " \u00B7 " + subtitle + " \u00B7 500" + nbsp + "bytes");
    // Qt tooltips may interpret markup, so a name that looks like HTML has to be escaped there,
    // unlike in the accessible name.
    EXPECT_TRUE(tile.toolTip().contains("&lt;b&gt;x&lt;/b&gt;")) << tile.toolTip().toStdString();

    // The unit and the verb change language, but the subtitle stays English although a translation
    // of that phrase exists.
    speakCzech();
    EXPECT_EQ(tile.accessibleName(), title + ", " + subtitle + ", 500" + nbsp + "bajtů. Prozkoumat.");
}

TEST_F(DiskTreemapTest, TextsFollowTheLanguage) {
    DiskMapNode node = mapNode("deps", 2'910'004'096);
    node.title = "Dependencies";
    node.subtitle = "Build caches";
    node.localizeTitle = node.localizeSubtitle = true;
    node.partial = true;
    show({node});
    // Switched after the tile was built, so its texts must follow later changes. The size also
    // takes a decimal comma and rounds 2.910004096 to 2,91.
    speakCzech();
    DiskMapTile &tile = tileOf("deps");
    EXPECT_EQ(tile.accessibleName(), "Závislosti, Mezipaměti sestavení, aspoň 2,91" + nbsp + "GB. Prozkoumat.");
    EXPECT_EQ(tile.toolTip(), "Závislosti \u00B7 Mezipaměti sestavení \u00B7 2,91" + nbsp + "GB");
    EXPECT_EQ(DiskMapTilePainter::sizeText(node), "\u2265 2,91" + nbsp + "GB");
}

TEST_F(DiskTreemapTest, EachTileIsOneAccessibleButton) {
    DiskMapNode node = mapNode("a", GB);
    node.title = "Dependencies";
    node.localizeTitle = true;
    show({node}, {400, 300});
    DiskMapTile &tile = tileOf("a");
    // Pins the largest tier, so that the child count of zero is not merely that of a bare tile.
    ASSERT_EQ(tile.tier(), DiskMapTier::large);
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(&tile);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Button);
    EXPECT_EQ(element->childCount(), 0);
    EXPECT_EQ(element->text(QAccessible::Name), tile.accessibleName());
    EXPECT_EQ(tile.cursor().shape(), Qt::PointingHandCursor);
}

// --- Pictures ----------------------------------------------------------------------

// Six nodes that come out in all four tiers at 640 x 420: a title on two
// lines, one cut short, a lower bound and figures with decimals.
std::vector<DiskMapNode> pictureNodes() {
    auto made = [](std::string id, std::string title, std::uint64_t bytes, std::string path, bool directory,
                   bool localize) {
        // Takes the part after the last slash, node_modules for /p/node_modules. Without a slash,
        // npos + 1 wraps to 0 and the whole path is the name.
        std::string name = path.substr(path.rfind('/') + 1);
        StorageItemVisual visual = StorageItemVisual::resolve({path, name, directory, bytes, false}, false);
        DiskMapNode node = mapNode(std::move(id), bytes, visual.symbol, visual.color);
        node.title = std::move(title);
        // The path is moved only here, after the name and the visual have been derived from it.
        node.subtitle = std::move(path);
        node.localizeTitle = localize;
        return node;
    };
    std::vector<DiskMapNode> nodes = {
        made("deps", "Dependencies", 48'300'000'000, "/p/node_modules", true, true),
        made("movies", "Videos from the long summer trip to the coast", 23 * GB, "/home/ada/Videos", true, false),
        made("build", "build-output-of-the-release-candidate", 11'460'000'000, "/p/build", true, false),
        made("archive", "backup-2024.tar.gz", 4 * GB, "/p/backup-2024.tar.gz", false, false),
        made("git", ".git", GB / 2, "/p/.git", true, false),
        made("readme", "README.md", GB / 9, "/p/README.md", false, false),
    };
    // Index 2 is the build node; reordering the list would move the lower bound to another tile.
    nodes[2].partial = true;
    return nodes;
}

TEST_F(DiskTreemapTest, PicturesOfTheTiersLightDarkAndCzech) {
    show(pictureNodes(), {640, 420});
    std::set<DiskMapTier> tiers;
    for (const DiskMapNode &node : map->nodes())
        tiers.insert(tileOf(node.id).tier());
    EXPECT_EQ(tiers.size(), 4u) << "the picture shows every tier";
    // Set before the first pictures so that they include a highlighted tile.
    hover->enter("movies");
    artwork::writePictures(*map, "treemap", "storage");
    speakCzech();
    artwork::writePictures(*map, "treemap-cs", "storage");
}

TEST_F(DiskTreemapTest, PictureOfEveryIcon) {
    // Needs no map. The sheet sits on the stack and, as parent, deletes the layouts, icons and
    // labels added below.
    QWidget sheet;
    auto *grid = new QGridLayout(&sheet);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(12);
    int cell = 0;
    auto add = [&](const StorageItemVisual::Row &row, const std::string &prefix) {
        QStringList names;
        for (const std::string &name : row.names)
            names << QString::fromStdString(prefix + name);
        auto *column = new QVBoxLayout;
        column->addWidget(new StorageItemIcon(row.symbol, row.color, 40), 0, Qt::AlignHCenter);
        QLabel *label = pictureCaption(names.join(", "));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setFixedWidth(120);
        label->setFont(Fonts::system(10));
        column->addWidget(label, 1, Qt::AlignTop);
        // Seven cells to a row: cell 8 lands in row 1, column 1. The counter is captured by
        // reference, so numbering continues across the three loops.
        grid->addLayout(column, cell / 7, cell % 7, Qt::AlignTop);
        ++cell;
    };
    for (const StorageItemVisual::Row &row : StorageItemVisual::folderRows())
        add(row, "");
    for (const StorageItemVisual::Row &row : StorageItemVisual::fileRows())
        add(row, ".");
    // What the rules give outside the tables.
    const StorageItemVisual::Row others[] = {
        {{"/"}, "laptopcomputer", Palette::mint},
        {{"__placeholder"}, "square.stack.3d.up.fill", Palette::gray},
        {{"home folder"}, "house.fill", Palette::indigo},
        {{"*.app"}, "square.grid.2x2.fill", Palette::blue},
        {{"*.photoslibrary"}, "photo.on.rectangle.angled", Palette::pink},
        {{"project folder"}, "sparkles", Palette::orange},
        {{"other folder"}, "folder.fill", Palette::indigo},
        {{"other file"}, "doc.fill", Palette::gray},
    };
    // These rows are typed in rather than resolved, so a change to the rules reaches the picture
    // only when the row is edited too.
    for (const StorageItemVisual::Row &row : others)
        add(row, "");
    // Fits the sheet to its finished layout before it is drawn.
    sheet.adjustSize();
    artwork::writePictures(sheet, "icons", "storage");
}

} // namespace
} // namespace caldrix
