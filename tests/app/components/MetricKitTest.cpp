/*
 * Checks how tall the help panel gets, what the level bar paints, how title and advice label
 * divide their width, and how the disclosure header reacts to a click. Panel tests fix the screen
 * height first, then build the panel and let it settle, because the content is measured only after
 * construction. Bar tests draw into an image and compare its pixels with colours worked out here.
 * Screen source and language outlast a single test, so whatever changes them puts them back.
 */
#include "../overview/ArtworkProbes.h"
#include "app/components/AccessibleValue.h"
#include "app/components/Cards.h"
#include "app/components/Fonts.h"
#include "app/components/MetricHelpPanel.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/PaletteLabel.h"
#include "app/text/AppLocalization.h"
#include "EventLoop.h"
#include "RenderingApplication.h"
#include "WidgetEvents.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <optional>
#include <QAccessible>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace caldrix {
namespace {

// The screen the panels see, restored after each test.
class ScreenHeight {
public:
    // Must stand before the panel, whose height depends on the screen even before the first
    // measurement. Declared first, it is also destroyed last, after the panel.
    explicit ScreenHeight(std::optional<double> height) {
        MetricHelpPanel::setScreenHeightSource([height] { return height; });
    }
    ~ScreenHeight() { MetricHelpPanel::setScreenHeightSource({}); }
};

// Rows of a fixed height.
QWidget *block(int height) {
    // Has no parent yet; the caller hands it at once to a panel, section or layout.
    auto *widget = new QWidget;
    widget->setFixedHeight(height);
    return widget;
}

// --- The panel's height -------------------------------------------------------------

TEST(HelpPanelLimit, FollowsTheScreenWithAFloorAndACeiling) {
    renderingApplication();
    struct Case {
        const char *name;
        std::optional<double> screen;
        double limit;
    };
    // The limits fit the screen height less 80, held between 320 and 700: 600 gives 520, 350 would
    // give 270 and is raised to 320, 1000 would give 920 and is cut to 700. Without a screen the
    // ceiling applies.
    const Case cases[] = {
        {"600", 600, 520}, {"1000", 1000, 700}, {"350", 350, 320}, {"780", 780, 700}, {"no screen", std::nullopt, 700}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MetricHelpPanel::limit(c.screen), c.limit);
        ScreenHeight screen(c.screen);
        MetricHelpPanel panel(false, block(1160));
        settle(panel);
        EXPECT_EQ(panel.height(), c.limit) << "a long panel stops at the limit";
        EXPECT_EQ(panel.width(), 440);
    }
}

TEST(HelpPanelLimit, AShortPanelIsAsTallAsItsPaddedRows) {
    renderingApplication();
    ScreenHeight screen(1000);
    MetricHelpPanel panel(false, block(210));
    settle(panel);
    EXPECT_EQ(panel.contentHeight(), 250);
    EXPECT_EQ(panel.height(), 250) << "the 320 floor is the limit's, not the height's";
    EXPECT_EQ(panel.width(), 440);
    EXPECT_FALSE(panel.scrollArea()->verticalScrollBar()->isVisible());
}

