/*
 * Checks which icon stands for a process group and how it looks, by painting into in-memory images
 * and comparing single pixels within small tolerances. The first part covers the icon cache: when
 * it fetches, when it empties, and how a desktop entry leads to an icon. The second covers the
 * painter's choice between symbol, cached icon and letter tile, with expected colours worked out
 * by the blending helpers. The cache with its fetcher, the Qt icon theme and the appearance choice
 * are shared by the whole process, so the tests that replace them put them back before ending.
 */
#include "app/components/GroupIcons.h"
#include "app/components/Palette.h"
#include "ComponentProbes.h"
#include "FixtureTree.h"
#include "OffscreenApplication.h"
#include "platform/Appearance.h"
#include "platform/ApplicationCatalog.h"
#include "platform/DesktopEntries.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace caldrix {
namespace {

// One uniform colour survives scaling unchanged, so a test can sample a single pixel whatever size
// the image is drawn at.
QImage solid(QColor color, int side = 4) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// The largest difference in any one channel, alpha included. For example (10, 20, 30) against (12,
// 19, 30) at equal alpha gives 2, which a tolerance of 2 still accepts.
int rgbaDistance(QColor a, QColor b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue()),
                     std::abs(a.alpha() - b.alpha())});
}

// What painting the layers in order over white gives.
QColor overWhite(std::vector<QColor> layers) {
    // Blending through QPainter, in the same image format the rendered icons use, gives the
    // expected colour the same rounding as the drawn one.
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (const QColor &layer : layers)
        painter.fillRect(QRect(0, 0, 1, 1), layer);
    painter.end();
    return image.pixelColor(0, 0);
}

