#include "ShellFixture.h"
#include "TestOutput.h"

#include "app/menubar/TrayHost.h"
#include "app/menubar/views/TrayItem.h"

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

    std::unique_ptr<TrayItem> trayItem(bool hostShows) {
        auto host = std::make_unique<TrayHost>(hostShows);
        this->host = host.get();
        return std::make_unique<TrayItem>(*label, *store, scenes, *commands, [](QMenu &) {}, nullptr,
                                          std::move(host));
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
        updater.availableVersion = c.version;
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
    updater.availableVersion = std::string("2.0");
    EXPECT_EQ(MenuBarLabel::imagesMade(), before + 1);
    EXPECT_EQ(tray->item().label(), "30%");
    Appearance::shared().overrideDesktopScheme(ColorScheme::dark);
    EXPECT_EQ(MenuBarLabel::imagesMade(), before + 2);
    Appearance::shared().overrideDesktopScheme(ColorScheme::light);
}

} // namespace
} // namespace caldrix
