/*
 * Drives a flame mascot through hand-moved time and checks its face, pose, blinks, pokes and
 * repaints, without waiting on a real clock. The rig stands in for the boot clock, the step
 * scheduler and the idle-gap source, and the fixture stands in for the window system's answers, so
 * a test shows a mascot, moves the rig to an exact instant and reads back its state. Scheduled
 * steps run first and the motion clock ticks after them, so time has to move through the rig for
 * anything to happen. Later tests draw a sheet of poses and count pixels to see what shut eyes
 * look like.
 */
#include "app/components/mascot/FlameMascot.h"

#include "app/components/mascot/FlameArtwork.h"
#include "app/components/mascot/FlameShapes.h"
#include "app/components/mascot/FlameVisibility.h"
#include "MascotEvents.h"
#include "Pictures.h"
#include "platform/Appearance.h"
#include "RenderingApplication.h"
#include "WidgetEvents.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <QGridLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QTransform>
#include <QVBoxLayout>
#include <string>
#include <vector>

namespace caldrix {
namespace {

using mascottests::turn;

// One mascot's time: a manual boot clock, the motion clock over it, and the
// single-shot steps it schedules, run in order as the test moves the clock.
class Rig {
public:
    // The callbacks and the clock pointer all refer to this rig, so it has to stay at one address
    // and outlive the mascots given its environment.
    FlameMascot::Environment environment() {
        return {[this] { return now; },
                [this](double seconds, std::function<void()> step) {
                    // The delay is turned into an absolute instant at once. The running number
                    // keeps steps due at the same instant in the order they were scheduled.
                    steps.push_back({now + seconds, order++, std::move(step)});
                },
                [this] {
                    // Each request is recorded, so a test can tell whether idle blinks are still
                    // being planned even when none is showing.
                    gaps.push_back(gap);
                    return gap;
                },
                &clock};
    }

    // Runs every step due by then, each at its own instant, then ticks the
    // motion clock at then.
    void advanceTo(double then) {
        // The search starts afresh after each step, because a step may schedule another that is
        // also due by then.
        for (;;) {
            auto due = std::min_element(steps.begin(), steps.end(), [](const Step &a, const Step &b) {
                return a.due != b.due ? a.due < b.due : a.order < b.order;
            });
            // The small tolerance absorbs rounding: a step reached by adding 0.1 and then several
            // times 0.115 may land a hair beyond the same sum worked out in the test, and still
            // counts as due.
            if (due == steps.end() || due->due > then + 1e-9)
                break;
            // Taken out of the list before it runs: the step may schedule another, and growing the
            // vector would invalidate the iterator and the stored function in mid-call.
            Step step = std::move(*due);
            steps.erase(due);
            // Time stands at the step's own instant while it runs, so follow-up steps count from
            // there. A step due at 100.1 that asks for 0.9 s more lands at 101.0, even if the test
            // jumps straight to 105.
            now = std::max(now, step.due);
            step.run();
        }
        now = then;
        // One tick for the whole advance, however long: the animation sees the end instant and
        // none of those passed on the way.
        clock.tick();
    }
    void advance(double seconds) { advanceTo(now + seconds); }
    // Forgets what an earlier mascot left scheduled.
    void clear() {
        // Needed when one test shows several mascots on the same rig; the old one's steps would
        // otherwise run during the new one's time.
        steps.clear();
        gaps.clear();
    }

    double now = 100;
    // The idle gap handed out at each request, in seconds. Tests set it before the mascot asks, as
    // a later change doesn't move a blink already scheduled.
    double gap = 9.5;
    std::vector<double> gaps;
    MotionClock clock{[this] { return now; }};

private:
    struct Step {
        double due;
        int order;
        std::function<void()> run;
    };
    std::vector<Step> steps;
    int order = 0;
};

// The members are public because the idle-blink test reaches window and windowSays through a plain
// FlameMascotTest reference, which protected access would refuse from a derived test.
class FlameMascotTest : public ::testing::Test {
public:
    void SetUp() override {
        renderingApplication();
        Appearance::shared().overrideReduceMotion(false);
        // The reader looks at windowState on every call, so a test can change the answer later. It
        // captures the fixture, which is why TearDown takes it out again.
        FlameVisibility::setStateReader([this](const QWidget &) { return windowState; });
    }
    void TearDown() override {
        // Both overrides are shared by the whole process and would leak into the next test if left
        // in place.
        FlameVisibility::setStateReader({});
        Appearance::shared().overrideReduceMotion(std::nullopt);
    }