// Multiplies the alpha the colour already has instead of replacing it: an alpha of 0.5 faded by
// 0.08 becomes 0.04.
QColor faded(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

// Without a descriptor the group has no application path to look an icon up by. The fixed path
// "/opt/fixture" and name "Group" matter: later tests compare the path with what was fetched and
// derive the letter tile from the name.
ApplicationGroup iconGroup(GroupKind kind, bool withDescriptor = false) {
    ApplicationGroup made;
    made.id = "group";
    made.name = "Group";
    made.kind = kind;
    if (withDescriptor)
        made.application = ApplicationDescriptor{"/opt/fixture", "fixture", "Fixture", 42, std::nullopt};
    return made;
}

// Counts the fetches; every image differs by the fetch's number.
class IconCacheTest : public ::testing::Test {
protected:
    // The cache outlives a single test, so it is emptied first; otherwise an entry left by an
    // earlier test would be a hit and the fetch count would come out too low.
    void SetUp() override {
        application();
        IconCache::clear();
        IconCache::setFetcher([this](const std::string &) {
            ++fetches;
            // The count goes into the low 24 bits of an opaque colour: fetch 1 gives blue 1, fetch
            // 258 gives green 1 and blue 2.
            return solid(QColor::fromRgb(static_cast<QRgb>(0xff000000u | static_cast<unsigned>(fetches))));
        });
    }
    void TearDown() override {
        // The fetcher holds a pointer to this fixture, so it must be removed before the fixture is
        // destroyed.
        IconCache::setFetcher({});
        IconCache::clear();
    }
    int fetches = 0;
};

TEST_F(IconCacheTest, SecondLookupOfAPathIsServedFromMemory) {
    QImage first = IconCache::image("/opt/one");
    QImage second = IconCache::image("/opt/one");
    EXPECT_EQ(fetches, 1);
    // A second fetch would have produced another colour, so equal images show that the stored one
    // came back.
    EXPECT_EQ(first, second);
    EXPECT_EQ(IconCache::size(), 1u);
}

// The limit is tested before inserting, not after: an insert that finds 150 entries makes 151, and
// the next insert of an unknown path empties the cache first and leaves only itself.
TEST_F(IconCacheTest, EmptiesWholesaleWhenAnInsertFinds151) {
    for (int index = 0; index < 150; ++index)
        IconCache::image("/opt/app" + std::to_string(index));
    ASSERT_EQ(IconCache::size(), 150u);

    IconCache::image("/opt/new");
    EXPECT_EQ(IconCache::size(), 151u);

    // A hit at the limit neither fetches nor empties.
    IconCache::image("/opt/app7");
    EXPECT_EQ(IconCache::size(), 151u);
    EXPECT_EQ(fetches, 151);

    // This path is not held and the cache has 151 entries, so everything is dropped and one entry
    // remains. The fetch count rises from 151 to 152.
    IconCache::image("/opt/newer");
    EXPECT_EQ(IconCache::size(), 1u);
    EXPECT_EQ(fetches, 152);

    // What was held before is fetched again.
    IconCache::image("/opt/app7");
    EXPECT_EQ(fetches, 153);
    EXPECT_EQ(IconCache::size(), 2u);
}

TEST_F(IconCacheTest, AMissIsKeptAsNoIcon) {
    // Replaces the fetcher from SetUp but keeps counting in the same field. A null image must be
    // stored like any other result, or a path without an icon would be fetched again on each
    // lookup.
    IconCache::setFetcher([this](const std::string &) {
        ++fetches;
        return QImage();
    });
    EXPECT_TRUE(IconCache::image("/opt/nothing").isNull());
    EXPECT_TRUE(IconCache::image("/opt/nothing").isNull());
    EXPECT_EQ(fetches, 1);
}

// Whether a path that does not exist still gets a generic icon depends on the platform, so both
// outcomes pass. Only the size of an icon that does come back is fixed. An empty fetcher selects
// the real fetch.
TEST(IconCache, RealFetchOfAMissingFileGivesNoIconOrOneOf128) {
    application();
    IconCache::setFetcher({});
    IconCache::clear();
    QImage image = IconCache::image("/nonexistent/caldrix/fixture");
    IconCache::clear();
    if (!image.isNull()) {
        EXPECT_EQ(std::max(image.width(), image.height()), 128);
    }
}

// A fixture icon theme and desktop entries naming its icons.
class IconCacheDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        application();
        // Search paths and theme name are process-wide Qt settings, so they are saved before being
        // changed and restored in TearDown.
        oldPaths = QIcon::themeSearchPaths();
        oldTheme = QIcon::themeName();
        // Qt needs the index file to accept a directory as a theme. The name under Directories
        // must match both the section below it and the folder the icons are saved in, or lookups
        // by name find nothing.
        tree.write("icons/caldrixfixture/index.theme", "[Icon Theme]\nName=caldrixfixture\nDirectories=48x48/apps\n\n"
                                                       "[48x48/apps]\nSize=48\nType=Fixed\n");
        saveIcon("icons/caldrixfixture/48x48/apps/caldrix-green.png", green);
        saveIcon("icons/caldrixfixture/48x48/apps/caldrix-red.png", red);
        saveIcon("art/blue.png", blue);
        // The search path is the parent folder; the theme name then selects the "caldrixfixture"
        // folder inside it.
        QIcon::setThemeSearchPaths({QString::fromStdString(tree.path("icons").string())});
        QIcon::setThemeName("caldrixfixture");
    }
    void TearDown() override {
        QIcon::setThemeSearchPaths(oldPaths);
        QIcon::setThemeName(oldTheme);
    }

    void saveIcon(const std::string &relative, QColor color) {
        // QImage::save does not create missing folders, so they are made first. A failed ASSERT
        // leaves only this helper, and the calling SetUp carries on.
        std::filesystem::create_directories(tree.path(relative).parent_path());
        ASSERT_TRUE(solid(color, 48).save(QString::fromStdString(tree.path(relative).string())));
    }

    // An executable program; returns its install root.
    std::string program(const std::string &relative) {
        tree.write(relative, "#!/bin/sh\n");
        std::filesystem::permissions(tree.path(relative), std::filesystem::perms::owner_exec,
                                     std::filesystem::perm_options::add);
        // The canonical path resolves symbolic links, for instance in the temporary folder's own
        // path, and throws if the file is missing, so the file has to be written before this step.
        return installRoot(std::filesystem::canonical(tree.path(relative)).string());
    }

    // The id serves as both file name and Name key. The given lines land inside the [Desktop
    // Entry] group; several keys are separated by line breaks, and the last one needs none.
    void entry(const std::string &id, const std::string &lines) {
        tree.write("applications/" + id + ".desktop",
                   "[Desktop Entry]\nType=Application\nName=" + id + "\n" + lines + "\n");
    }

    // Call this once the entry files a test needs have been written, as both tests below do.
    DesktopEntries entries() const {
        return DesktopEntries::load({{tree.path("applications").string()}, "/usr/bin:/bin", ""});
    }

    FixtureTree tree;
    QStringList oldPaths;
    QString oldTheme;
    // The three colours differ from each other by at least 178 in some channel, so a tolerance of
    // 2 cannot take one icon for another.
    const QColor green = QColor(0x12, 0xab, 0x34);
    const QColor red = QColor(0xcd, 0x21, 0x0f);
    const QColor blue = QColor(0x0a, 0x3c, 0xe6);
};

