// The whole machine's CPU figure on a real tray: xfce4-panel, which draws no
// label beside an item, on the test's own X server and session bus. With the
// figure turned on the panel's tray shows it (its characters under the
// flame, its digits two fifths of the icon's height), and the tooltip
// carries it either way it is drawn; the icon is tinted for the panel's own
// dark mode.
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

// Which rows of the band hold ink.
std::vector<bool> inkedRows(const std::vector<bool> &ink, int width) {
    std::vector<bool> rows(ink.size() / width, false);
    for (std::size_t at = 0; at < ink.size(); ++at)
        rows[at / width] = rows[at / width] || ink[at];
    return rows;
}

// From the first inked row to the last: the plain flame's, which fills the
// height of the icon's slot.
int inkHeight(const std::vector<bool> &rows) {
    auto first = std::find(rows.begin(), rows.end(), true);
    auto last = std::find(rows.rbegin(), rows.rend(), true);
    return first == rows.end() ? 0 : int(rows.rend() - last) - int(first - rows.begin());
}

// The lowest run of inked rows: the figure's, which a row without ink parts
// from the flame above it.
int lowestRunHeight(const std::vector<bool> &rows) {
    auto last = std::find(rows.rbegin(), rows.rend(), true);
    return int(std::find(last, rows.rend(), false) - last);
}

// For a person: the slot, eight times as large.
void saveSlot(const QImage &band, const std::vector<bool> &ink, const std::string &name) {
    int width = band.width(), left = width, right = -1;
    for (std::size_t at = 0; at < ink.size(); ++at)
        if (ink[at]) {
            left = std::min(left, int(at % width));
            right = std::max(right, int(at % width));
        }
    if (right < 0)
        return;
    QImage slot = band.copy(std::max(0, left - 6), 0, right - left + 13, band.height());
    slot.scaled(slot.size() * 8).save(QString::fromStdString(testOutputPath("shell/" + name).string()));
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
        saveSlot(band, ink[figure], std::string("xfce-tray-figure-") + (figure ? "on" : "off") + "-slot.png");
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
    // Readable without a magnifier: the digits take two fifths of the
    // icon's height, and the figure stays within the slot.
    int icon = inkHeight(inkedRows(ink[false], width));
    int digits = lowestRunHeight(inkedRows(ink[true], width));
    EXPECT_GE(digits * 5, icon * 2) << digits << " px digits in a " << icon << " px icon";
    EXPECT_LE(inkHeight(inkedRows(ink[true], width)), icon + 1);
    EXPECT_TRUE(tips[true].contains('%')) << tips[true].toStdString();
    EXPECT_FALSE(tips[false].contains('%')) << tips[false].toStdString();
}

} // namespace