    // A mascot in a window of its own, shown and seen.
    FlameMascot &shown(MascotMood mood = MascotMood::calm, std::string topic = {}, bool animated = true) {
        window = std::make_unique<QWidget>();
        window->resize(300, 300);
        mascot = new FlameMascot(mood, std::move(topic), animated, QSize(108, 114), window.get(), rig.environment());
        mascot->move(40, 40);
        window->show();
        turn();
        start = rig.now;
        return *mascot;
    }

    // Tells the probe what the window system now says.
    void windowSays(FlameVisibility::WindowState state) {
        // The state is set before the recheck, which reads it through the installed reader. A
        // still mascot has no visibility probe, so this is for animated ones.
        windowState = state;
        mascot->visibility()->recheck();
        turn();
    }

    // The second flag says minimised and the third exposed; the first test clears the third to
    // hold a window back.
    static constexpr FlameVisibility::WindowState seen{true, false, true};
    static constexpr FlameVisibility::WindowState minimised{true, true, true};

    FlameVisibility::WindowState windowState = seen;
    // Declared before the window, so it is destroyed after it: the mascot can still reach its
    // clock while it goes.
    Rig rig;
    std::unique_ptr<QWidget> window;
    FlameMascot *mascot = nullptr;
    double start = 0;
};

using Look = FlameMascot::Look;

TEST_F(FlameMascotTest, StillUntilTheProbeReportsThenBlinksPosesAndRests) {
    windowState = {true, false, false}; // not yet exposed
    FlameMascot &flame = shown();
    EXPECT_EQ(flame.look(), Look{});
    EXPECT_FALSE(flame.ticking());
    // Five seconds would cover the whole reaction, so an unchanged look shows that it hasn't
    // started rather than that it is slow.
    rig.advance(5);
    EXPECT_EQ(flame.look(), Look{});

    windowSays(seen);
    // The reaction counts from the moment the window is seen, not from when it was shown, so start
    // is taken again.
    start = rig.now;
    // Look's values are reacting, blinking, surprise and jitter, in that order. The eyes shut at 0
    // s, the pose begins at 0.1 s and the look is back to its default at 1.0 s.
    EXPECT_EQ(flame.look(), (Look{false, true, std::nullopt, 0}));
    EXPECT_TRUE(flame.ticking());
    rig.advanceTo(start + 0.1);
    EXPECT_EQ(flame.look(), (Look{true, false, std::nullopt, 0})) << "no poke: no surprise face";
    rig.advanceTo(start + 0.99);
    EXPECT_TRUE(flame.look().reacting);
    rig.advanceTo(start + 1.0);
    EXPECT_EQ(flame.look(), Look{});
    // The look returns at 1.0 s but the body springs back after it; 0.6 s later it is near enough
    // to rest for ticking to have stopped.
    rig.advanceTo(start + 1.6);
    FlameMascot::Pose rest = flame.pose(rig.now);
    EXPECT_NEAR(rest.rotation, 0, 0.01);
    EXPECT_NEAR(rest.scaleX, 1, 0.001);
    EXPECT_FALSE(flame.ticking()) << "nothing moves at rest";
}

TEST_F(FlameMascotTest, PokesNeedMoreThanOnePointSixSecondsAndCycleTheirFaces) {
    FlameMascot &flame = shown();
    // Lets the opening reaction finish, so that what follows comes from the pokes alone.
    rig.advance(2);
    // Four faces and the first again: the fifth poke shows that the cycle wraps round to wink.
    const std::vector<FlameExpression> faces = {FlameExpression::wink, FlameExpression::love,
                                                FlameExpression::delighted, FlameExpression::suspicious,
                                                FlameExpression::wink};
    for (std::size_t poke = 0; poke < faces.size(); ++poke) {
        double at = rig.now;
        if (poke == 0)
            clickAt(*window, flame.geometry().center()); // the whole frame takes the click
        else
            flame.greet();
        ASSERT_EQ(flame.greeting(), static_cast<int>(poke + 1));
        std::string face(faces[poke].rawValue());
        if (poke == 0) {
            // Too soon: 1.0 s and exactly 1.6 s after the accepted one.
            for (double later : {1.0, 1.6}) {
                // Refused pokes don't restart the wait: one is turned away at 1.6 s, yet the next
                // at 1.7 s is accepted, so the gap counts from the last accepted poke.
                rig.advanceTo(at + later);
                flame.greet();
                EXPECT_EQ(flame.greeting(), 1) << later;
            }
            // The refused tries have already moved time past the first poke's face, so its checks
            // are skipped; wink is checked at the fifth poke instead.
            rig.advanceTo(at + 1.7); // the next one is accepted
            continue;
        }
        EXPECT_FALSE(flame.look().surprise.has_value()) << face << ": closed eyes first";
        rig.advanceTo(at + 0.1);
        EXPECT_EQ(flame.look().surprise, std::optional<FlameExpression>(faces[poke])) << face;
        EXPECT_EQ(flame.shown(), faces[poke]) << face;
        rig.advanceTo(at + 0.99);
        EXPECT_EQ(flame.look().surprise, std::optional<FlameExpression>(faces[poke])) << face;
        rig.advanceTo(at + 1.0);
        EXPECT_FALSE(flame.look().surprise.has_value()) << face << ": back to the mood's face";
        rig.advanceTo(at + 1.7);
    }
}

TEST_F(FlameMascotTest, UnderReduceMotionPokesOnlyChangeTheFace) {
    FlameMascot &flame = shown();
    Appearance::shared().overrideReduceMotion(true);
    // The ID joins the mood's face, whether motion is on, and the number of accepted pokes.
    EXPECT_EQ(flame.reactionID(), "smug-false-0");
    EXPECT_EQ(flame.look(), Look{});
    const std::vector<FlameExpression> faces = {FlameExpression::wink, FlameExpression::love,
                                                FlameExpression::delighted, FlameExpression::suspicious,
                                                FlameExpression::wink};
    // Each poke swaps the face at once, with no closed eyes before it, and the face holds until
    // the next poke. The 30 s wait also clears the poke gap.
    for (FlameExpression face : faces) {
        flame.greet();
        EXPECT_EQ(flame.look(), (Look{false, false, face, 0})) << face.rawValue();
        EXPECT_FALSE(flame.ticking());
        rig.advance(30); // it stays: no blink, no spring back
        EXPECT_EQ(flame.look(), (Look{false, false, face, 0})) << face.rawValue();
    }
    // Motion was turned off before any rig time passed, so the reaction begun by showing the
    // mascot never got as far as asking for an idle gap.
    EXPECT_TRUE(rig.gaps.empty()) << "no idle blinks";
}

// The reaction's pose of each base face, at instants after the poke's start.
struct PoseCase {
    const char *name;
    MascotMood mood;
    const char *topic;
    // Counted from the moment the mascot is shown; no poke is made in these cases.
    double at; // seconds after the reaction started
    double rotation;
    double scaleX;
    double scaleY;
    // Positive is up, while the pose's offsetY grows downward: a hop of 0.07 on a side of 108
    // gives an offsetY of -7.56.
    double hop;                 // share of the side, upward
    bool stretchSettled = true; // the pose's spring has come to rest: stretch and hop are exact
};

class FlameMascotPose : public FlameMascotTest, public ::testing::WithParamInterface<PoseCase> {};

TEST_P(FlameMascotPose, TakesItsPose) {
    const PoseCase &tested = GetParam();
    FlameMascot &flame = shown(tested.mood, tested.topic);
    rig.advanceTo(start + tested.at);
    FlameMascot::Pose drawn = flame.pose(rig.now);
    // The shorter edge of the 108 by 114 mascot, which scales the hop.
    double side = 108;
    EXPECT_NEAR(drawn.rotation, tested.rotation, 0.02);
    // The target is checked exactly in every case, even while the drawn pose is still on its way
    // to it. The drawn stretch and hop are compared, with a tolerance, once their spring has
    // settled.
    FlameMascot::Pose aim = flame.targetPose();
    EXPECT_DOUBLE_EQ(aim.scaleX, tested.scaleX);
    EXPECT_DOUBLE_EQ(aim.scaleY, tested.scaleY);
    EXPECT_DOUBLE_EQ(aim.offsetY, -tested.hop * side);
    if (!tested.stretchSettled)
        return;
    EXPECT_NEAR(drawn.scaleX, tested.scaleX, 0.002);
    EXPECT_NEAR(drawn.scaleY, tested.scaleY, 0.002);
    EXPECT_NEAR(drawn.offsetY, -tested.hop * side, 0.1);
}

// Panic shakes: each step of 0.115 s eases in 0.1 s; the hop and the stretch
// hold from the pose (0.1 s) on.
INSTANTIATE_TEST_SUITE_P(
    Faces, FlameMascotPose,
    ::testing::Values(PoseCase{"smug", MascotMood::calm, "", 0.7, -6, 1.045, 1.065, 0},
                      PoseCase{"melting", MascotMood::calm, "thermal", 0.7, -6, 1.12, 0.89, 0},
                      PoseCase{"confused", MascotMood::unknown, "", 0.7, 10, 1.045, 1.065, 0},
                      PoseCase{"panicFirst", MascotMood::takeoff, "", 0.1 + 0.115 + 0.1, -8, 1.045, 1.065, 0.07, false},
                      PoseCase{"panicSecond", MascotMood::takeoff, "", 0.1 + 0.23 + 0.1, 8, 1.045, 1.065, 0.07, false},
                      PoseCase{"panicThird", MascotMood::takeoff, "", 0.1 + 0.345 + 0.1, -8, 1.045, 1.065, 0.07, false},
                      PoseCase{"panicFourth", MascotMood::takeoff, "", 0.1 + 0.46 + 0.1, 8, 1.045, 1.065, 0.07},
                      PoseCase{"panicLast", MascotMood::takeoff, "", 0.1 + 0.575 - 0.001, 8, 1.045, 1.065, 0.07},
                      PoseCase{"frazzled", MascotMood::calm, "vacuum", 0.6, -6, 1.045, 1.065, 0},
                      PoseCase{"frazzledBack", MascotMood::calm, "vacuum", 0.675 + 0.6, 0, 1, 1, 0},
                      PoseCase{"sleepyRests", MascotMood::calm, "forgotten", 2.0, -5, 1, 1, 0},
                      PoseCase{"panicRests", MascotMood::takeoff, "", 2.0, 0, 1, 1, 0}),
    [](const ::testing::TestParamInfo<PoseCase> &info) { return std::string(info.param.name); });

TEST_F(FlameMascotTest, PanicShakesThroughItsStepsAndFrazzledOnlyTilts) {
    FlameMascot &flame = shown(MascotMood::takeoff);
    std::vector<double> jitters;
    // The steps fall at 0.215, 0.33, 0.445, 0.56 and 0.675 s. Four of them swing the tilt from
    // side to side; the fifth ends the reaction, which is why reacting may be false there.
    for (int step = 1; step <= 5; ++step) {
        rig.advanceTo(start + 0.1 + 0.115 * step);
        jitters.push_back(flame.look().jitter);
        EXPECT_TRUE(flame.look().reacting || step == 5);
    }
    EXPECT_EQ(jitters, (std::vector<double>{-1, 1, -1, 1, 0}));
    EXPECT_FALSE(flame.look().reacting) << "back at 0.675 s";
    EXPECT_EQ(flame.targetPose().rotation, 0);
}

TEST_F(FlameMascotTest, ReactionIDFollowsMotionAndPokesWhileMinimisedAreIgnored) {
    FlameMascot &flame = shown();
    EXPECT_EQ(flame.reactionID(), "smug-true-0");
    windowSays(minimised);
    EXPECT_EQ(flame.reactionID(), "smug-false-0");
    flame.greet();
    // Longer than the poke gap, so the second poke is refused for being minimised and not for
    // coming too soon.
    rig.advance(2);
    flame.greet();
    EXPECT_EQ(flame.greeting(), 0);
    windowSays(seen);
    // Accepted at the very instant of the last ignored poke: ignored pokes neither count nor start
    // the gap.
    flame.greet();
    EXPECT_EQ(flame.reactionID(), "smug-true-1");
    // Hiding turns motion off in the ID but keeps the poke count.
    window->hide();
    EXPECT_EQ(flame.reactionID(), "smug-false-1");
}

TEST_F(FlameMascotTest, IdleBlinksComeEveryGapAndStopWhenHiddenOrMinimised) {
    struct Case {
        const char *name;
        std::function<void(FlameMascotTest &)> leave;
    };
    const std::vector<Case> cases = {
        {"hidden", [](FlameMascotTest &test) { test.window->hide(); }},
        {"minimised", [](FlameMascotTest &test) { test.windowSays(minimised); }},
    };
    for (const Case &tested : cases) {
        rig.clear();
        windowState = seen;
        rig.gap = 8.25;
        FlameMascot &flame = shown();
        // The first gap starts when the opening reaction ends, so the first blink is due at 1.0 +
        // 8.25 = 9.25 s.
        rig.advanceTo(start + 1.0);
        for (int blink = 0; blink < 2; ++blink) {
            // Later gaps count from the end of the previous blink, 0.12 s after its start, so the
            // second blink is due at 9.37 + 8.25 = 17.62 s.
            double gapStart = rig.now;
            rig.advanceTo(gapStart + 8.25 - 0.01);
            EXPECT_FALSE(flame.look().blinking) << tested.name;
            rig.advanceTo(gapStart + 8.25);
            EXPECT_TRUE(flame.look().blinking) << tested.name;
            EXPECT_FALSE(flame.ticking()) << "a blink is drawn once, not animated";
            rig.advanceTo(gapStart + 8.25 + 0.12);
            EXPECT_FALSE(flame.look().blinking) << tested.name;
        }
        std::size_t drawn = rig.gaps.size();
        tested.leave(*this);
        // Room for about seven more blinks at this gap, had they gone on.
        rig.advance(60);
        EXPECT_FALSE(flame.look().blinking) << tested.name;
        EXPECT_EQ(rig.gaps.size(), drawn) << tested.name << ": no further gaps";
    }
}

TEST_F(FlameMascotTest, TheDefaultIdleGapLiesWithinEightToTwelveSeconds) {
    FlameMascot still(MascotMood::calm, {}, false, QSize(50, 60));
    double lowest = 100, highest = 0;
    for (int draw = 0; draw < 2000; ++draw) {
        double gap = FlameMascot::randomIdleGap();
        lowest = std::min(lowest, gap);
        highest = std::max(highest, gap);
    }
    EXPECT_GE(lowest, 8.0);
    EXPECT_LE(highest, 12.0);
    // Beyond staying within the bounds, the draws have to reach close to both ends. If spread
    // evenly over 4 s, about one in twenty would fall in each 0.2 s end band, some 100 of the
    // 2000.
    EXPECT_LT(lowest, 8.2);
    EXPECT_GT(highest, 11.8);
}

TEST_F(FlameMascotTest, HidingResetsTheLookAndLeavesTheClock) {
    FlameMascot &flame = shown(MascotMood::takeoff);
    // Accepted though the opening reaction has just begun: the wait is between pokes, not after a
    // reaction.
    flame.greet();
    rig.advanceTo(start + 0.3);
    ASSERT_TRUE(flame.look().reacting);
    ASSERT_TRUE(flame.ticking());
    window->hide();
    EXPECT_EQ(flame.look(), Look{});
    EXPECT_FALSE(flame.ticking());
    // The mascot must unsubscribe as it hides, or the motion clock would keep serving something
    // nobody sees.
    EXPECT_EQ(rig.clock.subscribers(), 0u);
    EXPECT_EQ(flame.greeting(), 1) << "pokes stay counted";
}

// Records where its window is repainted.
class RecordingWindow : public QWidget {
public:
    std::vector<QRect> painted;

protected:
    void paintEvent(QPaintEvent *event) override { painted.push_back(event->rect()); }
};

TEST_F(FlameMascotTest, ATickRepaintsOnlyTheMascotsRectangle) {
    auto recording = std::make_unique<RecordingWindow>();
    // Kept as its own type, since the fixture holds the window as a plain QWidget.
    RecordingWindow *canvas = recording.get();
    window = std::move(recording);
    window->resize(300, 300);
    mascot = new FlameMascot(MascotMood::calm, {}, true, QSize(108, 114), window.get(), rig.environment());
    mascot->move(40, 40);
    window->show();
    turn();
    start = rig.now;
    ASSERT_TRUE(mascot->ticking());
    // Drops the full paint from showing the window, which would fail the containment check below.
    canvas->painted.clear();
    rig.advanceTo(start + 0.05);
    turn();
    // Without this, a tick that repainted nothing would pass the loop below. The rectangles and
    // the mascot's geometry are both in the window's coordinates.
    ASSERT_FALSE(canvas->painted.empty());
    for (const QRect &rect : canvas->painted)
        EXPECT_TRUE(mascot->geometry().contains(rect)) << rect.x() << "," << rect.y() << " " << rect.width();
}

TEST_F(FlameMascotTest, AStillMascotIsDeafAndSaysItsFace) {
    FlameMascot &flame = shown(MascotMood::calm, {}, false);
    EXPECT_EQ(flame.visibility(), nullptr);
    EXPECT_TRUE(flame.toolTip().isEmpty());
    EXPECT_EQ(flame.accessibleName(), "Flame: Suspiciously calm");
    EXPECT_TRUE(flame.testAttribute(Qt::WA_TransparentForMouseEvents));
    // Called directly, as a click would pass through the mascot to whatever lies beneath.
    flame.greet();
    rig.advance(5);
    EXPECT_EQ(flame.greeting(), 0);
    EXPECT_EQ(flame.look(), Look{});
    EXPECT_FALSE(flame.ticking());

    // Replaces the window, so flame must not be used from here on.
    FlameMascot &moving = shown(MascotMood::calm);
    EXPECT_EQ(moving.accessibleName(), "Flame: Suspiciously calm. Poke for a reaction");
    EXPECT_EQ(moving.toolTip(), "Poke the flame. It has opinions.");
}

TEST_F(FlameMascotTest, ANewMoodRestartsTheReactionWithItsFace) {
    FlameMascot &flame = shown();
    // Past the end of the opening reaction, so the blink below can come from the new mood alone.
    rig.advance(3);
    flame.setMood(MascotMood::warm, {});
    EXPECT_EQ(flame.reactionID(), "sweating-true-0");
    EXPECT_TRUE(flame.look().blinking);
    // The second change arrives while the eyes are still shut from the first, and the face follows
    // at once. The topic picks the face here: calm alone gives smug.
    flame.setMood(MascotMood::calm, "duplicate");
    EXPECT_EQ(flame.shown(), FlameExpression::suspicious);
}

// Pictures ---------------------------------------------------------------------------

// A labelled cell with a mascot on a rig of its own, driven to its moment.
struct Cell {
    std::string caption;
    MascotMood mood;
    std::string topic;
    bool animated = true;
    // Left empty for a cell that is pictured just as it first appears.
    std::function<void(Rig &, FlameMascot &)> drive = {};
};

TEST_F(FlameMascotTest, PosesPicture) {
    // These helpers return a drive to be run later, once the sheet is on screen. posed(0.7) stops
    // within the pose, while posed(3) is past the reaction and well before the first idle blink,
    // due about 10.5 s with the rig's default gap.
    auto posed = [](double at) { return [at](Rig &rig, FlameMascot &) { rig.advance(at); }; };
    // The last poke's face in its pose.
    auto poked = [](int pokes) {
        // Pokes come 1.7 s apart to be accepted, and the last is caught 0.6 s in, while its face
        // shows. poked(3) stops at 2 + 1.7 + 1.7 + 0.6 = 6.0 s, on the third face of the cycle,
        // delighted.
        return [pokes](Rig &rig, FlameMascot &flame) {
            rig.advance(2);
            for (int poke = 0; poke < pokes; ++poke) {
                if (poke > 0)
                    rig.advance(1.7);
                flame.greet();
            }
            rig.advance(0.6);
        };
    };
    std::vector<Cell> cells;
    const std::vector<std::pair<MascotMood, std::string>> bases = {
        {MascotMood::calm, ""},          {MascotMood::busy, ""},    {MascotMood::calm, "forgotten"},
        {MascotMood::calm, "duplicate"}, {MascotMood::warm, ""},    {MascotMood::calm, "thermal"},
        {MascotMood::calm, "vacuum"},    {MascotMood::takeoff, ""}, {MascotMood::unknown, ""},
        {MascotMood::relieved, ""},
    };
    for (const auto &[mood, topic] : bases) {
        std::string name(
            FlameExpression::state(mood, topic.empty() ? std::nullopt : std::optional<std::string_view>(topic))
                .rawValue());
        cells.push_back({name, mood, topic, true, posed(3)});
    }
    cells.push_back({"poked: wink", MascotMood::calm, "", true, poked(1)});
    cells.push_back({"poked: love", MascotMood::calm, "", true, poked(2)});
    cells.push_back({"smug pose", MascotMood::calm, "", true, posed(0.7)});
    cells.push_back({"melting pose", MascotMood::calm, "thermal", true, posed(0.7)});
    cells.push_back({"confused pose", MascotMood::unknown, "", true, posed(0.7)});
    // The extra 0.1 s lets a shake ease in before it is pictured, so step 1 is caught at 0.315 s.
    // Step 5 has none, to catch the instant of 0.675 s when the shaking ends.
    for (int step = 1; step <= 5; ++step)
        cells.push_back({"panic " + std::to_string(step), MascotMood::takeoff, "", true,
                         posed(0.1 + 0.115 * step + (step == 5 ? 0 : 0.1))});
    cells.push_back({"sleepy", MascotMood::calm, "forgotten", true, posed(3)});
    cells.push_back({"poked: delighted", MascotMood::calm, "", true, poked(3)});
    cells.push_back({"blink", MascotMood::calm, "", true, posed(0.06)});
    cells.push_back({"still", MascotMood::calm, "", false});

    // The clocks outlive the sheet, whose mascots read them as they hide.
    std::vector<std::unique_ptr<Rig>> rigs;
    QWidget sheet;
    auto *grid = new QGridLayout(&sheet);
    grid->setContentsMargins(12, 12, 12, 12);
    std::vector<FlameMascot *> mascots;
    for (std::size_t at = 0; at < cells.size(); ++at) {
        // Held by pointer because the environment captures the rig's address, which a growing
        // vector of plain rigs would change.
        rigs.push_back(std::make_unique<Rig>());
        auto *cell = new QWidget;
        auto *column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        auto *flame = new FlameMascot(cells[at].mood, cells[at].topic, cells[at].animated, QSize(80, 90), cell,
                                      rigs.back()->environment());
        column->addWidget(flame, 0, Qt::AlignHCenter);
        auto *caption = new QLabel(QString::fromStdString(cells[at].caption));
        caption->setAlignment(Qt::AlignHCenter);
        column->addWidget(caption);
        // Eight cells to a row: cell 9 goes to row 1, column 1. The grid hands each cell to the
        // sheet, which then owns the mascots too.
        grid->addWidget(cell, static_cast<int>(at / 8), static_cast<int>(at % 8));
        mascots.push_back(flame);
    }
    sheet.show();
    turn();
    // Driven after the sheet is shown, since the reactions begin when the mascots are seen. Each
    // cell has its own time, so the pictures can stop at different instants.
    for (std::size_t at = 0; at < cells.size(); ++at)
        if (cells[at].drive)
            cells[at].drive(*rigs[at], *mascots[at]);
    artwork::writePictures(sheet, "poses", "mascot");
}

} // namespace
} // namespace caldrix