TEST(HelpPanelLimit, ALongPanelScrolls) {
    renderingApplication();
    ScreenHeight screen(1000);
    MetricHelpPanel panel(false, block(1160));
    settle(panel);
    EXPECT_EQ(panel.contentHeight(), 1200);
    EXPECT_EQ(panel.height(), 700);
    ASSERT_NE(panel.scrollArea(), nullptr);
    EXPECT_EQ(panel.scrollArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The part that does not fit must be reachable: 1200 of content less the 700 shown leaves 500.
    EXPECT_GE(panel.scrollArea()->verticalScrollBar()->maximum(), 500);
    EXPECT_EQ(panel.width(), 440);
}

TEST(HelpPanelLimit, BeforeTheFirstMeasurementThePanelTakesItsInitialHeight) {
    renderingApplication();
    {
        ScreenHeight screen(1000);
        MetricHelpPanel panel(false, block(100));
        EXPECT_FALSE(panel.contentHeight().has_value());
        EXPECT_EQ(panel.height(), 400);
        EXPECT_EQ(panel.width(), 440);
    }
    ScreenHeight screen(350);
    MetricHelpPanel panel(false, block(100));
    // The initial 400 is held to the limit too: a screen of 350 allows 320.
    EXPECT_EQ(panel.height(), 320);
}

TEST(HelpPanelLimit, OpeningASectionGrowsThePanel) {
    renderingApplication();
    ScreenHeight screen(1000);
    auto *content = new QWidget;
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    auto *heading = new PaletteLabel(Fonts::system(12, QFont::DemiBold), Palette::primary);
    heading->setText(QStringLiteral("Heading"));
    auto *disclosure = new MetricDisclosureStyle(heading, block(150));
    rows->addWidget(disclosure);
    // Fills the closed panel to exactly 300: padding of 40, closed section, spacing and this
    // block. Reading the section's height and the spacing from the widgets keeps the sum right
    // under another font or style.
    rows->addWidget(block(300 - 40 - disclosure->sizeHint().height() - rows->spacing()));
    MetricHelpPanel panel(false, content);
    settle(panel);
    EXPECT_EQ(panel.height(), 300);

    disclosure->header()->click();
    // The wait ends once the height is no longer 300, and the checks after it want the final
    // value, so the panel is expected to grow in one step. The section adds 150 of content and a
    // gap of 8, giving 458, below the limit of 700.
    ASSERT_TRUE(waitUntil([&] { return panel.height() != 300; }));
    EXPECT_EQ(panel.height(), panel.measuredHeight());
    EXPECT_EQ(panel.height(), 300 + 150 + 8);
    disclosure->header()->click();
    ASSERT_TRUE(waitUntil([&] { return panel.height() == 300; }));
}

TEST(HelpPanelLimit, ARenderedPanelHasNoScrollAreaAndFullHeight) {
    renderingApplication();
    ScreenHeight screen(600);
    // True selects the form without scrolling, which ignores the screen: 600 would limit it to
    // 520, yet it has the full 1160 + 40, even before it settles.
    MetricHelpPanel panel(true, block(1160));
    EXPECT_TRUE(panel.findChildren<QScrollArea *>().isEmpty());
    EXPECT_EQ(panel.scrollArea(), nullptr);
    EXPECT_EQ(panel.height(), 1200);
    EXPECT_EQ(panel.width(), 440);
    settle(panel);
    EXPECT_EQ(panel.height(), 1200);
}

// --- The level bar ------------------------------------------------------------------

// The bar drawn 200 wide on white, one pixel a point.
QImage drawnBar(double fraction) {
    MetricLevelBar bar(fraction, Palette::orange);
    Palette::setScheme(&bar, ColorScheme::light);
    bar.resize(200, MetricLevelBar::height);
    QImage image(bar.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    // DrawChildren alone leaves out the window background, which would cover the white that the
    // translucent track is blended with.
    bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

using artwork::distance;

// The track: the colour at 0.13 over white.
QColor trackColor(QColor color) {
    // 0.87 is the share of white left by an opacity of 0.13, so the two must change together. A
    // channel of 0 becomes 221.85, rounded to 222, and 255 stays 255.
    auto mix = [](int channel) { return int(std::lround(channel * MetricLevelBar::trackOpacity + 255 * 0.87)); };
    return QColor(mix(color.red()), mix(color.green()), mix(color.blue()));
}

// How far along the middle row the fill reaches: each pixel counts by how
// much of it is fill rather than track, so antialiased ends count in part.
double filledPixels(const QImage &image) {
    QColor fill = Palette::orange.resolve(ColorScheme::light);
    double track = trackColor(fill).greenF();
    double filled = 0;
    for (int x = 0; x < image.width(); ++x) {
        double green = image.pixelColor(x, image.height() / 2).greenF();
        // Places the pixel's green between track (0) and fill (1), so one halfway counts 0.5. The
        // track is the fill lightened with white, so its green is the higher and the divisor stays
        // above zero while the fill's green is below 255. The clamp stops pixels lighter than the
        // track from counting as negative.
        filled += std::clamp((track - green) / (track - fill.greenF()), 0.0, 1.0);
    }
    return filled;
}

TEST(MetricKit, TheLevelBarClampsItsFraction) {
    renderingApplication();
    struct Case {
        const char *name;
        double fraction;
        double filled; // share of the width
    };
    // Fractions outside 0 to 1 are held at the nearer end. Not-a-number compares false with
    // everything, so it needs its own case and counts as empty.
    const Case cases[] = {{"below zero", -0.2, 0},
                          {"not a number", std::numeric_limits<double>::quiet_NaN(), 0},
                          {"zero", 0, 0},
                          {"above one", 1.7, 1},
                          {"a fan at 2,456 of 6,000", 0.409, 0.409}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = drawnBar(c.fraction);
        EXPECT_EQ(image.height(), 6);
        EXPECT_NEAR(filledPixels(image), c.filled * 200, 1);
    }
    // Past the fill, the track.
    QImage image = drawnBar(0.409);
    EXPECT_LT(distance(image.pixelColor(150, 3), trackColor(Palette::orange.resolve(ColorScheme::light))), 3);
}

// --- Title and advice label ---------------------------------------------------------

TEST(MetricKit, TheSamplePillSitsAtTheTrailingEdge) {
    renderingApplication();
    MetricHelpTitle plain("CPU, made simple", false);
    plain.resize(400, plain.sizeHint().height());
    EXPECT_EQ(plain.pill(), nullptr);
    EXPECT_EQ(plain.titleRect().right(), 400) << "no room kept for a pill";

    MetricHelpTitle sample("CPU, made simple", true);
    sample.resize(400, sample.sizeHint().height());
    settle(sample);
    ASSERT_NE(sample.pill(), nullptr);
    // geometry() is a QRect, whose right() is left + width - 1, so 1 is added to get the edge.
    EXPECT_EQ(sample.pill()->geometry().right() + 1, 400);
    EXPECT_LT(sample.titleRect().right(), sample.pill()->geometry().left());
    EXPECT_GE(sample.height(), sample.pill()->height());

    sample.setSample(false);
    EXPECT_EQ(sample.pill(), nullptr);
}

TEST(MetricKit, ALongQuestionWrapsWhileTheAnswerStaysWhole) {
    renderingApplication();
    MetricAdviceLabel label("Do I need to do anything about this reading right now, or can I wait for it?",
                            "Usually, no", Palette::mint, "hand.thumbsup");
    label.resize(360, label.heightForWidth(360));
    MetricAdviceLabel::Parts parts = label.parts();
    EXPECT_EQ(parts.questionLines, 2);
    double answerWidth = QFontMetricsF(Fonts::system(10)).horizontalAdvance(QStringLiteral("Usually, no"));
    EXPECT_GE(parts.answer.width(), answerWidth);
    EXPECT_LE(parts.answer.right(), 360.5);
    EXPECT_GE(parts.answer.left(), parts.question.right() + 4);

    MetricAdviceLabel shortLabel("Do I need to do anything?", "Usually, no", Palette::mint, "hand.thumbsup");
    shortLabel.resize(400, shortLabel.heightForWidth(400));
    EXPECT_EQ(shortLabel.parts().questionLines, 1);
    // Both labels give the same answer, so equal widths show that the long question took no room
    // from it.
    EXPECT_NEAR(shortLabel.parts().answer.width(), parts.answer.width(), 1e-9);
}

// --- The disclosure header ----------------------------------------------------------

TEST(MetricKit, AClickAnywhereOnTheHeaderTogglesTheSection) {
    renderingApplication();
    auto *heading = new PaletteLabel(Fonts::system(12, QFont::DemiBold), Palette::primary);
    heading->setText(QStringLiteral("Why?"));
    MetricDisclosureStyle disclosure(heading, block(40));
    disclosure.header()->setAccessibleName(QStringLiteral("Why?"));
    disclosure.resize(400, disclosure.heightForWidth(400));
    settle(disclosure);
    EXPECT_TRUE(disclosure.content()->isHidden());
    EXPECT_EQ(disclosure.chevron(), "chevron.right");
    // Kept across the toggles and language changes below, so one interface object must report the
    // current state. Qt owns it, so it is not deleted here.
    QAccessibleInterface *header = QAccessible::queryAccessibleInterface(disclosure.header());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->text(QAccessible::Value), QStringLiteral("Collapsed"));
    EXPECT_EQ(header->text(QAccessible::Help), QStringLiteral("Show explanation"));
    EXPECT_EQ(header->text(QAccessible::Name), QStringLiteral("Why?"));

    // The empty middle of the row, far from the label and the chevron.
    QPoint middle(200, disclosure.header()->height() / 2);
    // With a wider heading the click at x 200 could land on the label and no longer prove that the
    // empty part reacts.
    ASSERT_LT(heading->sizeHint().width(), 100);
    clickAt(disclosure, middle);
    EXPECT_TRUE(disclosure.isExpanded());
    EXPECT_FALSE(disclosure.content()->isHidden());
    EXPECT_EQ(disclosure.chevron(), "chevron.down");
    EXPECT_EQ(header->text(QAccessible::Value), QStringLiteral("Expanded"));
    EXPECT_EQ(header->text(QAccessible::Help), QStringLiteral("Hide explanation"));

    // Only the language changes here, with the section still open, so value and help must follow
    // it without a toggle.
    AppLocalization::shared().setLanguage(AppLanguage::czech);
    EXPECT_EQ(header->text(QAccessible::Value), QString::fromUtf8("Rozbaleno"));
    EXPECT_EQ(header->text(QAccessible::Help), QString::fromUtf8("Skrýt vysvětlení"));
    clickAt(disclosure, middle);
    EXPECT_EQ(header->text(QAccessible::Value), QString::fromUtf8("Sbaleno"));
    EXPECT_EQ(header->text(QAccessible::Help), QString::fromUtf8("Zobrazit vysvětlení"));
    AppLocalization::shared().setLanguage(AppLanguage::english);
    EXPECT_TRUE(disclosure.content()->isHidden());
}

TEST(MetricKit, TheLevelBarIsHiddenFromAccessibilityTools) {
    renderingApplication();
    MetricLevelBar bar(0.5, Palette::mint);
    // Shown first, because a widget that is not visible reports the invisible state anyway and the
    // check below would prove nothing.
    bar.show();
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(&bar);
    ASSERT_NE(interface, nullptr);
    EXPECT_TRUE(interface->state().invisible);
    EXPECT_EQ(interface->role(), QAccessible::NoRole);
    EXPECT_TRUE(interface->text(QAccessible::Name).isEmpty());
}

} // namespace
} // namespace caldrix
