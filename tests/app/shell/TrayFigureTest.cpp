// The whole machine's CPU figure on a real tray: xfce4-panel, which draws no
// label beside an item, on the test's own X server and session bus. With the
// figure turned on the panel's tray shows it (its characters under the
// flame), and the tooltip carries it either way it is drawn; the icon is
// tinted for the panel's own dark mode.
#include "DesktopSession.h"
#include "EventLoop.h"
#include "TestOutput.h"
#include "TrayItemProbe.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <vector>

namespace {

using namespace desktop;

// One panel along the top with the tray alone, as xfce ships it: square
// icons, dark mode.
const char *panelConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="dark-mode" type="bool" value="true"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray">
      <property name="square-icons" type="bool" value="true"/>
    </property>
  </property>
</channel>
)";

std::string xfconfd() {
    for (const char *path :
         {"/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd", "/usr/lib/xfce4/xfconf/xfconfd", "/usr/libexec/xfconfd"})
        if (std::filesystem::exists(path))
            return path;
    return {};
}

QStringList itemServices() {
    QStringList items;
    for (const QString &name : QDBusConnection::sessionBus().interface()->registeredServiceNames().value())
        if (name.startsWith("org.kde.StatusNotifierItem-"))
            items << name;
    return items;
}

// The item's tooltip body, as a host reads it.
QString toolTipText(const QString &service) {
    QStringList texts = toolTipTexts(itemProperty(service, "ToolTip"));
    return texts.size() == 2 ? texts[1] : QString();
}

// Which pixels of the panel's band stand out from its background (the
// colour most of the band has): the glyphs' cores, not their soft edges.
std::vector<bool> inkOf(const QImage &band) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < band.height(); ++y)
        for (int x = 0; x < band.width(); ++x)
            ++counts[band.pixel(x, y)];
    QColor base = QColor::fromRgb(
        std::max_element(counts.begin(), counts.end(), [](auto &a, auto &b) { return a.second < b.second; })->first);
    std::vector<bool> ink;
    for (int y = 0; y < band.height(); ++y)
        for (int x = 0; x < band.width(); ++x) {
            QColor pixel = band.pixelColor(x, y);
            ink.push_back(std::abs(pixel.red() - base.red()) + std::abs(pixel.green() - base.green()) +
                              std::abs(pixel.blue() - base.blue()) >
                          240);
        }
    return ink;
}

int count(const std::vector<bool> &ink) {
    return int(std::count(ink.begin(), ink.end(), true));
}

// Runs of inked columns across the lowest quarter of the ink's rows: the
// characters of a figure stand apart, a flame's body is one run.
int runsAcrossTheFoot(const std::vector<bool> &ink, int width) {
    int height = int(ink.size()) / width, top = height, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (ink[y * width + x]) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    int runs = 0;
    bool inked = false;
    for (int x = 0; x < width; ++x) {
        bool now = false;
        for (int y = bottom - (bottom - top + 1) / 4; y <= bottom && y >= 0; ++y)
            now = now || ink[y * width + x];
        runs += now && !inked;
        inked = now;
    }
    return runs;
}

TEST(TrayFigureVisible, OnXfcePanelTheFigureIsDrawnAndTheTooltipCarriesIt) {
    if (std::getenv("DISPLAY") == nullptr || std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
        GTEST_SKIP() << "runs under xvfb-run and dbus-run-session";
    std::string settingsDaemon = xfconfd();
    if (settingsDaemon.empty() || runCommand({"sh", "-c", "command -v xfce4-panel"}).status != 0)
        GTEST_SKIP() << "xfce4-panel is not installed (scripts/deps.sh installs it)";
    ASSERT_TRUE(serverAnswers());
    int argc = 1;
    char name[] = "tray_figure_tests";
    char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);

    FixtureTree tree;
    tree.write("panel/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml", panelConfig);
    std::vector<std::string> panelEnvironment = {"XDG_CONFIG_HOME=" + tree.path("panel").string(),
                                                 "XDG_CACHE_HOME=" + tree.path("panel-cache").string()};
    ChildProcess settings({settingsDaemon}, panelEnvironment);
    ChildProcess panel({"xfce4-panel", "--disable-wm-check"}, panelEnvironment);
    ASSERT_TRUE(waitUntil(
        [] { return QDBusConnection::sessionBus().interface()->isServiceRegistered("org.kde.StatusNotifierWatcher"); },
        generous(30s)))
        << "the panel's tray never came up";

    std::map<bool, std::vector<bool>> ink;
    std::map<bool, QImage> bands;
    int width = QGuiApplication::primaryScreen()->geometry().width();
    std::map<bool, QString> tips;
    for (bool figure : {false, true}) {
        SCOPED_TRACE(figure ? "figure on" : "figure off");
        tree.write("config/Caldrix/Caldrix.conf",
                   std::string("[General]\nonboarded=true\nmenuCPU=") + (figure ? "true" : "false") + "\n");
        auto run = launch(tree, CALDRIX_PATH, {"--login-item"}, figure ? "on" : "off");
        ASSERT_TRUE(waitUntil([] { return !itemServices().isEmpty(); }, generous(30s))) << run->output();
        // The first reading (until then the figure is a dash), then the
        // panel's redraw.
        if (figure) {
            EXPECT_TRUE(waitUntil([] { return toolTipText(itemServices().first()).contains('%'); }, generous(20s)));
        }
        turnEventsFor(generous(2s));
        QScreen *screen = QGuiApplication::primaryScreen();
        QImage band = screen->grabWindow(0, 0, 0, screen->geometry().width(), 30).toImage();
        ink[figure] = inkOf(band);
        bands[figure] = band;
        // For a person: the panel's band.
        band.save(QString::fromStdString(
            testOutputPath(std::string("shell/xfce-tray-figure-") + (figure ? "on" : "off") + ".png").string()));
        tips[figure] = toolTipText(itemServices().first());
        EXPECT_FALSE(run->reapedWithin(0ms)) << run->output();
        kill(run->pid(), SIGTERM);
        ASSERT_TRUE(run->reapedWithin(generous(10s))) << run->output();
        ASSERT_TRUE(waitUntil([] { return itemServices().isEmpty(); }, generous(10s)));
    }
    EXPECT_GT(count(ink[false]), 0) << "the flame shows";
    // Light ink on the dark panel, though the desktop (no portal) says light.
    double inkLightness = 0, panelLightness = 0;
    int inked = 0;
    for (int at = 0; at < int(ink[false].size()); ++at) {
        double lightness = bands[false].pixelColor(at % width, at / width).lightnessF();
        if (ink[false][at]) {
            inkLightness += lightness;
            ++inked;
        } else {
            panelLightness += lightness;
        }
    }
    EXPECT_GT(inkLightness / std::max(inked, 1), panelLightness / std::max(int(ink[false].size()) - inked, 1));
    // The square slot makes the flame smaller to give the figure its row
    // under it: the figure's characters stand apart across the foot.
    EXPECT_GE(runsAcrossTheFoot(ink[true], width), 3) << "on " << count(ink[true]);
    EXPECT_EQ(runsAcrossTheFoot(ink[false], width), 1) << "off " << count(ink[false]);
    EXPECT_TRUE(tips[true].contains('%')) << tips[true].toStdString();
    EXPECT_FALSE(tips[false].contains('%')) << tips[false].toStdString();
}

} // namespace