namespace caldrix {
namespace {

// Closed eyes are two lines and nothing else of the eyes: no eye white and
// no pupil shows through the face, in the reaction's blink and the idle one.
class BlinkIsALine : public FlameMascotTest {
protected:
    // What the eyes show, read from the pixels inside the boxes where open
    // eyes of any face draw (grid units), outside the closed lines' band.
    struct Eyes {
        int cream = 0;   // eye-white pixels
        int ink = 0;     // pupil, lid or heart pixels
        int lineInk = 0; // ink in the closed lines' band
    };

    Eyes eyes(FlameMascot &flame) {
        // Image pixels are taken as widget units below, which holds at a device pixel ratio of 1.
        const QImage image = flame.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The flame's grid as the mascot places it, posed (a sleepy one leans).
        const FlameMascot::Pose pose = flame.pose(rig.now);
        // QTransform applies the last call first: a point is turned, then stretched, then moved to
        // the middle and up by the hop. The inverse takes a pixel back to the unposed flame, so
        // the same boxes serve a leaning face.
        QTransform placed;
        placed.translate(flame.width() / 2.0, flame.height() / 2.0 + pose.offsetY);
        placed.scale(pose.scaleX, pose.scaleY);
        placed.rotate(pose.rotation);
        const QTransform toPainter = placed.inverted();
        const double side = std::min(flame.width(), flame.height());
        // Must match the frame the mascot draws into; otherwise the eye boxes below would lie over
        // other parts of the face.
        const QRectF frame =
            FlameGrid::fitted(QRectF(-side * 0.78 / 2, -side * 0.9984 / 2, side * 0.78, side * 0.9984));
        const double unit = frame.width() / FlameGrid::width;
        const QColor cream = FlameArtwork::cream();
        Eyes seen;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // The pixel's middle is mapped, then measured from the frame's corner in grid
                // units.
                const QPointF grid = (toPainter.map(QPointF(x + 0.5, y + 0.5)) - frame.topLeft()) / unit;
                // Where open eyes of any face draw: below the brows, above
                // the mouths, across both eyes' boxes.
                const bool inEye = (grid.x() > 22 && grid.x() < 51) || (grid.x() > 54 && grid.x() < 83);
                if (!inEye || grid.y() < 60.5 || grid.y() > 88.5)
                    continue;
                const QColor pixel = image.pixelColor(x, y);
                // Any dark pixel counts, whatever shape it belongs to.
                const bool ink = qGray(pixel.rgb()) < 90;
                // The closed line belongs in this band, so ink here is counted apart and eye white
                // here is not counted. An open eye is found by what shows above and below the
                // band.
                if (grid.y() > 73.5 && grid.y() < 78.5) {
                    seen.lineInk += ink ? 1 : 0;
                    continue;
                }
                seen.ink += ink ? 1 : 0;
                seen.cream += std::abs(pixel.red() - cream.red()) < 14 &&
                                      std::abs(pixel.green() - cream.green()) < 14 &&
                                      std::abs(pixel.blue() - cream.blue()) < 20
                                  ? 1
                                  : 0;
            }
        }
        return seen;
    }