// Each case ties an install root to its entry in a different way: by the Exec or TryExec path, by
// the Flatpak id, by the snap name or by the window class. The last three name programs that do
// not exist, so the Exec path cannot be what matches.
TEST_F(IconCacheDesktopTest, RootOfAnEntryGivesItsIcon) {
    struct Case {
        std::string name;
        std::string root;
        QColor color;
    };
    std::vector<Case> cases;
    std::string themed = program("bin/themed");
    // The argument "%U" after the program must not keep the path from matching.
    entry("themed", "Exec=" + tree.path("bin/themed").string() + " %U\nIcon=caldrix-green");
    cases.push_back({"theme name", themed, green});
    std::string absolute = program("bin/absolute");
    // Covers a quoted program path together with an icon file that lies outside the theme.
    entry("absolute",
          "Exec=\"" + tree.path("bin/absolute").string() + "\"\nIcon=" + tree.path("art/blue.png").string());
    cases.push_back({"absolute file", absolute, blue});
    std::string suffixed = program("bin/suffixed");
    // Exec names a different program here, so only TryExec leads to the root.
    entry("suffixed", "Exec=true\nTryExec=" + tree.path("bin/suffixed").string() + "\nIcon=caldrix-red.png");
    cases.push_back({"name with a file suffix, by TryExec", suffixed, red});
    entry("org.caldrix.Fixture", "Exec=/nonexistent/flatpak run org.caldrix.Fixture\nIcon=caldrix-red");
    cases.push_back({"flatpak", "/var/lib/flatpak/app/org.caldrix.Fixture", red});
    entry("caldrixsnap", "Exec=/nonexistent/caldrixsnap\nX-SnapInstanceName=caldrixsnap\nIcon=caldrix-green");
    cases.push_back({"snap", "/snap/caldrixsnap", green});
    // The root's last part is the window class in lower case, so the match has to ignore case.
    entry("windowclass", "Exec=/nonexistent/launcher\nStartupWMClass=CaldrixWindow\nIcon=caldrix-green");
    cases.push_back({"window class", "/opt/caldrixwindow", green});

    // Loaded once, after all six entries are written, so each root must pick its own entry from
    // among the others.
    DesktopEntries loaded = entries();
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        QImage image = IconCache::fetch(each.root, loaded);
        // Stops the test on a null image, which has no pixels for the checks below to read.
        ASSERT_FALSE(image.isNull());
        // The source icons are 48 pixels wide, so reaching 128 means that small icons are scaled
        // up.
        EXPECT_EQ(std::max(image.width(), image.height()), 128);
        EXPECT_LE(rgbaDistance(image.pixelColor(image.width() / 2, image.height() / 2), each.color), 2);
    }
}

