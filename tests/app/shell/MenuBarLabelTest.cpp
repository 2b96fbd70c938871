/*
 * Exercises the tray label from three sides: the text it speaks and shows, the steps it takes to
 * open the main window, and the pixels it draws. Store, updater and presentation come from the
 * shared fixture; a test changes them and then reads the label, which has to follow without being
 * rebuilt. The label reaches the desktop through callbacks, and here these append words to a
 * vector, so the order of an opening can be compared as a list. The drawing test also saves its
 * rows on a light and a dark tray as PNG files.
 */
#include "app/mascot/views/MenuFlameIcon.h"
#include "app/shell/ApplicationDelegate.h"
#include "ShellFixture.h"
#include "TestOutput.h"

#include <algorithm>
#include <cstdlib>
#include <QPainter>
#include <string>
#include <utility>
#include <vector>

namespace caldrix {
namespace {

class MenuBarLabelTest : public ShellFixture {
protected:
    // Log for tests that never read it. The label's callbacks keep a reference to their log, so it
    // lives in the fixture and outlasts the test body.
    std::vector<std::string> unused;
};

// A label whose environment only notes what it was asked to do.
std::unique_ptr<MenuBarLabel> loggingLabel(CaldrixStore &store, AppUpdater &updater, LaunchPresentation &presentation,
                                           std::vector<std::string> &log) {
    // The callbacks hold log by reference, so the caller keeps it alive for as long as the label
    // may call them.
    return std::make_unique<MenuBarLabel>(
        store, updater,
        MenuBarLabel::Environment{[&log] { log.push_back("open"); },
                                  [&log](ActivationPolicy policy) {
                                      log.push_back(policy == ActivationPolicy::regular ? "regular" : "accessory");
                                  },
                                  [&log] { log.push_back("activate"); }},
        presentation);
}

TEST_F(MenuBarLabelTest, SpokenLabelCountsFindingsInTheirForm) {
    label = loggingLabel(*store, updater, presentation, unused);
    for (auto [count, spoken] : std::vector<std::pair<int, QString>>{
             {0, "Caldrix 0 findings"}, {1, "Caldrix 1 finding"}, {12, "Caldrix 12 findings"}}) {
        store->setMenuFindingCount(count);
        EXPECT_EQ(label->accessibilityLabel(), spoken);
    }
    // Czech has separate forms for one, for two to four and for five and more; 1, 3 and 12 pick
    // one of each, though this noun is spelled alike in all three.
    AppLocalization::shared().setLanguage(AppLanguage::czech);
    for (auto [count, spoken] : std::vector<std::pair<int, QString>>{
             {1, "Caldrix – 1 zjištění"}, {3, "Caldrix – 3 zjištění"}, {12, "Caldrix – 12 zjištění"}}) {
        store->setMenuFindingCount(count);
        EXPECT_EQ(label->accessibilityLabel(), spoken);
    }
    // The language is shared state, so it is put back for later tests. The checks above are
    // EXPECT, not ASSERT, so a mismatch still reaches this line.
    AppLocalization::shared().setLanguage(AppLanguage::english);
}

TEST_F(MenuBarLabelTest, FigureAndBadgeFollowTheStoreAndTheUpdater) {
    std::vector<std::string> log;
    label = loggingLabel(*store, updater, presentation, log);
    int changes = 0;
    // Connected after the label is built, so signals from its construction are not counted.
    QObject::connect(label.get(), &MenuBarLabel::changed, [&changes] { ++changes; });
    struct Case {
        std::optional<double> cpu;
        QString shown;
    };
    // No reading shows a dash while a reading of zero shows 0.0%, so the two stay apart. 7.34
    // keeps one decimal, 46.4 none.
    for (const Case &c : {Case{7.34, "7.3%"}, Case{46.4, "46%"}, Case{std::nullopt, "\u2014"}, Case{0.0, "0.0%"}}) {
        store->setMenuCPU(c.cpu);
        EXPECT_EQ(label->cpuText(), std::optional<QString>(c.shown));
    }
    EXPECT_FALSE(label->showsBadge());
    updater.stage([](auto &fields) { fields.availableVersion = std::string("2.0"); });
    EXPECT_TRUE(label->showsBadge());
    store->setShowMenuCPU(false);
    EXPECT_EQ(label->cpuText(), std::nullopt);
    EXPECT_TRUE(label->showsBadge()) << "the badge stays without the figure";
    store->setMenuFindingCount(3);
    // Four CPU readings, the staged version, the hidden figure and the finding count: 4 + 1 + 1 +
    // 1 = 7. A missed or doubled signal changes the sum.
    EXPECT_EQ(changes, 7) << "a redraw for each of the four values";
    EXPECT_TRUE(log.empty());
}

TEST_F(MenuBarLabelTest, OpeningRunsTheFiveStepsInOrderThroughTheDelegatesPolicy) {
    std::vector<std::string> log;
    DelegateHooks hooks;
    hooks.setActivationPolicy = [&log](ActivationPolicy policy) {
        log.push_back(policy == ActivationPolicy::regular ? "policy regular" : "policy accessory");
    };
    // The label's policy callback below goes to this delegate, whose hook writes "policy regular";
    // that entry shows the change passed through the delegate.
    ApplicationDelegate delegate({}, hooks, presentation);
    EXPECT_EQ(delegate.activationPolicy(), ActivationPolicy::accessory);
    Subscription visible = store->mainVisible.observe([&] { log.push_back("visible"); });
    Subscription published = store->snapshot.observe([&] { log.push_back("publish"); });
    MonitorSnapshot failed = *store->latestSnapshot;
    failed.error = "sampling failed";
    // Set before the opening. The expected list has no "publish" ahead of "visible", so the store
    // must hold this snapshot back until the window is marked visible.
    store->setLatestSnapshot(SharedSnapshot(std::move(failed)));
    label = std::make_unique<MenuBarLabel>(
        *store, updater,
        MenuBarLabel::Environment{[&log] { log.push_back("open"); },
                                  [&delegate](ActivationPolicy policy) { delegate.setActivationPolicy(policy); },
                                  [&log] { log.push_back("activate"); }},
        presentation);
    label->openMainWindow();
    EXPECT_EQ(log, (std::vector<std::string>{"visible", "publish", "policy regular", "open", "activate"}));
    EXPECT_EQ(delegate.activationPolicy(), ActivationPolicy::regular);
}

TEST_F(MenuBarLabelTest, ARequestBeforeRegistrationOpensOnceAndASecondRegistrationNothing) {
    std::vector<std::string> log;
    presentation.finishedLaunching(true, true, false); // a quiet login launch
    presentation.requestOpen();
    // Two requests with no label yet leave one pending opening, not two. The first label to
    // register uses it up, so the second finds nothing waiting.
    presentation.requestOpen();
    EXPECT_TRUE(log.empty());
    label = loggingLabel(*store, updater, presentation, log);
    EXPECT_EQ(std::count(log.begin(), log.end(), "open"), 1);
    std::vector<std::string> second;
    auto again = loggingLabel(*store, updater, presentation, second);
    EXPECT_TRUE(second.empty());
    presentation.requestOpen();
    EXPECT_EQ(std::count(second.begin(), second.end(), "open"), 1) << "the newest action replaces the old";
    EXPECT_EQ(std::count(log.begin(), log.end(), "open"), 1);
    // Destroyed while its action is the newest one registered, so the next request must not call
    // into it.
    again.reset();
    presentation.requestOpen(); // a label that is gone opens nothing
}

TEST_F(MenuBarLabelTest, TheFlameIsABlackMaskAtRatioTwo) {
    const QImage &flame = MenuFlameIcon::image();
    EXPECT_EQ(flame.size(), QSize(30, 38));
    EXPECT_EQ(flame.devicePixelRatio(), 2);
    bool ink = false;
    bool onlyBlack = true;
    for (int y = 0; y < flame.height(); ++y) {
        for (int x = 0; x < flame.width(); ++x) {
            QColor pixel = flame.pixelColor(x, y);
            // One nearly opaque pixel is enough. Without this an empty image would pass, as the
            // colour check skips fully transparent pixels.
            ink = ink || pixel.alpha() > 200;
            onlyBlack =
                onlyBlack && (pixel.alpha() == 0 || (pixel.red() == 0 && pixel.green() == 0 && pixel.blue() == 0));
        }
    }
    EXPECT_TRUE(ink);
    EXPECT_TRUE(onlyBlack);
}

// The columns of image that hold ink, in pixels; {-1, -1} when none.
std::pair<int, int> inkColumns(const QImage &image, QColor background) {
    std::pair<int, int> columns{-1, -1};
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (std::abs(qGray(image.pixel(x, y)) - qGray(background.rgb())) > 40) {
                // Columns are visited left to right, so first is set once and second moves on: ink
                // in columns 20, 21 and 25 gives {20, 20}, {20, 21}, {20, 25}.
                columns = {columns.first < 0 ? x : columns.first, x};
                break;
            }
    return columns;
}

// The row on a tray of the scheme, 8 points around it, the tray at the
// row's own pixel ratio, so the row's pixels land on the tray's unscaled.
void writeRow(const MenuBarLabel &label, const std::string &name, ColorScheme scheme) {
    QImage row = label.image(scheme, 2);
    const double ratio = row.devicePixelRatio();
    const QColor background = scheme == ColorScheme::dark ? QColor("#2b2b2e") : QColor("#ececec");
    // Points are turned into pixels last: a row of 30 by 44 pixels at ratio 2 is 15 by 22 points,
    // 31 by 38 with the margins, so the tray is 62 by 76 pixels.
    QImage tray(((row.deviceIndependentSize() + QSizeF(16, 16)) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    tray.setDevicePixelRatio(ratio);
    tray.fill(background);
    {
        // The inner block ends the painter before the image is read and saved.
        QPainter painter(&tray);
        painter.drawImage(QPointF(8, 8), row);
    }
    // The row alone on the tray's colour, pixel for pixel.
    QImage opaqueRow(row.size(), QImage::Format_ARGB32_Premultiplied);
    // Without the matching ratio the painter would draw the row at its size in points, half as
    // many pixels each way at ratio 2.
    opaqueRow.setDevicePixelRatio(ratio);
    opaqueRow.fill(background);
    {
        QPainter painter(&opaqueRow);
        painter.drawImage(QPointF(0, 0), row);
    }
    auto [left, right] = inkColumns(tray, background);
    auto [rowLeft, rowRight] = inkColumns(opaqueRow, background);
    // The margin of 8 points is 16 pixels at ratio 2, so ink in row columns 2 to 27 must lie in 18
    // to 43. A blank row fails too: -1 against -1 + 16 = 15.
    EXPECT_EQ(left, rowLeft + int(8 * ratio)) << "the row is drawn unscaled";
    EXPECT_EQ(right, rowRight + int(8 * ratio)) << "the row is drawn unscaled";
    std::string file = "tray/label-" + name + (scheme == ColorScheme::dark ? "-dark.png" : "-light.png");
    EXPECT_TRUE(tray.save(QString::fromStdString(testOutputPath(file).string()))) << file;
}

TEST_F(MenuBarLabelTest, RowsAreDrawnAsTemplatesForLightAndDarkTrays) {
    label = loggingLabel(*store, updater, presentation, unused);
    struct Case {
        const char *name;
        bool showCPU;
        std::optional<double> cpu;
        std::optional<std::string> version;
    };
    const Case cases[] = {
        {"cpu", true, 46.4, std::nullopt},
        {"dash", true, std::nullopt, std::nullopt},
        {"badge", true, 7.34, "2.0"},
        {"flame-only", false, 7.34, std::nullopt},
    };
    double flameOnlyWidth = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one label, so all three inputs are set each round; "flame-only" would
        // otherwise keep the badge of the case before it.
        store->setShowMenuCPU(c.showCPU);
        store->setMenuCPU(c.cpu);
        updater.stage([&](auto &fields) { fields.availableVersion = c.version; });
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            QImage row = label->image(scheme, 2);
            EXPECT_EQ(row.devicePixelRatio(), 2);
            EXPECT_EQ(row.height(), 44);
            // Template: only the tint, never a colour of its own.
            QColor tint = scheme == ColorScheme::dark ? Qt::white : Qt::black;
            bool tinted = true;
            for (int y = 0; y < row.height(); ++y) {
                for (int x = 0; x < row.width(); ++x) {
                    QColor pixel = row.pixelColor(x, y);
                    // Faint edge pixels are skipped because their colour is imprecise: with
                    // premultiplied storage, one step at alpha 101 is about 255 / 101 = 2.5
                    // levels, which the tolerance of 3 still covers.
                    if (pixel.alpha() > 100)
                        tinted = tinted && std::abs(pixel.red() - tint.red()) <= 3 &&
                                 std::abs(pixel.green() - tint.green()) <= 3 &&
                                 std::abs(pixel.blue() - tint.blue()) <= 3;
                }
            }
            EXPECT_TRUE(tinted);
            writeRow(*label, c.name, scheme);
            if (std::string(c.name) == "flame-only")
                flameOnlyWidth = row.width();
        }
    }
    // The width starts at 0, so this also fails if the "flame-only" case is renamed or dropped.
    EXPECT_EQ(flameOnlyWidth, 30) << "the flame alone: 15 points";
}

} // namespace
} // namespace caldrix
