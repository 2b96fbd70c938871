/*
 * Checks the battery glyph from its pure functions up to the live widget, then the watcher that
 * tells whether a widget lies within a scroll viewport. The plain tests feed charges, states and
 * conditions to the glyph's functions and compare numbers. The live tests share a fixture that
 * replaces the clock and the source of window state, so a test moves time through hand.now and
 * window state through report(). A live test shows a glyph, reports a state, lets events run, and
 * then reads ticking(), motion() or frameAt(). Two of them compare pictures pixel by pixel, with a
 * small tolerance for rounding and edges.
 */
#include "app/battery/views/BatteryArtwork.h"

#include "../overview/ArtworkProbes.h"
#include "app/components/mascot/FlameVisibility.h"
#include "app/components/ViewportWatcher.h"
#include "BatteryFixtures.h"
#include "WidgetEvents.h"

#include <cmath>
#include <limits>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace caldrix {
namespace {

using batterytest::readingOf;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A charge that is missing or not finite gives 0, so plus infinity reads as empty and not as full.
// Finite charges are percentages divided by 100 and then held to the range: 58 gives 0.58, 150
// gives 1.
TEST(BatteryArtwork, FractionHoldsTheChargeToZeroToOne) {
    struct Case {
        const char *name;
        std::optional<double> charge;
        double fraction;
    };
    const Case cases[] = {
        {"absent", std::nullopt, 0}, {"not a number", nan, 0}, {"infinite", inf, 0}, {"minus infinity", -inf, 0},
        {"below empty", -5, 0},      {"over full", 150, 1},    {"58", 58, 0.58},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(batteryGlyph::fraction(c.charge), c.fraction);
    }
}

// An unknown charge wins over the state and shows the question mark, even while charging. Orange
// needs both a charge of at most 20 and the on-battery state: 20 is orange and 20.01 is not, and
// 15 while charging stays mint.
TEST(BatteryArtwork, SymbolAndColourFollowChargeAndState) {
    struct Case {
        const char *name;
        std::optional<double> charge;
        BatteryState state;
        std::optional<std::string> symbol;
        bool orange;
    };
    const Case cases[] = {
        {"no charge", std::nullopt, BatteryState::charging, "questionmark", false},
        {"no charge on battery", nan, BatteryState::onBattery, "questionmark", false},
        {"on battery", 58, BatteryState::onBattery, std::nullopt, false},
        {"charging", 58, BatteryState::charging, "bolt.fill", false},
        {"charged", 100, BatteryState::charged, "checkmark", false},
        {"plugged in", 80, BatteryState::pluggedIn, "pause.fill", false},
        {"low on battery at 20", 20, BatteryState::onBattery, std::nullopt, true},
        {"on battery at 20.01", 20.01, BatteryState::onBattery, std::nullopt, false},
        {"on battery at 21", 21, BatteryState::onBattery, std::nullopt, false},
        {"charging at 15", 15, BatteryState::charging, "bolt.fill", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(batteryGlyph::symbol(c.charge, c.state), c.symbol);
        EXPECT_EQ(batteryGlyph::color(c.charge, c.state), c.orange ? Palette::orange : Palette::mint);
    }
}

// Starts from inputs that do move and spoils one at a time, so each failure can be blamed on that
// single condition.
TEST(BatteryArtwork, AnySingleFailingConditionStopsMotion) {
    const batteryGlyph::MotionInputs moving{false, true, true, false, false, 0.58, BatteryState::charging};
    EXPECT_TRUE(batteryGlyph::motion(moving));
    struct Case {
        const char *name;
        // Lambdas without captures convert to this plain function pointer, so a spoiler can touch
        // only the inputs it is handed.
        void (*spoil)(batteryGlyph::MotionInputs &);
    };
    const Case cases[] = {
        {"rendering", [](batteryGlyph::MotionInputs &in) { in.rendering = true; }},
        {"not visible", [](batteryGlyph::MotionInputs &in) { in.visible = false; }},
        {"out of the viewport", [](batteryGlyph::MotionInputs &in) { in.inViewport = false; }},
        {"reduce motion", [](batteryGlyph::MotionInputs &in) { in.reduceMotion = true; }},
        {"Low Power Mode", [](batteryGlyph::MotionInputs &in) { in.lowPowerMode = true; }},
        {"empty", [](batteryGlyph::MotionInputs &in) { in.fraction = 0; }},
        {"plugged in", [](batteryGlyph::MotionInputs &in) { in.state = BatteryState::pluggedIn; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps one spoiled input from carrying over and hiding the
        // next.
        batteryGlyph::MotionInputs in = moving;
        c.spoil(in);
        EXPECT_FALSE(batteryGlyph::motion(in));
    }
    // Charging was covered by the base inputs, so with these two every state but plugged in is
    // shown to allow motion.
    for (BatteryState state : {BatteryState::onBattery, BatteryState::charged}) {
        batteryGlyph::MotionInputs in = moving;
        in.state = state;
        EXPECT_TRUE(batteryGlyph::motion(in)) << rawValue(state);
    }
}

// The second wave takes 1.35 times as long as the first in each state: 5.5 s gives 7.425 s, 2.8 s
// gives 3.78 s and 9 s gives 12.15 s. Direction -1 is leftward. Plugged in has no row because
// motion() refuses that state.
TEST(BatteryArtwork, MotionOfEachState) {
    struct Case {
        BatteryState state;
        int direction;
        double wave0;
        double wave1;
        double breathFrom;
        double breathSeconds;
    };
    const Case cases[] = {
        {BatteryState::onBattery, -1, 5.5, 7.425, 0.86, 1.7},
        {BatteryState::charging, 1, 2.8, 3.78, 0.86, 1.7},
        {BatteryState::charged, 1, 9, 12.15, 0.76, 2.8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(rawValue(c.state));
        batteryGlyph::Motion motion = batteryGlyph::motionOf(c.state);
        EXPECT_EQ(motion.direction, c.direction);
        EXPECT_NEAR(motion.waveSeconds[0], c.wave0, 1e-12);
        EXPECT_NEAR(motion.waveSeconds[1], c.wave1, 1e-12);
        EXPECT_DOUBLE_EQ(motion.breathFrom, c.breathFrom);
        EXPECT_DOUBLE_EQ(motion.breathSeconds, c.breathSeconds);
    }
}

// Samples run from one width left of the area to at most two widths plus 2, so a wave shifted by
// up to a width either way still covers the area. For width 64 that is -64 to 130, which is 194 /
// 2 + 1 = 98 samples.
TEST(BatteryArtwork, WavesSpanThreeWidthsInStepsOfTwo) {
    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        QPainterPath path = batteryGlyph::wave(index, 64, 35);
        // The start, the samples from -64 to 130, the bottom corner, the close.
        ASSERT_EQ(path.elementCount(), 1 + 98 + 1 + 1);
        // The path starts on the bottom edge and the first sample sits straight above or below it,
        // so elements 0 and 1 share their x.
        EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(-64, 35));
        EXPECT_DOUBLE_EQ(path.elementAt(1).x, -64);
        EXPECT_DOUBLE_EQ(path.elementAt(98).x, 130);
        for (int at = 1; at <= 98; ++at)
            ASSERT_DOUBLE_EQ(path.elementAt(at).x, -64 + 2.0 * (at - 1));
        EXPECT_EQ(QPointF(path.elementAt(99)), QPointF(130, 35));
        // Element 0 is the start corner, so the sample at x 0 is (0 + 64) / 2 = 32 steps after
        // element 1.
        double atZero = path.elementAt(1 + 32).y;
        EXPECT_NEAR(atZero, index == 0 ? 14.7 : 26.765, 1e-3) << "at x 0";
    }
    QPainterPath odd = batteryGlyph::wave(0, 65, 35);
    // The bottom corner and the close follow the last sample, hence 3 from the end. An odd width
    // starts at -65 and steps over odd numbers, so it reaches 131 and never lands on the limit 2 *
    // 65 + 2 = 132.
    EXPECT_DOUBLE_EQ(odd.elementAt(odd.elementCount() - 3).x, 131) << "the last sample short of 132";
    // With no width or no height there is nothing to fill, and the path has no elements at all.
    EXPECT_TRUE(batteryGlyph::wave(0, 0, 35).isEmpty());
    EXPECT_TRUE(batteryGlyph::wave(1, 64, 0).isEmpty());
}

class BatteryArtworkLive : public ::testing::Test {
protected:
    // Pins reduced motion off so the desktop's own setting cannot stop the glyph. The reader
    // captures the fixture and returns window as it stands at each call, which lets a test change
    // the answer later.
    void SetUp() override {
        Appearance::shared().overrideReduceMotion(false);
        FlameVisibility::setStateReader([this](const QWidget &) { return window; });
    }
    // Both overrides reach beyond this object, and the reader holds a pointer to it, so they must
    // be cleared before the fixture is destroyed or a later test would read a dead object.
    void TearDown() override {
        FlameVisibility::setStateReader({});
        Appearance::shared().overrideReduceMotion(std::nullopt);
    }
    // Sets what the window system says and lets the probe check.
    void report(BatteryArtwork &glyph, FlameVisibility::WindowState state) {
        // The state has to be stored before the recheck, because the recheck asks the reader for
        // it.
        window = state;
        // A glyph built as a render has no probe and returns null here, so report() is for live
        // glyphs only.
        glyph.visibility()->recheck();
        QCoreApplication::processEvents();
    }
    // A shown glyph on the hand clock.
    std::unique_ptr<BatteryArtwork> shownGlyph(std::optional<double> charge, BatteryState state) {
        // The third argument makes a render when true, the fourth is Low Power Mode; both are off,
        // so neither holds the glyph still.
        auto glyph = std::make_unique<BatteryArtwork>(charge, state, false, false, nullptr, hand.clock);
        glyph->resize(82, 45);
        glyph->show();
        report(*glyph, shown);
        return glyph;
    }

    // Declared first, so it is set up before the other members and outlives them.
    InterfaceDefaults interface;
    artwork::HandClock hand;
    // The second value marks a minimised window. The default equals shown, so a test that needs an
    // unseen start must set window before it builds its glyph.
    FlameVisibility::WindowState window{true, false, true};
    static constexpr FlameVisibility::WindowState shown{true, false, true};
};

TEST_F(BatteryArtworkLive, StartsStillAndMovesOnceTheWindowIsSeen) {
    // Set before the glyph exists, so that even its first look at the window finds it hidden.
    window = {false, false, false};
    BatteryArtwork glyph(58, BatteryState::charging, false, false, nullptr, hand.clock);
    glyph.resize(82, 45);
    glyph.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(glyph.motion());
    EXPECT_FALSE(glyph.ticking());

    struct Step {
        const char *name;
        FlameVisibility::WindowState state;
        bool moving;
    };
    // Alternates seen and unseen states, so every step flips the expected result and a missed
    // change cannot pass by luck.
    for (Step step :
         {Step{"shown", shown, true}, Step{"minimised", {true, true, true}, false}, Step{"shown again", shown, true},
          Step{"hidden", {false, false, false}, false}, Step{"back", shown, true}}) {
        SCOPED_TRACE(step.name);
        report(glyph, step.state);
        EXPECT_EQ(glyph.motion(), step.moving);
        EXPECT_EQ(glyph.ticking(), step.moving);
    }
    // The last report still says the window is shown, so what stops the glyph here is its own
    // hiding.
    glyph.hide();
    QCoreApplication::processEvents();
    EXPECT_FALSE(glyph.motion()) << "a hidden glyph";
    EXPECT_FALSE(glyph.ticking());
}

TEST_F(BatteryArtworkLive, WavesFlowAndTheFillBreathesFromTheStart) {
    auto glyph = shownGlyph(58, BatteryState::onBattery);
    ASSERT_TRUE(glyph->ticking());
    // Shifts are measured in widths of the energy area inside the glyph, not of the whole 82-wide
    // widget.
    double width = batteryGlyph::energyArea(QRectF(0, 0, 82, 45)).width();
    batteryGlyph::Frame start = glyph->frameAt(hand.now);
    EXPECT_EQ(start.shift, (std::array<double, 2>{0, 0}));
    EXPECT_DOUBLE_EQ(start.opacity, 0.86);
    // The shift is direction * width * elapsed / period: after 2.75 s the first wave has covered
    // 2.75 / 5.5 of a width and the second 2.75 / 7.425.
    batteryGlyph::Frame later = glyph->frameAt(hand.now + 2.75);
    EXPECT_NEAR(later.shift[0], -width / 2, 1e-9) << "leftward, half a width in half of 5.5 s";
    EXPECT_NEAR(later.shift[1], -width * 2.75 / 7.425, 1e-9);
    EXPECT_NEAR(glyph->frameAt(hand.now + 1.7).opacity, 1, 1e-9) << "full at the top of the breath";
    EXPECT_NEAR(glyph->frameAt(hand.now + 3.4).opacity, 0.86, 1e-9) << "and back";
    EXPECT_NEAR(glyph->frameAt(hand.now + 5.5).shift[0], 0, 1e-9) << "a whole width repeats";
}

TEST_F(BatteryArtworkLive, AChargeChangeGlidesButAStateChangeCutsTheGlide) {
    auto glyph = shownGlyph(40, BatteryState::charging);
    // One second takes the 2.8 s wave off its zero shift, so the check below can tell waves that
    // carried on from waves that restarted.
    hand.now += 1;
    glyph->set(60, BatteryState::charging, false);
    // The glide starts from the old fraction and lasts 0.6 s: 0.4 at once, 0.5 halfway, 0.6 at the
    // end.
    EXPECT_DOUBLE_EQ(glyph->frameAt(hand.now).fraction, 0.4);
    EXPECT_NEAR(glyph->frameAt(hand.now + 0.3).fraction, 0.5, 1e-9) << "halfway, eased";
    EXPECT_DOUBLE_EQ(glyph->frameAt(hand.now + 0.6).fraction, 0.6);
    EXPECT_NE(glyph->frameAt(hand.now).shift[0], 0) << "the waves did not restart";

    // The clock has not moved since the last set(), so the running glide is still at 0.4. Reading
    // 0.8 shows that it was dropped and not retargeted.
    glyph->set(80, BatteryState::onBattery, false);
    EXPECT_DOUBLE_EQ(glyph->frameAt(hand.now).fraction, 0.8) << "at once";
    EXPECT_EQ(glyph->frameAt(hand.now).shift[0], 0) << "the motions restart";
    EXPECT_LT(glyph->frameAt(hand.now + 1).shift[0], 0) << "now leftward";

    // A glyph at rest has nothing to drive a glide, so the new charge shows at once and the breath
    // stays at full opacity.
    glyph->set(70, BatteryState::onBattery, true); // Low Power Mode
    EXPECT_FALSE(glyph->ticking());
    EXPECT_DOUBLE_EQ(glyph->frameAt(hand.now).fraction, 0.7) << "still: no glide";
    EXPECT_DOUBLE_EQ(glyph->frameAt(hand.now + 1).opacity, 1);
}

TEST_F(BatteryArtworkLive, ReduceMotionStopsItAndAllowingItStartsAgain) {
    auto glyph = shownGlyph(58, BatteryState::charged);
    EXPECT_TRUE(glyph->ticking());
    // No events are processed between the override and the check, so the change has to take effect
    // immediately.
    Appearance::shared().overrideReduceMotion(true);
    EXPECT_FALSE(glyph->ticking());
    Appearance::shared().overrideReduceMotion(false);
    EXPECT_TRUE(glyph->ticking());
}

// The live glyph at rest draws what the render draws.
TEST_F(BatteryArtworkLive, AtRestItDrawsTheStaticPicture) {
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        for (BatteryState state : {BatteryState::onBattery, BatteryState::charging, BatteryState::pluggedIn}) {
            SCOPED_TRACE(std::string(rawValue(state)) + " " + artwork::schemeName(scheme));
            // A charge of 18 on battery falls under the low limit of 20, which brings the orange
            // fill into the comparison; the other states use the ordinary colour.
            auto live = shownGlyph(state == BatteryState::onBattery ? 18 : 64, state);
            BatteryArtwork rendered(live->charge(), state, true, false);
            rendered.resize(82, 45);
            auto picture = [scheme](BatteryArtwork &glyph) {
                Palette::setScheme(&glyph, scheme);
                // 164 by 90 pixels at a ratio of 2 is the glyph's 82 by 45.
                QImage image(164, 90, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(2);
                image.fill(Qt::white);
                glyph.render(&image);
                return image;
            };
            report(*live, {true, true, true}); // minimised: at rest
            // If it still ticked, the picture would catch some moment of the waves and the
            // comparison would mean nothing.
            ASSERT_FALSE(live->ticking());
            QImage still = picture(*live);
            QImage expected = picture(rendered);
            int worst = 0;
            for (int y = 0; y < still.height(); ++y)
                for (int x = 0; x < still.width(); ++x)
                    worst = std::max(worst, artwork::distance(still.pixelColor(x, y), expected.pixelColor(x, y)));
            // The worst single pixel decides, so one wrong spot cannot be averaged away.
            EXPECT_LE(worst, 1);
        }
    }
}

// A moving frame blits its fill from bitmaps: it looks as the paths would.
TEST_F(BatteryArtworkLive, AMovingFrameLooksAsItsPathsWould) {
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(artwork::schemeName(scheme));
        auto glyph = shownGlyph(64, BatteryState::charging);
        Palette::setScheme(glyph.get(), scheme);
        ASSERT_TRUE(glyph->ticking());
        // Moves waves and breath off their starting values, 1.3 / 2.8 of a width for the first
        // wave, so a frame that ignored the time would show.
        hand.now += 1.3;
        QImage moving(164, 90, QImage::Format_ARGB32_Premultiplied);
        moving.setDevicePixelRatio(2);
        moving.fill(Qt::white);
        {
            // The inner block ends this painter before the image is read.
            QPainter painter(&moving);
            // Leaves out the window background flag, since the expected picture is drawn on plain
            // white.
            glyph->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        QImage expected = artwork::drawn(QSizeF(82, 45), 2, Qt::white, [&](QPainter &painter) {
            // The same clock reading gives both pictures the same shift, opacity and fraction.
            batteryGlyph::paint(painter, QRectF(0, 0, 82, 45), 64, BatteryState::charging, glyph->frameAt(hand.now),
                                scheme);
        });
        int differing = 0;
        for (int y = 0; y < moving.height(); ++y)
            for (int x = 0; x < moving.width(); ++x)
                differing += artwork::distance(moving.pixelColor(x, y), expected.pixelColor(x, y)) > 6;
        // The limit is 164 * 90 / 100 = 147 pixels that differ by more than 6.
        EXPECT_LT(differing, moving.width() * moving.height() / 100) << "only edge pixels differ";
    }
}

TEST_F(BatteryArtworkLive, ARenderHasNoProbeAndNeverMoves) {
    // The fixture's window state is shown and the charge and state would allow motion, so being a
    // render is the one thing that keeps it still.
    BatteryArtwork rendered(58, BatteryState::charging, true, false, nullptr, hand.clock);
    rendered.resize(82, 45);
    rendered.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(rendered.visibility(), nullptr);
    EXPECT_FALSE(rendered.motion());
    EXPECT_FALSE(rendered.ticking());
}

// The share of a 100-high widget in a scroll viewport, a row at a time.
TEST(ViewportWatcher, FivePercentInTheViewportCountsAsSeen) {
    InterfaceDefaults interface;
    QScrollArea area;
    area.resize(300, 200);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *watched = new QWidget;
    watched->setFixedHeight(100);
    column->addWidget(watched);
    auto *after = new QWidget;
    // Gives the page far more height than the 200-high area, so the scroll bar can reach the
    // values below.
    after->setFixedHeight(2000);
    column->addWidget(after);
    area.setWidget(page);
    area.setWidgetResizable(true);
    std::vector<bool> reported;
    // The callback writes to reported, which is declared earlier and so outlives the watcher; the
    // watcher in turn goes before the area that holds its widget.
    ViewportWatcher watcher(*watched, 0.05, [&](bool inside) { reported.push_back(inside); });
    settle(area);
    struct Case {
        int scrolled;
        bool inside;
    };
    // Scrolling by 95 leaves 5 of 100 rows, exactly the 0.05 limit, which counts as inside. At 96
    // the share is 0.04 and it is outside.
    for (Case c : {Case{95, true}, Case{96, false}, Case{40, true}}) {
        SCOPED_TRACE(c.scrolled);
        area.verticalScrollBar()->setValue(c.scrolled);
        QCoreApplication::processEvents();
        EXPECT_EQ(watcher.inside(), c.inside) << watcher.share();
    }
    // The widget starts inside and that is not reported, nor is the move to 95, so the list holds
    // just the exit at 96 and the return at 40.
    EXPECT_EQ(reported, (std::vector<bool>{false, true})) << "only changes are reported";
}

} // namespace
} // namespace caldrix
