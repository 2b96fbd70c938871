#include "app/menubar/TrayHost.h"
#include "app/menubar/views/TrayItem.h"
#include "DBusTestSupport.h"
#include "FakePortal.h"
#include "ShellFixture.h"
#include "TestOutput.h"

#include <QDBusAbstractAdaptor>
#include <QPlainTextEdit>
#include <QtEndian>
#include <string>
#include <vector>

namespace caldrix {
namespace {

// A picture as the item sends it (ARGB32, big-endian per pixel) back as an image.
QImage imageOf(const StatusNotifierItem::Pixmap &pixmap) {
    QImage image(pixmap.width, pixmap.height, QImage::Format_ARGB32);
    const auto *in = reinterpret_cast<const uchar *>(pixmap.argb.constData());
    for (int y = 0; y < pixmap.height; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < pixmap.width; ++x, in += 4)
            line[x] = qFromBigEndian<quint32>(in);
    }
    return image;
}

// The share of the square where the flame's ink is at least half opaque,
// and the ink's mean lightness there.
struct Ink {
    double cover = 0;
    double lightness = 0;
};

Ink inkOf(const QImage &image) {
    int inked = 0;
    double lightness = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QColor pixel = image.pixelColor(x, y);
            if (pixel.alphaF() < 0.5)
                continue;
            ++inked;
            lightness += pixel.lightnessF();
        }
    int area = image.width() * image.height();
    return {area > 0 ? double(inked) / area : 0, inked > 0 ? lightness / inked : 0};
}

class TrayIconReadable : public ShellFixture {
protected:
    void SetUp() override { launch(false); }

    std::unique_ptr<TrayItem> trayItem(bool hostShows, bool drawsLabels = true) {
        auto host = std::make_unique<TrayHost>(hostShows, drawsLabels);
        this->host = host.get();
        return std::make_unique<TrayItem>(
            *label, *store, TrayItem::PanelMaker(), [](QMenu &) {}, nullptr, std::move(host));
    }

    TrayHost *host = nullptr; // the item's
};

// Square at every size a panel asks for, the flame filling at least a third
// of it: dark ink on a light desktop, light ink on a dark one.
TEST_F(TrayIconReadable, TheIconIsTheSquareFlameAtEachPanelSize) {
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Appearance::shared().overrideDesktopScheme(scheme);
        auto tray = trayItem(true);
        const std::vector<StatusNotifierItem::Pixmap> &pixmaps = tray->item().pixmaps();
        std::vector<int> sides;
        for (const StatusNotifierItem::Pixmap &pixmap : pixmaps) {
            SCOPED_TRACE(pixmap.width);
            sides.push_back(pixmap.width);
            EXPECT_EQ(pixmap.width, pixmap.height);
            QImage image = imageOf(pixmap);
            Ink ink = inkOf(image);
            EXPECT_GE(ink.cover, 1.0 / 3.0);
            EXPECT_LT(ink.cover, 0.9) << "the face's cut-outs and the flame's outline show";
            if (scheme == ColorScheme::light)
                EXPECT_LT(ink.lightness, 0.35);
            else
                EXPECT_GT(ink.lightness, 0.65);
            if (pixmap.width <= 24) {
                std::string name = "tray/item-" + std::to_string(pixmap.width) + "-" +
                                   (scheme == ColorScheme::dark ? "dark" : "light") + ".png";
                EXPECT_TRUE(image.save(QString::fromStdString(testOutputPath(name).string()))) << name;
            }
        }
        EXPECT_EQ(sides, (std::vector<int>{16, 22, 24, 32, 48}));
    }
    Appearance::shared().overrideDesktopScheme(ColorScheme::light);
}

// The figure goes beside the icon and into the tooltip; the badge's word
// into the tooltip. The guide keeps the room of the widest figure.
TEST_F(TrayIconReadable, TheFigureAndBadgeTravelAsText) {
    auto tray = trayItem(true);
    const StatusNotifierItem &item = tray->item();
    struct Case {
        const char *name;
        bool showCPU;
        std::optional<double> cpu;
        std::optional<std::string> version;
        QString label;
        QString toolTip;
    };
    for (const Case &c : std::vector<Case>{
             {"measured", true, 46.4, std::nullopt, "46%", "46%"},
             {"below ten", true, 7.34, std::nullopt, "7.3%", "7.3%"},
             {"unmeasured", true, std::nullopt, std::nullopt, "\u2014", "\u2014"},
             {"update waiting", true, 12.0, std::string("2.0"), "12%", "12% \u00B7 Update available"},
             {"figure off", false, 46.4, std::nullopt, "", ""},
             {"figure off, update", false, 46.4, std::string("2.0"), "", "Update available"},
         }) {
        SCOPED_TRACE(c.name);
        store->setShowMenuCPU(c.showCPU);
        store->setMenuCPU(c.cpu);
        updater.stage([&](auto &fields) { fields.availableVersion = c.version; });
        EXPECT_EQ(item.label(), c.label);
        EXPECT_EQ(item.labelGuide(), "100%");
        EXPECT_EQ(item.toolTipTitle(), "Caldrix 0 findings");
        EXPECT_EQ(item.toolTipText(), c.toolTip);
    }
}