TEST_F(IconCacheDesktopTest, UnknownIconFallsBackToTheFileIcon) {
    std::string root = program("bin/unknown");
    entry("unknown", "Exec=" + tree.path("bin/unknown").string() + "\nIcon=caldrix-missing-icon");
    // This path is the program's path plus an "x". Matching by prefix would wrongly pick this
    // entry and return its green icon, which the last check rules out.
    entry("unrelated", "Exec=" + tree.path("bin/unknown").string() + "x\nIcon=caldrix-green");
    QImage image = IconCache::fetch(root, entries());
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(rgbaDistance(image.pixelColor(image.width() / 2, image.height() / 2), green), 2);
}

// The group icon drawn at side into a white image of side x side.
QImage renderOnWhite(const std::function<void(QPainter &, const QRectF &)> &paint, int side) {
    QImage image(side, side, QImage::Format_ARGB32);
    // An opaque white ground makes the result directly comparable with the colours computed by
    // overWhite.
    image.fill(Qt::white);
    QPainter painter(&image);
    paint(painter, QRectF(0, 0, side, side));
    return image;
}

// The pixel inside square farthest from background: the symbol's full ink.
QColor strongestInk(const QImage &image, const QRectF &square, QColor background) {
    // Antialiased edge pixels lie between background and ink, so the farthest one is where the
    // symbol covers fully. If nothing was drawn, the background itself is returned and the
    // caller's comparison with the ink fails.
    QColor strongest = background;
    // Edges are cut to whole pixels and the far edge is left out: a box from 33 to 87 scans 33 to
    // 86.
    for (int y = static_cast<int>(square.top()); y < static_cast<int>(square.bottom()); ++y)
        for (int x = static_cast<int>(square.left()); x < static_cast<int>(square.right()); ++x)
            if (rgbaDistance(image.pixelColor(x, y), background) > rgbaDistance(strongest, background))
                strongest = image.pixelColor(x, y);
    return strongest;
}

// The kind decides only while there is no descriptor. With one the symbol is empty even for a
// project, since the application's own icon is drawn instead.
TEST(GroupIcon, SymbolByKind) {
    struct Case {
        GroupKind kind;
        bool descriptor;
        std::string symbol;
    };
    for (const Case &each : std::vector<Case>{{GroupKind::project, false, "terminal"},
                                              {GroupKind::system, false, "gearshape.2"},
                                              {GroupKind::unassigned, false, "cpu"},
                                              {GroupKind::application, false, "cpu"},
                                              {GroupKind::application, true, ""},
                                              {GroupKind::project, true, ""}}) {
        SCOPED_TRACE(std::string(rawValue(each.kind)) + (each.descriptor ? " with descriptor" : ""));
        EXPECT_EQ(GroupIconPainter::symbol(iconGroup(each.kind, each.descriptor)), each.symbol);
    }
}

