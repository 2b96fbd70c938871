/*
 * Checks the fan dials from the arithmetic of a single rotor up to the widget. The rotor tests
 * give update a speed, a motion flag and an instant, in time order, and read angle and speed from
 * the ramp that results. The widget tests drive FanInstruments with a HandClock: time moves when
 * now is set and a tick is given, and the clock's rate and the painted regions show what the dials
 * asked for. The others check the layout and symbols that FanPainter works out, and compare a
 * turned rotor with a rotation by QPainter.
 */
#include "app/overview/views/FanInstruments.h"

#include "app/components/Symbols.h"
#include "ArtworkProbes.h"

#include <cmath>
#include <limits>
#include <map>
#include <QHBoxLayout>
#include <string>
#include <vector>

namespace caldrix {
namespace {

using namespace artwork;

// Numbers the fans from 0 in the order of speeds, so a fan's id is also its place in the list;
// tests below rely on that.
FanSnapshot fansAt(std::vector<double> speeds, FanAvailability availability = FanAvailability::available) {
    FanSnapshot snapshot;
    snapshot.availability = availability;
    for (std::size_t index = 0; index < speeds.size(); ++index)
        snapshot.fans.push_back(Fan{int(index), speeds[index], 6000});
    return snapshot;
}

// 1200 rpm is 20 turns or 7200 degrees a second, and a hundredth of that is 72. Negative, infinite
// and NaN speeds give 0, so one bad reading cannot spoil the angles that are added up from it.
TEST(FanRotor, TurnsAtAHundredthOfTheFansPace) {
    struct Case {
        double rpm;
        double speed;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {{1200, 72}, {6000, 360}, {0, 0}, {-5, 0}, {std::numeric_limits<double>::quiet_NaN(), 0},
                          {inf, 0},   {-inf, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(FanRotor::speed(c.rpm), c.speed) << c.rpm;
}

TEST(FanRotor, ANewSpeedIsReachedSmoothlyFromTheAngleOnScreen) {
    FanRotor rotor(10);
    rotor.update(72, true, 10);
    EXPECT_EQ(rotor.ramp().speed(10), 0) << "the first update spins up from rest";
    // Ten seconds on, the ramp of 1.1 s is long over and the rotor turns at its full 72 degrees a
    // second.
    double t = 20;
    double before = rotor.ramp().angle(t);
    EXPECT_NEAR(rotor.ramp().speed(t), 72, 1e-9);

    rotor.update(180, true, t);
    // The new ramp starts from the angle within one turn, so the old one is reduced to the same
    // range: 39.6 + 72 * 8.9 = 680.4 becomes 320.4.
    EXPECT_NEAR(std::fmod(before, 360), rotor.ramp().angle(t), 1e-9) << "no jump at the update";
    // Halfway through the ramp the speed is the mean of old and new, (72 + 180) / 2 = 126. Over
    // the whole 1.1 s that mean covers 126 * 1.1 = 138.6 degrees.
    EXPECT_NEAR(rotor.ramp().speed(t + 0.55), 126, 1e-9);
    EXPECT_NEAR(rotor.ramp().angle(t + 1.1) - rotor.ramp().angle(t), 138.6, 1e-9);
    EXPECT_NEAR(rotor.ramp().angle(t + 3.1) - rotor.ramp().angle(t + 1.1), 360, 1e-9) << "then 180 °/s";
    // Smooth: the angle drawn a moment apart stays close across the whole ramp.
    for (double at = t; at < t + 1.3; at += 0.01) {
        double step = rotor.ramp().angle(at + 0.01) - rotor.ramp().angle(at);
        // In 0.01 s the rotor covers 0.72 degrees at the old speed and 1.8 at the new one. A step
        // outside these bounds would be a jump or an overshoot.
        EXPECT_GE(step, 0.72 - 1e-9);
        EXPECT_LE(step, 1.8 + 1e-9);
    }

    FanSpinRamp ramp = rotor.ramp();
    // Comes in the middle of the ramp: starting again here would stretch the spin-up each time an
    // unchanged reading arrives.
    rotor.update(180, true, t + 0.5);
    EXPECT_EQ(rotor.ramp().start, ramp.start) << "the same inputs again change nothing";
}

// From 72 to 0 the mean speed is 36, which over 1.1 s gives the 39.6 degrees of coasting. The ramp
// ends at 6.1, so the rotor still moves at 6 and no longer at 6.2.
TEST(FanRotor, ToZeroItSlowsToAStopAndStays) {
    FanRotor rotor(0);
    rotor.update(72, true, 0);
    rotor.update(0, true, 5);
    EXPECT_NEAR(rotor.angle(5 + 1.1), rotor.angle(10), 1e-9);
    EXPECT_NEAR(rotor.ramp().angle(5 + 1.1) - rotor.ramp().angle(5), 39.6, 1e-9) << "it coasts to the stop";
    EXPECT_TRUE(rotor.moving(6));
    EXPECT_FALSE(rotor.moving(6.2));
}

TEST(FanRotor, WithoutMotionItFreezesAndWithItAgainSpinsUpFromRest) {
    FanRotor rotor(0);
    rotor.update(72, true, 0);
    double shown = rotor.angle(3);
    // The speed stays the same and only motion is taken away, so the rotor must hold the angle it
    // had at that instant.
    rotor.update(72, false, 3);
    EXPECT_NEAR(rotor.angle(3), shown, 1e-9);
    EXPECT_NEAR(rotor.angle(9), shown, 1e-9);
    EXPECT_FALSE(rotor.moving(3));

    rotor.update(72, true, 9);
    EXPECT_NEAR(rotor.angle(9), shown, 1e-9);
    // The 72 it had before the freeze is not taken up again: it starts from 0, is at 36 after half
    // the ramp, and goes on from the frozen angle.
    EXPECT_EQ(rotor.ramp().speed(9), 0);
    EXPECT_NEAR(rotor.ramp().speed(9.55), 36, 1e-9);
    EXPECT_NEAR(rotor.ramp().speed(12), 72, 1e-9);
}

// Enough frames that a blade's tip moves at most two points from one to the
// next, from 10 up to the clock's 30.
TEST(MotionRates, RotorsAskForTheFramesThatKeepTheirBladesSmooth) {
    struct Case {
        double rpm;
        double radius;
        int frames;
    };
    // 1800 rpm turns the symbol 108 degrees a second: a tip 20 pt out
    // moves 37.7 pt a second.
    const Case cases[] = {{1800, 20, 19}, {1800, 11, 11}, {600, 20, 10}, {2400, 29, 30}, {6000, 20, 30}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.rpm) + " rpm, radius " + std::to_string(c.radius));
        FanRotor rotor(0);
        rotor.update(FanRotor::speed(c.rpm), true, 0);
        // At 5 s the ramp is over and the full speed counts. At 0 the rotor still stands, so the
        // rate comes from the speed of the moment and not from the one it is heading for.
        EXPECT_EQ(rotor.framesPerSecond(5, c.radius), c.frames);
        EXPECT_EQ(rotor.framesPerSecond(0, c.radius), FanRotor::fewestFrames) << "from rest";
    }

    // The widget asks for its fastest rotor's rate, anew at each tick.
    renderingApplication();
    HandClock hand;
    FanInstruments fans(fansAt({1800, 600}), true, false, false, nullptr, hand.clock);
    fans.resize(200, 105);
    fans.show();
    EXPECT_EQ(hand.clock.framesPerSecond(), FanRotor::fewestFrames) << "spinning up from rest";
    // Two seconds take both rotors past their ramps, but the rate asked of the clock changes with
    // the tick, not with the time alone.
    hand.now += 2;
    hand.clock.tick();
    // Two dials of 58 pt hold symbols 40 pt wide.
    EXPECT_EQ(hand.clock.framesPerSecond(), 19);
    // The faster fan drops to 600 rpm, so the rate must come down as well and not stay at the
    // highest one seen.
    fans.setFans(fansAt({600, 600}));
    hand.now += 2;
    hand.clock.tick();
    EXPECT_EQ(hand.clock.framesPerSecond(), FanRotor::fewestFrames);
}

TEST(FanRotor, HiddenTheDialsStopAndShownAgainSpinUpFromRest) {
    renderingApplication();
    HandClock hand;
    FanInstruments fans(fansAt({1200}), true, false, false, nullptr, hand.clock);
    fans.resize(120, 105);
    fans.show();
    ASSERT_NE(fans.rotor(0), nullptr);
    EXPECT_TRUE(hand.clock.running());
    EXPECT_EQ(fans.rotor(0)->ramp().from, 0);
    EXPECT_EQ(fans.rotor(0)->ramp().to, 72);

    // Long enough for full speed, so that hiding has to stop a rotor that really turns.
    hand.now += 4;
    double shown = fans.rotor(0)->angle(hand.now);
    fans.hide();
    EXPECT_FALSE(hand.clock.running());
    EXPECT_NEAR(fans.rotor(0)->angle(hand.now + 2), shown, 1e-9) << "stopped where it stood";

    hand.now += 2;
    fans.show();
    EXPECT_TRUE(hand.clock.running());
    // Showing starts a new ramp at this instant. Without it the rotor would be drawn as if it had
    // gone on turning while hidden.
    EXPECT_EQ(fans.rotor(0)->ramp().start, hand.now);
    EXPECT_EQ(fans.rotor(0)->ramp().from, 0);
    EXPECT_EQ(fans.rotor(0)->ramp().to, 72);

    // Slowed to a stop, it leaves the clock after the ramp, drawn once
    // more where it came to rest.
    PaintRegions paints(fans);
    // Lets the new spin-up finish, so the slowing begins from the full 72.
    hand.now += 2;
    fans.setFans(fansAt({0}));
    EXPECT_TRUE(hand.clock.running());
    // Takes the paint that is already due, so that the next one awaited belongs to the last tick.
    ASSERT_TRUE(paints.awaitPaint());
    // Just past the 1.1 s ramp: this tick finds the rotor at rest, leaves the clock and still has
    // to ask for one last repaint of the dial.
    hand.now += 1.2;
    hand.clock.tick();
    EXPECT_FALSE(hand.clock.running());
    ASSERT_TRUE(paints.awaitPaint());
    QRectF dial = fans.fanPainter().instruments(QRectF(fans.rect())).front().dial;
    EXPECT_EQ(paints.regions.front(), QRegion(dial.toAlignedRect()));
}

TEST(FanRotor, ATickRepaintsOnlyTheTurningDial) {
    renderingApplication();
    HandClock hand;
    // The second fan stands at 0 rpm. A repaint of the whole widget, or of both dials, would give
    // a larger region than the one expected below.
    FanInstruments fans(fansAt({1200, 0}), true, false, false, nullptr, hand.clock);
    fans.resize(200, 105);
    PaintRegions paints(fans);
    fans.show();
    ASSERT_TRUE(paints.awaitPaint());

    // Two frames' time at the slowest rate of 10 a second, so a repaint is surely due at this
    // tick.
    hand.now += 0.2;
    hand.clock.tick();
    ASSERT_TRUE(paints.awaitPaint());
    std::vector<FanPainter::Instrument> instruments = fans.fanPainter().instruments(QRectF(fans.rect()));
    ASSERT_EQ(instruments.size(), 2u);
    EXPECT_EQ(paints.regions.front(), QRegion(instruments[0].dial.toAlignedRect())) << "the second fan stands";
}

// A rotor is turned by hand rather than by the painter; at any angle, on
// either side of a device pixel, it must land where the painter's own turn
// puts it.
TEST(FanRotor, ATurnedRotorMatchesThePaintersTurn) {
    renderingApplication();
    FanSnapshot fans = fansAt({6000});
    std::map<int, FanRotor> rotors;
    // The painter finds a rotor by its fan's id, here 0. The rotor is updated inside the map,
    // since the painter is given a pointer to that same map.
    rotors.emplace(0, FanRotor(0)).first->second.update(FanRotor::speed(6000), true, 0);
    const FanRotor &rotor = rotors.at(0);
    for (double scale : {1.0, 2.0}) {
        // All past the ramp, at 360 degrees a second, so the angles are 162, 198 and 295.2 degrees
        // within the turn: different quarters, and none a multiple of 90 that would hide an error.
        for (double at : {2.0, 2.1, 2.37}) {
            FanPainter painter{fans, false, ColorScheme::light, &rotors, scale};
            // The offset of 0.5 is half a device pixel at scale 1 and a whole one at scale 2, so
            // both ways of meeting the pixel grid are tried.
            QRectF bounds(0.5, 0, 120, 110);
            std::vector<FanPainter::Instrument> placed = painter.instruments(bounds);
            ASSERT_EQ(placed.size(), 1u);
            QRectF symbol = placed.front().symbol;
            auto blank = [&] {
                QImage image(QSize(130, 120) * scale, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(scale);
                image.fill(Qt::transparent);
                return image;
            };
            QImage turned = blank();
            {
                // The painter lives in a block of its own so that it has finished with the image
                // before the pixels are read.
                QPainter p(&turned);
                painter.paintRotors(p, placed, at);
            }
            // The reference: the same symbol, turned about its centre by QPainter's own transform
            // with smooth scaling.
            auto byPainter = [&](double degrees) {
                QImage image = blank();
                QPainter p(&image);
                p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
                p.translate(symbol.center());
                p.rotate(degrees);
                // The rotors' colour.
                QImage glyph =
                    Symbols::image("fan.fill", symbol.width(), QColor::fromRgbF(0.25f, 0.62f, 0.45f, 0.85f), scale);
                p.drawImage(QRectF(-symbol.width() / 2, -symbol.height() / 2, symbol.width(), symbol.height()), glyph);
                return image;
            };
            // Mean difference of coverage, in 255ths per pixel of the dial.
            auto meanDifference = [&](const QImage &a, const QImage &b) {
                // Both images use one colour, so alpha alone tells them apart. The whole image is
                // summed, so anything drawn outside the symbol counts as well, while the divisor
                // is the symbol's area in device pixels.
                double sum = 0;
                for (int y = 0; y < a.height(); ++y)
                    for (int x = 0; x < a.width(); ++x)
                        sum += std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y)));
                return sum / (symbol.width() * symbol.height() * scale * scale);
            };
            double angle = rotor.angle(at);
            std::string where = "scale " + std::to_string(scale) + " angle " + std::to_string(angle);
            EXPECT_LT(meanDifference(turned, byPainter(angle)), 1.5) << where;
            // The control: against a reference 20 degrees further on, the measure must rise well
            // above the limit, which shows that it would notice a wrong angle.
            EXPECT_GT(meanDifference(turned, byPainter(angle + 20)), 8) << where << ": the turn shows";
        }
    }
}

TEST(FanInstruments, WithoutFansOneSymbolSaysWhy) {
    renderingApplication();
    struct Case {
        const char *name;
        FanSnapshot fans;
        const char *symbol;
    };
    // The stale case still has a fan turning at 1200 rpm, yet it gets no dial, since old speeds
    // are not shown as current. Being available with an empty list looks the same as being
    // unavailable.
    const Case cases[] = {
        {"fanless", fansAt({}, FanAvailability::fanless), "leaf"},
        {"stale", fansAt({1200}, FanAvailability::stale), "clock"},
        {"unavailable", fansAt({}, FanAvailability::unavailable), "sensor.tag.radiowaves.forward"},
        {"available without fans", fansAt({}), "sensor.tag.radiowaves.forward"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HandClock hand;
        // Motion is allowed, so the missing rotors and the still clock come from the lack of
        // dials.
        FanInstruments fans(c.fans, true, false, false, nullptr, hand.clock);
        fans.resize(120, 105);
        fans.show();
        FanPainter painter = fans.fanPainter();
        EXPECT_FALSE(painter.showsDials());
        EXPECT_EQ(painter.placeholderSymbol(), c.symbol);
        EXPECT_TRUE(painter.instruments(QRectF(fans.rect())).empty());
        EXPECT_EQ(fans.rotorCount(), 0u);
        EXPECT_FALSE(hand.clock.running());
    }
}

TEST(FanInstruments, DialsFollowTheNumberOfFansAndTheLayout) {
    renderingApplication();
    struct Case {
        const char *name;
        std::size_t fans;
        bool compact;
        double dial;
        double gap;
    };
    // A single fan gets a larger dial than several do, and compact shrinks both the dials and the
    // gap. Three fans keep the size used for two, so the row grows wider instead.
    const Case cases[] = {
        {"one", 1, false, 76, 0},        {"two", 2, false, 58, 10},   {"one compact", 1, true, 48, 0},
        {"two compact", 2, true, 34, 5}, {"three", 3, false, 58, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FanInstruments fans(fansAt(std::vector<double>(c.fans, 1800)), false, true, c.compact);
        fans.resize(300, 105);
        std::vector<FanPainter::Instrument> instruments = fans.fanPainter().instruments(QRectF(fans.rect()));
        ASSERT_EQ(instruments.size(), c.fans);
        for (std::size_t index = 0; index < c.fans; ++index) {
            const FanPainter::Instrument &instrument = instruments[index];
            EXPECT_EQ(instrument.dial.size(), QSizeF(c.dial, c.dial));
            EXPECT_EQ(instrument.fanId, int(index));
            if (c.compact) {
                EXPECT_TRUE(instrument.reading.isEmpty());
            } else {
                // The reading has a thousands separator and a no-break space before the unit. It
                // stands 6 points below its dial and is centred on it; compact dials leave it out.
                EXPECT_EQ(instrument.reading, QString("1,800\u00A0RPM"));
                EXPECT_NEAR(instrument.readingRect.top(), instrument.dial.bottom() + 6, 1e-9);
                EXPECT_NEAR(instrument.readingRect.center().x(), instrument.dial.center().x(), 1e-9);
            }
            if (index > 0) {
                EXPECT_NEAR(instrument.dial.left() - instruments[index - 1].dial.right(), c.gap, 1e-9);
            }
        }
        // Centred as a group.
        QRectF group = instruments.front().dial.united(instruments.back().dial);
        EXPECT_NEAR(group.center().x(), 150, 1e-9);
    }
}

TEST(FanInstruments, ARenderMakesNoRotorAndJoinsNoClock) {
    renderingApplication();
    HandClock hand;
    // Animated and rendering are both true: rendering must win, when the widget is shown and again
    // when new speeds arrive.
    FanInstruments fans(fansAt({1800, 2400}), true, true, false, nullptr, hand.clock);
    fans.resize(200, 105);
    fans.show();
    fans.setFans(fansAt({4700, 5300}));
    EXPECT_EQ(fans.rotorCount(), 0u);
    EXPECT_EQ(hand.clock.subscribers(), 0u);
    EXPECT_FALSE(hand.clock.running());
}

// Puts four variants of the same fans side by side, compact or not and rendered or live, and
// writes them as one picture without expecting anything of it.
TEST(FanInstruments, PicturesOfDialsAndSymbols) {
    renderingApplication();
    struct Picture {
        const char *name;
        FanSnapshot fans;
    };
    const Picture pictures[] = {{"fans-one", fansAt({1800})},
                                {"fans-two", fansAt({4700, 5300})},
                                {"fans-fanless", fansAt({}, FanAvailability::fanless)}};
    for (const Picture &picture : pictures) {
        QWidget host;
        auto *row = new QHBoxLayout(&host);
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(24);
        for (bool compact : {false, true})
            for (bool rendering : {false, true}) {
                auto *fans = new FanInstruments(picture.fans, false, rendering, compact);
                // Widens the preferred size to at least 90 points, and to a height of 58 when
                // compact or 105 otherwise, so that small variants keep a comparable frame.
                fans->setFixedSize(fans->sizeHint().expandedTo(QSize(90, compact ? 58 : 105)));
                row->addWidget(fans);
            }
        host.resize(host.sizeHint());
        writePictures(host, picture.name);
    }
}

} // namespace
} // namespace caldrix