// The icon is drawn once a host shows the item, then again only for another
// colour scheme: a new figure changes text, never the picture.
TEST_F(TrayIconReadable, TheIconIsDrawnForAHostAndASchemeOnly) {
    std::size_t before = MenuBarLabel::imagesMade();
    auto tray = trayItem(false);
    store->setMenuCPU(20.0);
    EXPECT_EQ(MenuBarLabel::imagesMade(), before);
    EXPECT_TRUE(tray->item().pixmaps().empty());
    host->set(true);
    EXPECT_EQ(MenuBarLabel::imagesMade(), before + 1);
    store->setMenuCPU(30.0);
    EXPECT_EQ(MenuBarLabel::imagesMade(), before + 1);
    EXPECT_EQ(tray->item().label(), "30%");
    Appearance::shared().overrideDesktopScheme(ColorScheme::dark);
    EXPECT_EQ(MenuBarLabel::imagesMade(), before + 2);
    Appearance::shared().overrideDesktopScheme(ColorScheme::light);
}

// A host that draws no label (xfce4-panel, KDE Plasma) gets the figure in
// the icon, under the flame: squares at every size, redrawn when the figure
// changes; turned off, the plain flame again.
TEST_F(TrayIconReadable, TheFigureIsDrawnIntoTheIconForAHostThatDrawsNoLabel) {
    store->setMenuCPU(7.0);
    auto tray = trayItem(true, false);
    std::vector<int> sides;
    for (const StatusNotifierItem::Pixmap &pixmap : tray->item().pixmaps()) {
        sides.push_back(pixmap.height);
        EXPECT_EQ(pixmap.width, pixmap.height);
    }
    EXPECT_EQ(sides, std::vector<int>(MenuBarLabel::trayIconSizes()));
    QImage withFigure = imageOf(tray->item().pixmaps().back());
    std::string file = std::string("shell/tray-icon-figure-") + "light.png";
    withFigure.scaled(withFigure.size() * 4).save(QString::fromStdString(testOutputPath(file).string()));

    std::size_t before = MenuBarLabel::imagesMade();
    store->setMenuCPU(46.0);
    EXPECT_GT(MenuBarLabel::imagesMade(), before) << "a new figure, a new icon";
    EXPECT_NE(imageOf(tray->item().pixmaps().back()), withFigure);
    EXPECT_EQ(tray->item().label(), "46%") << "still the label for hosts that read it";

    // Across the foot of the square: the figure's characters, apart; the
    // plain flame's body is one run of ink.
    auto runsAcrossTheFoot = [](const QImage &icon) {
        int runs = 0;
        bool inked = false;
        for (int x = 0; x < icon.width(); ++x) {
            bool now = false;
            for (int y = icon.height() * 3 / 4; y < icon.height(); ++y)
                now = now || icon.pixelColor(x, y).alphaF() >= 0.5;
            runs += now && !inked;
            inked = now;
        }
        return runs;
    };
    EXPECT_GE(runsAcrossTheFoot(withFigure), 3);
    store->setShowMenuCPU(false);
    EXPECT_EQ(runsAcrossTheFoot(imageOf(tray->item().pixmaps().back())), 1);
    store->setShowMenuCPU(true);
}

// Icons of figures drawn lately are kept: an idle machine's figure moves
// among a few values, and each drawing costs the panel a new picture anyway.
TEST_F(TrayIconReadable, AFigureDrawnLatelyIsNotDrawnAgain) {
    store->setMenuCPU(7.0);
    auto tray = trayItem(true, false);
    QByteArray seven = tray->item().pixmaps().back().argb;
    store->setMenuCPU(46.0);
    std::size_t before = MenuBarLabel::imagesMade();
    store->setMenuCPU(7.0);
    EXPECT_EQ(MenuBarLabel::imagesMade(), before);
    EXPECT_EQ(tray->item().pixmaps().back().argb.constData(), seven.constData()) << "not converted again either";
    for (int figure = 10; figure < 80; ++figure)
        store->setMenuCPU(double(figure));
    before = MenuBarLabel::imagesMade();
    store->setMenuCPU(7.0);
    EXPECT_EQ(MenuBarLabel::imagesMade(), before + 1) << "long unused, drawn again";
    EXPECT_EQ(tray->item().pixmaps().back().argb, seven);
}