TEST(GroupIcon, SymbolAndTileColours) {
    application();
    struct Case {
        std::string name;
        std::function<void(QPainter &, const QRectF &, const QWidget *)> paint;
        std::optional<ColorScheme> widgetScheme; // none: no widget, the application's scheme
        // The scheme the expected colours are resolved in: the widget's own if there is one,
        // otherwise the dark choice set below.
        ColorScheme drawn;
        AdaptiveColor symbol;
        AdaptiveColor tile;
    };
    // The kind is captured by value because the returned function is called long after this one
    // has finished.
    auto of = [](GroupKind kind) {
        return [kind](QPainter &painter, const QRectF &square, const QWidget *widget) {
            GroupIconPainter::paint(painter, square, iconGroup(kind), widget);
        };
    };
    auto server = [](QPainter &painter, const QRectF &square, const QWidget *widget) {
        GroupIconPainter::paintServer(painter, square, widget);
    };
    std::vector<Case> cases = {
        {"project", of(GroupKind::project), ColorScheme::light, ColorScheme::light, Palette::orange, Palette::orange},
        {"system", of(GroupKind::system), ColorScheme::light, ColorScheme::light, Palette::secondary, Palette::gray},
        {"unassigned, dark widget", of(GroupKind::unassigned), ColorScheme::dark, ColorScheme::dark, Palette::secondary,
         Palette::gray},
        {"application without descriptor, no widget", of(GroupKind::application), std::nullopt, ColorScheme::dark,
         Palette::secondary, Palette::gray},
        {"server", server, ColorScheme::light, ColorScheme::light, Palette::orange, Palette::orange},
        {"server, dark widget", server, ColorScheme::dark, ColorScheme::dark, Palette::orange, Palette::orange},
    };
    Appearance::Choice oldChoice = Appearance::shared().choice();
    // The application is set to dark while several widgets are light, so those cases pass only if
    // the widget's scheme wins. The case without a widget must come out dark. The loop uses only
    // EXPECT checks, so a failure still reaches the line that restores the old choice.
    Appearance::shared().setChoice(Appearance::Choice::dark);
    constexpr int side = 120;
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        QWidget widget;
        if (each.widgetScheme)
            Palette::setScheme(&widget, *each.widgetScheme);
        const QWidget *schemeOf = each.widgetScheme ? &widget : nullptr;
        QImage image = renderOnWhite(
            [&](QPainter &painter, const QRectF &square) { each.paint(painter, square, schemeOf); }, side);
        // The tile is its colour at 8% over white: a channel of 0 ends near 235, as 255 x 0.92 is
        // 234.6.
        QColor tile = overWhite({faded(each.tile.resolve(each.drawn), 0.08)});
        // Above the symbol, clear of the corners.
        EXPECT_LE(rgbaDistance(image.pixelColor(side / 2, 4), tile), 2);
        // The symbol takes 45% of the side: 54 of 120 pixels, centred, so from 33 to 87 both ways.
        QRectF symbolBox(side / 2.0 - side * 0.45 / 2, side / 2.0 - side * 0.45 / 2, side * 0.45, side * 0.45);
        // The tile is blended before the symbol, as a symbol colour with some transparency lets
        // the tile show through.
        QColor ink = overWhite({faded(each.tile.resolve(each.drawn), 0.08), each.symbol.resolve(each.drawn)});
        EXPECT_LE(rgbaDistance(strongestInk(image, symbolBox, tile), ink), 3);
    }
    Appearance::shared().setChoice(oldChoice);
}

TEST(GroupIcon, ApplicationDrawsItsCachedIconAcrossTheSquare) {
    application();
    IconCache::clear();
    std::vector<std::string> fetched;
    // The fetcher keeps a reference to a local list, so it has to be removed before this test
    // returns.
    IconCache::setFetcher([&](const std::string &path) {
        fetched.push_back(path);
        return solid(QColor(0x20, 0x90, 0x60), 128);
    });
    QImage image = renderOnWhite(
        [](QPainter &painter, const QRectF &square) {
            GroupIconPainter::paint(painter, square, iconGroup(GroupKind::application, true), nullptr);
            // Painting the same group again must be served from the cache, which is why a single
            // fetch is expected below.
            GroupIconPainter::paint(painter, square, iconGroup(GroupKind::application, true), nullptr);
        },
        36);
    // Neither a descriptor-less application nor any other kind asks for a file icon.
    renderOnWhite(
        [](QPainter &painter, const QRectF &square) {
            GroupIconPainter::paint(painter, square, iconGroup(GroupKind::application), nullptr);
        },
        36);
    IconCache::setFetcher({});
    IconCache::clear();
    // Comparing the whole list checks the number of fetches and also that the descriptor's path is
    // the key.
    EXPECT_EQ(fetched, std::vector<std::string>{"/opt/fixture"});
    // Both opposite corners are sampled with the centre, so a margin or rounded corners around the
    // icon would fail.
    for (QPoint at : {QPoint(0, 0), QPoint(18, 18), QPoint(35, 35)})
        EXPECT_LE(rgbaDistance(image.pixelColor(at), QColor(0x20, 0x90, 0x60)), 2) << at.x() << "," << at.y();
}