    // Large enough for the eyes to cover many pixels, so a thin remnant of an eye would show up in
    // the counts.
    FlameMascot &large(MascotMood mood, std::string topic) {
        window = std::make_unique<QWidget>();
        window->resize(320, 340);
        mascot = new FlameMascot(mood, std::move(topic), true, QSize(250, 300), window.get(), rig.environment());
        window->show();
        turn();
        start = rig.now;
        return *mascot;
    }
};

TEST_F(BlinkIsALine, NoEyeWhiteOrPupilIsDrawnWhileTheEyesAreShut) {
    const std::vector<std::pair<MascotMood, std::string>> faces = {
        {MascotMood::calm, ""},         // smug
        {MascotMood::busy, ""},         // focused, lids
        {MascotMood::relieved, ""},     // happy arcs
        {MascotMood::calm, "thermal"},  // melting
        {MascotMood::takeoff, ""},      // panic
        {MascotMood::calm, "forgotten"} // sleepy
    };
    for (const auto &[mood, topic] : faces) {
        rig.clear();
        rig.gap = 9;
        FlameMascot &flame = large(mood, topic);
        SCOPED_TRACE(std::string(flame.shown().rawValue()));
        // The reaction's blink, eased in over 0.09 s before the pose.
        for (double at : {0.05, 0.07, 0.09}) {
            rig.advanceTo(start + at);
            ASSERT_TRUE(flame.look().blinking) << at;
            Eyes shut = eyes(flame);
            EXPECT_EQ(shut.cream, 0) << "eye white at " << at;
            EXPECT_EQ(shut.ink, 0) << "pupil at " << at;
            EXPECT_GT(shut.lineInk, 0) << "no closed line at " << at;
        }
        // Settled, the open eyes are seen: the measure finds them.
        rig.advanceTo(start + 3);
        ASSERT_FALSE(flame.look().blinking);
        Eyes open = eyes(flame);
        // Guards the zeros above and below: if the boxes missed the eyes, those counts would be
        // zero whatever was drawn.
        EXPECT_GT(open.cream + open.ink, 0) << "the measure sees no open eye";
        // An idle blink, drawn at once.
        while (!flame.look().blinking && rig.now < start + 20)
            rig.advance(0.01);
        ASSERT_TRUE(flame.look().blinking);
        Eyes idle = eyes(flame);
        EXPECT_EQ(idle.cream, 0);
        EXPECT_EQ(idle.ink, 0);
        EXPECT_GT(idle.lineInk, 0);
    }
}

} // namespace
} // namespace caldrix