// The label property is always current; a host hears of a new one only when
// it draws labels (others would fetch every property again for nothing), and
// hears the current one when it turns out to draw them.
TEST_F(TrayIconReadable, OnlyAHostThatDrawsLabelsHearsOfANewOne) {
    for (bool draws : {false, true}) {
        SCOPED_TRACE(draws ? "draws labels" : "draws none");
        store->setMenuCPU(7.0);
        auto tray = trayItem(true, draws);
        auto *adaptor = tray->item().findChild<QDBusAbstractAdaptor *>();
        ASSERT_NE(adaptor, nullptr);
        // Each announcement adds its label as a line.
        QPlainTextEdit announced;
        ASSERT_TRUE(QObject::connect(adaptor, SIGNAL(XAyatanaNewLabel(QString, QString)), &announced,
                                     SLOT(appendPlainText(QString))));
        store->setMenuCPU(46.0);
        EXPECT_EQ(tray->item().label(), "46%");
        EXPECT_EQ(announced.toPlainText(), draws ? "46%" : "");
        if (!draws) {
            host->setDrawsLabels(true);
            EXPECT_EQ(announced.toPlainText(), "46%");
        }
    }
}

// While an update is available the icon carries the badge: a disc in the
// flame's tint in a corner of the square, the lower right one beside a
// plain flame, the upper right one above a figure, which stays whole.
using TrayUpdateBadge = TrayIconReadable;

// Pixels inked (at least half opaque) in one picture and not in the other.
struct InkChange {
    int added = 0;
    int addedOutside = 0; // of those, outside the given corner
    double lightness = 0; // mean lightness of the added ink
};

InkChange inkAdded(const QImage &before, const QImage &after, const QRect &corner) {
    InkChange change;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x) {
            QColor now = after.pixelColor(x, y);
            if (now.alphaF() < 0.5 || before.pixelColor(x, y).alphaF() >= 0.5)
                continue;
            ++change.added;
            change.addedOutside += !corner.contains(x, y);
            change.lightness += now.lightnessF();
        }
    if (change.added > 0)
        change.lightness /= change.added;
    return change;
}

TEST_F(TrayUpdateBadge, TheIconCarriesTheBadgeInACornerWhileAnUpdateWaits) {
    store->setMenuCPU(46.0);
    for (bool drawsLabels : {true, false})
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            std::string kind =
                std::string(drawsLabels ? "plain" : "figure") + "-" + (scheme == ColorScheme::dark ? "dark" : "light");
            SCOPED_TRACE(kind);
            Appearance::shared().overrideDesktopScheme(scheme);
            updater.stage([](auto &fields) { fields.availableVersion = std::nullopt; });
            auto tray = trayItem(true, drawsLabels);
            std::vector<QImage> without;
            for (const StatusNotifierItem::Pixmap &pixmap : tray->item().pixmaps())
                without.push_back(imageOf(pixmap));
            updater.stage([](auto &fields) { fields.availableVersion = std::string("2.0"); });
            const std::vector<StatusNotifierItem::Pixmap> &pixmaps = tray->item().pixmaps();
            ASSERT_EQ(pixmaps.size(), without.size());
            for (std::size_t index = 0; index < pixmaps.size(); ++index) {
                QImage with = imageOf(pixmaps[index]);
                int side = with.width();
                SCOPED_TRACE(side);
                ASSERT_EQ(with.size(), without[index].size());
                QRect corner = drawsLabels ? QRect(side / 2, side / 2, side - side / 2, side - side / 2)
                                           : QRect(side / 2, 0, side - side / 2, side - side / 2);
                InkChange change = inkAdded(without[index], with, corner);
                EXPECT_GE(change.added, side * side / 20) << "the badge shows";
                EXPECT_EQ(change.addedOutside, 0) << "in its corner only";
                if (scheme == ColorScheme::light)
                    EXPECT_LT(change.lightness, 0.35);
                else
                    EXPECT_GT(change.lightness, 0.65);
                if (!drawsLabels) {
                    // The figure's foot is as it was.
                    QImage foot = without[index].copy(0, side * 3 / 4, side, side - side * 3 / 4);
                    EXPECT_EQ(with.copy(0, side * 3 / 4, side, side - side * 3 / 4), foot);
                }
                if (side != 22 && side != 32) {
                    std::string name = "tray/item-badge-" + kind + "-" + std::to_string(side) + ".png";
                    EXPECT_TRUE(
                        with.scaled(with.size() * 4).save(QString::fromStdString(testOutputPath(name).string())))
                        << name;
                }
            }
        }
    updater.stage([](auto &fields) { fields.availableVersion = std::nullopt; });
    Appearance::shared().overrideDesktopScheme(ColorScheme::light);
}