// Letter tiles ------------------------------------------------------------------

double inkLuminance(QColor color) {
    // Undoes the sRGB curve, since the luminance weights apply to linear light. Small values use
    // the straight part of the curve, the rest the power part.
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

// Gives the same ratio whichever colour comes first. White against black is 1.05 / 0.05 = 21, the
// highest value possible.
double inkContrast(QColor a, QColor b) {
    double first = inkLuminance(a), second = inkLuminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// The text is UTF-8 and a letter may span several code points, so neither the first byte nor the
// first code point will do: "e" with a combining accent must stay whole. Title case differs from
// upper case for digraphs. A symbol such as a star counts as a letter, but punctuation does not,
// and text with nothing usable gives "?".
TEST(LetterTile, FirstGraphemeFromALetterOn) {
    struct Case {
        const char *name;
        std::string text;
        QString letter;
    };
    const Case cases[] = {
        {"lower case is raised", "editor", "E"},
        {"controls and spaces skipped", " \u202E\tevil", "E"},
        {"punctuation skipped", ".NET", "N"},
        {"digit", "1Password", "1"},
        {"digraph takes its title case", "\u01C6emal", "\u01C5"},
        {"combining mark stays with its letter", "e\u0301cole", "E\u0301"},
        {"arabic", "\u0645\u0631\u062D\u0628\u0627", "\u0645"},
        {"symbol", "\u2605 Stars", "\u2605"},
        {"nothing to show", " \u202E-- ", "?"},
        {"empty", "", "?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LetterTile::letter(c.text), c.letter);
    }
}

TEST(LetterTile, TintFollowsTheNameAndTheLetterStaysReadable) {
    EXPECT_EQ(LetterTile::fill("Editor", ColorScheme::light), LetterTile::fill("Editor", ColorScheme::light));
    EXPECT_NE(LetterTile::fill("Editor", ColorScheme::light), LetterTile::fill("Browser", ColorScheme::light));
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        // hslHue returns 0 to 359, or -1 for a grey, so more than 300 distinct values means that
        // most of the circle is used.
        std::set<int> hues;
        // Starts at the highest possible contrast, so the first name already sets it and one
        // unreadable tile among the 2000 is enough to fail.
        double weakest = 21;
        for (int index = 0; index < 2000; ++index) {
            std::string name = "app" + std::to_string(index);
            QColor fill = LetterTile::fill(name, scheme);
            hues.insert(fill.hslHue());
            weakest = std::min(weakest, inkContrast(fill, LetterTile::ink(name, scheme)));
        }
        EXPECT_GT(hues.size(), 300u) << "names spread over the hues";
        EXPECT_GE(weakest, 4.5) << (scheme == ColorScheme::dark ? "dark" : "light");
    }
}

// An application without an icon, and this program's own row, get a filled
// tile with the name's letter: no hollow square beside the check box.
TEST(LetterTile, ApplicationWithoutAnIconAndThisProgramDrawTheTile) {
    application();
    IconCache::clear();
    // Only "/opt/fixture" lacks an icon. The path given to this program's own group has one, so a
    // letter tile there shows that the icon is passed over on purpose.
    IconCache::setFetcher([](const std::string &path) {
        return path == "/opt/fixture" ? QImage() : solid(QColor(0x20, 0x90, 0x60), 128);
    });
    ApplicationGroup own = iconGroup(GroupKind::application, true);
    own.application->bundlePath = "/opt/own";
    // The running process id is what marks the group as this program's own row.
    own.application->pid = static_cast<std::int32_t>(getpid());
    for (const ApplicationGroup &shown : {iconGroup(GroupKind::application, true), own}) {
        SCOPED_TRACE(shown.application->bundlePath);
        QWidget widget;
        Palette::setScheme(&widget, ColorScheme::light);
        constexpr int side = 72;
        QImage image = renderOnWhite(
            [&](QPainter &painter, const QRectF &square) { GroupIconPainter::paint(painter, square, shown, &widget); },
            side);
        QColor fill = LetterTile::fill(shown.name, ColorScheme::light);
        // Filled all the way in from its edge, not outlined.
        for (QPoint at : {QPoint(side / 2, 3), QPoint(6, side / 2), QPoint(side / 2, side - 4), QPoint(10, 10)})
            EXPECT_LE(rgbaDistance(image.pixelColor(at), fill), 2) << at.x() << "," << at.y();
        // At side 72 the box runs from 18 to 54 across and from 14.4 to 57.6 down, enough to hold
        // the letter while keeping clear of the tile's edge.
        QRectF letterBox(side * 0.25, side * 0.2, side * 0.5, side * 0.6);
        EXPECT_LE(rgbaDistance(strongestInk(image, letterBox, fill), LetterTile::ink(shown.name, ColorScheme::light)),
                  3);
    }
    // Resetting the shared fetcher and cache keeps these made-up icons out of later tests.
    IconCache::setFetcher({});
    IconCache::clear();
}

TEST(GroupIcon, Side30HasA30TileAnd13point5Symbol) {
    application();
    // The same 45% as in the colour test: 30 x 0.45 = 13.5.
    EXPECT_DOUBLE_EQ(GroupIconPainter::symbolSize(30), 13.5);
    GroupIcon icon(iconGroup(GroupKind::system), 30);
    ASSERT_EQ(icon.sizeHint(), QSize(30, 30));
    Palette::setScheme(&icon, ColorScheme::light);
    QImage image(40, 40, QImage::Format_ARGB32);
    // On a transparent ground, any alpha above zero means that the icon painted there.
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, which would otherwise fill the corners
    // too. The offset of 5 in a 40 pixel image leaves a 5 pixel margin on each side, where paint
    // outside the tile would show.
    icon.render(&image, QPoint(5, 5), QRegion(), QWidget::DrawChildren);

    auto covered = [&](int x, int y) { return qAlpha(image.pixel(x, y)) > 0; };
    // The tile spans exactly 30 x 30 at (5, 5), its corners rounded.
    for (int middle : {20}) {
        // Pixels 5 and 34 are the first and last inside, as 5 + 30 - 1 = 34; 4 and 35 are the
        // nearest outside. The middle of an edge is used because the corners are rounded.
        EXPECT_TRUE(covered(middle, 5));
        EXPECT_TRUE(covered(middle, 34));
        EXPECT_TRUE(covered(5, middle));
        EXPECT_TRUE(covered(34, middle));
        EXPECT_FALSE(covered(middle, 4));
        EXPECT_FALSE(covered(middle, 35));
        EXPECT_FALSE(covered(4, middle));
        EXPECT_FALSE(covered(35, middle));
    }
    EXPECT_FALSE(covered(5, 5));
    EXPECT_FALSE(covered(34, 34));

    // The symbol's ink, clearly above the tile, stays inside the centred 13.5 square.
    int tileAlpha = qAlpha(image.pixel(20, 6));
    // Centred on 20, the square runs from 13.25 to 26.75.
    QRectF symbolBox(5 + 15 - 6.75, 5 + 15 - 6.75, 13.5, 13.5);
    int inked = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (qAlpha(image.pixel(x, y)) > tileAlpha + 40) {
                ++inked;
                // Tests pixel centres with one pixel of slack for antialiasing: the widened square
                // runs from 12.25 to 27.75, so columns and rows 12 to 27 pass and 11 or 28 fail.
                EXPECT_TRUE(symbolBox.adjusted(-1, -1, 1, 1).contains(QPointF(x + 0.5, y + 0.5))) << x << "," << y;
            }
    // Without any ink the check inside the loop would never run, and a missing symbol would pass.
    EXPECT_GT(inked, 0);
}

} // namespace
} // namespace caldrix