// The badge is part of what names a drawn icon: it comes and goes without a
// stale picture, and each state drawn lately is not drawn again.
TEST_F(TrayUpdateBadge, TheBadgeIsPartOfWhatNamesAKeptIcon) {
    for (bool drawsLabels : {true, false}) {
        SCOPED_TRACE(drawsLabels ? "plain" : "figure");
        store->setMenuCPU(7.0);
        updater.stage([](auto &fields) { fields.availableVersion = std::nullopt; });
        auto tray = trayItem(true, drawsLabels);
        QByteArray plain = tray->item().pixmaps().back().argb;
        std::size_t before = MenuBarLabel::imagesMade();
        updater.stage([](auto &fields) { fields.availableVersion = std::string("2.0"); });
        EXPECT_EQ(MenuBarLabel::imagesMade(), before + 1);
        QByteArray badged = tray->item().pixmaps().back().argb;
        EXPECT_NE(badged, plain);
        updater.stage([](auto &fields) { fields.availableVersion = std::nullopt; });
        EXPECT_EQ(tray->item().pixmaps().back().argb, plain);
        updater.stage([](auto &fields) { fields.availableVersion = std::string("2.1"); });
        EXPECT_EQ(tray->item().pixmaps().back().argb, badged);
        EXPECT_EQ(MenuBarLabel::imagesMade(), before + 1) << "both kept";
        if (!drawsLabels) {
            store->setMenuCPU(46.0);
            EXPECT_EQ(MenuBarLabel::imagesMade(), before + 2) << "a new figure, badged";
            updater.stage([](auto &fields) { fields.availableVersion = std::nullopt; });
            store->setMenuCPU(7.0);
            EXPECT_EQ(tray->item().pixmaps().back().argb, plain);
            EXPECT_EQ(MenuBarLabel::imagesMade(), before + 3) << "only 46% without the badge was new";
        }
    }
    updater.stage([](auto &fields) { fields.availableVersion = std::nullopt; });
}

// The panel's items follow the desktop's colour scheme, which the portal
// gives: the program's own appearance choice does not tint the item.
TEST_F(TrayIconReadable, TrayIconSchemeIsTheDesktopsNotTheProgramsAppearance) {
    testing::PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << bus.error();
    QDBusConnection portalBus = bus.connect("portal");
    QDBusConnection appBus = bus.connect("app");
    testing::FakePortal portal;
    ASSERT_TRUE(portalBus.registerVirtualObject(testing::portalPath, &portal));
    ASSERT_TRUE(portalBus.registerService(testing::portalService));
    Appearance::shared().overrideDesktopScheme(std::nullopt);
    struct Case {
        uint desktop; // the portal's color-scheme: 1 dark, 0 no preference
        Appearance::Choice program;
        bool darkInk;
    };
    for (Case c : {Case{0, Appearance::Choice::dark, true}, Case{1, Appearance::Choice::light, false}}) {
        portal.values[testing::colorScheme] = c.desktop;
        Appearance::shared().followDesktop(appBus);
        ASSERT_TRUE(testing::awaitEarlierReplies(appBus, testing::portalService, testing::portalPath));
        QCoreApplication::processEvents();
        Appearance::shared().setChoice(c.program);
        auto tray = trayItem(true);
        ASSERT_FALSE(tray->item().pixmaps().empty());
        Ink ink = inkOf(imageOf(tray->item().pixmaps().front()));
        EXPECT_GT(ink.cover, 0.1);
        EXPECT_EQ(ink.lightness < 0.5, c.darkInk) << "desktop " << c.desktop << ", lightness " << ink.lightness;
    }
    portalBus.unregisterObject(testing::portalPath);
    Appearance::shared().setChoice(Appearance::Choice::system);
    Appearance::shared().overrideDesktopScheme(ColorScheme::light);
}

} // namespace
} // namespace caldrix
