/*
 * Checks the overview's CPU, memory and fan tiles: their grid, help popovers, accessible texts,
 * motion and pictures. Each test builds OverviewMetrics from a fixed snapshot, a rendering flag
 * and the fixture's compact value, lets the layout settle and then reads the widgets back. With
 * the rendering flag set the tiles open no popover and do not move; live tiles do both. Motion
 * also depends on the window state, which the tests supply through a replaced reader, on the
 * reduce-motion setting and on how much of the tiles a scroll area shows. Both the reader and the
 * setting are process-wide, so the fixtures put them back after each test.
 */
#include "app/overview/views/OverviewMetrics.h"

#include "app/components/AccessibleValue.h"
#include "app/components/Cards.h"
#include "app/components/mascot/FlameVisibility.h"
#include "app/components/MetricHelpPanel.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/MetricPopover.h"
#include "app/overview/views/CPUActivityChip.h"
#include "app/overview/views/CPUReadingsView.h"
#include "app/overview/views/FanInstruments.h"
#include "app/overview/views/FanReadingsView.h"
#include "app/overview/views/MemoryLayers.h"
#include "app/overview/views/MemoryReadingsView.h"
#include "app/overview/views/MotionMetricCard.h"
#include "ArtworkProbes.h"
#include "OverviewUnits.h"
#include "platform/Appearance.h"
#include "SampleBuilder.h"
#include "WidgetEvents.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace caldrix {
namespace {

using Tile = OverviewMetrics::Tile;

// Returns the editable fields, not a finished snapshot, so that a test can remove one reading
// before building its own.
MonitorSnapshot::Fields fixtureFields(Thermal thermal = Thermal::nominal) {
    MonitorSnapshot::Fields fields;
    fields.processes = {testing::SampleBuilder(10, "vite").memory(3 * GiB),
                        testing::SampleBuilder(11, "node").memory(9 * GiB)};
    fields.systemCPU = 23.4;
    fields.physicalMemory = 32 * GiB;
    fields.systemMemory = SystemMemorySnapshot{18 * GiB, 2 * GiB, 3 * GiB};
    fields.fans.availability = FanAvailability::available;
    fields.fans.fans = {Fan{0, 2100, 6000}, Fan{1, 2600, 6000}};
    fields.thermal = thermal;
    return fields;
}

SharedSnapshot fixture(Thermal thermal = Thermal::nominal) {
    return SharedSnapshot(MonitorSnapshot(fixtureFields(thermal)));
}

// The aliases below reuse this fixture under other suite names, so tests can be filtered by topic.
class OverviewTest : public ::testing::Test {
protected:
    void SetUp() override { renderingApplication(); }
    // The rendering application keeps motion reduced, as renders do.
    void TearDown() override { Appearance::shared().overrideReduceMotion(true); }
    // Tiles are given this value when built and follow it when it changes, so one set() resizes
    // tiles that already exist.
    ObservedValue<bool> compact{true};
};

// --- Layout ------------------------------------------------------------------------

using OverviewLayout = OverviewTest;

TEST_F(OverviewLayout, ColumnsFollowTheMeasuredWidth) {
    struct Case {
        double width;
        int columns;
    };
    // Both limits belong to the wider layout: 570 still gives three columns and 370 still gives
    // two, while a tenth of a point less drops one.
    for (Case c : {Case{570, 3}, Case{569.9, 2}, Case{370, 2}, Case{369.9, 1}, Case{800, 3}, Case{0, 1}})
        EXPECT_EQ(OverviewMetrics::columnsFor(c.width), c.columns) << c.width;
    // Tiles that have not been laid out yet report three columns, although a measured width of 0
    // gives one.
    OverviewMetrics tiles(fixture(), true, compact);
    EXPECT_EQ(tiles.columns(), 3) << "unmeasured";
}

TEST_F(OverviewLayout, WithTwoColumnsTheFansOpenTheSecondRow) {
    OverviewMetrics tiles(fixture(), true, compact);
    // 450 lies between the limits of 370 and 570, which makes two columns.
    tiles.resize(450, 400);
    settle(tiles);
    EXPECT_EQ(tiles.columns(), 2);
    // The cards as seen: tiles' shadows reach over the gaps between them.
    auto visible = [&](Tile which) {
        return tiles.tile(which)->geometry().marginsRemoved(CardPainter::shadowMargins());
    };
    QRect cpu = visible(Tile::cpu);
    QRect memory = visible(Tile::memory);
    QRect fans = visible(Tile::fans);
    EXPECT_EQ(memory.top(), cpu.top());
    EXPECT_GT(memory.left(), cpu.right());
    EXPECT_EQ(fans.left(), cpu.left());
    // QRect::bottom() is the last row inside the rectangle, so a gap of exactly 12 puts the fans
    // at bottom + 13. A larger distance is accepted too, as when memory is the taller card of the
    // first row.
    EXPECT_GE(fans.top(), cpu.bottom() + 12);
}

TEST_F(OverviewLayout, CompactResizesEveryCardAndArtworkAtOnce) {
    compact.set(false);
    OverviewMetrics tiles(fixture(), true, compact);
    EXPECT_EQ(tiles.chip()->size(), QSize(96, 96));
    EXPECT_EQ(tiles.layers()->size(), QSize(100, 91));
    for (Tile which : {Tile::cpu, Tile::memory, Tile::fans})
        EXPECT_FALSE(tiles.card(which)->content().compact);
    // Taken before the switch, because the same card is measured again afterwards.
    int regular = tiles.card(Tile::cpu)->sizeHint().height();
    // No events are processed between this call and the checks, so the cards and artwork have to
    // change within set() itself.
    compact.set(true);
    for (Tile which : {Tile::cpu, Tile::memory, Tile::fans})
        EXPECT_TRUE(tiles.card(which)->content().compact);
    EXPECT_EQ(tiles.chip()->size(), QSize(58, 58));
    EXPECT_EQ(tiles.layers()->size(), QSize(60, 58));
    EXPECT_LT(tiles.card(Tile::cpu)->sizeHint().height(), regular);
}

// The tiles' visible edges, found in the pixels: the gaps between them are
// the grid's 12 pt both across and down, as between the cards below them.
class OverviewGridGaps : public OverviewTest {
protected:
    // Image pixels per point: a gap of 12 points is 24 pixels, and half a point can still be told
    // apart.
    static constexpr double scale = 2;

    // Whether a pixel is a card's: lighter than the canvas (shadows are darker).
    static bool onCard(const QImage &image, QPoint pixel, const QColor &canvas) {
        // The margin of 3 grey levels keeps tiny differences from the canvas from counting as a
        // card.
        return qGray(image.pixel(pixel)) > qGray(canvas.rgb()) + 3;
    }

    // The visible gap, in points, from a point inside it walking step both
    // ways to the first card pixel on each side.
    static double gap(const QImage &image, QPointF inside, QPoint step, const QColor &canvas) {
        const QPoint start = (inside * scale).toPoint();
        // An EXPECT, because ASSERT macros return without a value and cannot be used in a function
        // that returns double.
        EXPECT_FALSE(onCard(image, start, canvas)) << "the walk starts on a card";
        QPoint before = start;
        // The bounds check ends the walk at the image's edge, so a missing card gives a gap that
        // is too wide and not a read outside the image.
        while (image.rect().contains(before - step) && !onCard(image, before - step, canvas))
            before -= step;
        QPoint after = start;
        while (image.rect().contains(after + step) && !onCard(image, after + step, canvas))
            after += step;
        // Both ends are gap pixels, so one step is added to count them inclusively. Walking across
        // from 100 to 123 gives 23 + 1 = 24 pixels, or 12 points. One coordinate of step is 0, so
        // adding x and y yields the length in either direction.
        const QPoint span = after - before + step;
        return (span.x() + span.y()) / scale;
    }
};

TEST_F(OverviewGridGaps, TwelvePointsBetweenTilesAcrossAndDown) {
    struct Case {
        int width;
        int columns;
        bool compactTiles;
    };
    for (Case c : {Case{820, 3, false}, Case{820, 3, true}, Case{450, 2, false}, Case{450, 2, true}})
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            SCOPED_TRACE(std::to_string(c.columns) + " columns, " + (c.compactTiles ? "compact, " : "regular, ") +
                         (scheme == ColorScheme::dark ? "dark" : "light"));
            compact.set(c.compactTiles);
            OverviewMetrics tiles(fixture(), true, compact);
            // The width is settled at a provisional height first; the size hint is then read for
            // that column layout and the tiles are cut to it.
            tiles.resize(c.width, 600);
            settle(tiles);
            tiles.resize(c.width, tiles.sizeHint().height());
            settle(tiles);
            // The column count decides which gaps are measured below, so a wrong one ends the test
            // here.
            ASSERT_EQ(tiles.columns(), c.columns);
            Palette::setScheme(&tiles, scheme);
            // A focused tile's ring stands outside its card.
            if (QWidget *focused = QApplication::focusWidget())
                focused->clearFocus();
            // Must be resolved for the same scheme as the tiles, since a pixel counts as a card by
            // comparison with this colour.
            const QColor canvas = Palette::canvas.resolve(scheme);
            QImage image = artwork::drawn(QSizeF(tiles.size()), scale, canvas, [&](QPainter &painter) {
                // DrawChildren without DrawWindowBackground leaves out the tiles' own background,
                // so the gaps show the canvas.
                tiles.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
            });
            QRectF cpu(tiles.tile(Tile::cpu)->geometry());
            QRectF memory(tiles.tile(Tile::memory)->geometry());
            QRectF fans(tiles.tile(Tile::fans)->geometry());
            // Tile rectangles include the shadow margins and may overlap, but halfway between
            // their edges is still a point in the visible gap.
            QPointF across((cpu.right() + memory.left()) / 2, cpu.center().y());
            EXPECT_NEAR(gap(image, across, QPoint(1, 0), canvas), 12, 1);
            if (c.columns == 3) {
                QPointF next((memory.right() + fans.left()) / 2, memory.center().y());
                EXPECT_NEAR(gap(image, next, QPoint(1, 0), canvas), 12, 1);
            } else {
                // With two columns the fans sit below the CPU tile, so the second gap is measured
                // downwards.
                QPointF down(cpu.center().x(), (cpu.bottom() + fans.top()) / 2);
                EXPECT_NEAR(gap(image, down, QPoint(0, 1), canvas), 12, 1);
            }
        }
}

// --- Tiles and popovers -------------------------------------------------------------

using OverviewTiles = OverviewTest;

TEST_F(OverviewTiles, AClickOpensTheHelpPanelAndEscapeClosesIt) {
    OverviewMetrics tiles(fixture(), false, compact);
    tiles.resize(820, 300);
    settle(tiles);
    tiles.tile(Tile::cpu)->click();
    EXPECT_TRUE(tiles.isShown(Tile::cpu));
    EXPECT_FALSE(tiles.isShown(Tile::memory));
    EXPECT_FALSE(tiles.isShown(Tile::fans));
    ASSERT_NE(tiles.cpuPanel(), nullptr);
    EXPECT_FALSE(tiles.cpuPanel()->showAdvice());
    EXPECT_EQ(tiles.cpuPanel()->parts().title->pill(), nullptr) << "live readings";
    // The fixture's 23.4 is shown without decimals.
    EXPECT_EQ(tiles.cpuPanel()->parts().figure->text(), QStringLiteral("23%"));

    // Sent straight to the popover, so the test does not depend on which window has the keyboard
    // focus.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(tiles.popover(Tile::cpu), &escape);
    EXPECT_FALSE(tiles.isShown(Tile::cpu));
    EXPECT_EQ(tiles.cpuPanel(), nullptr);
}

TEST_F(OverviewTiles, TheThreeFlagsAreIndependentAndOpenPanelsFollowNewReadings) {
    OverviewMetrics tiles(fixture(), false, compact);
    tiles.resize(820, 300);
    settle(tiles);
    tiles.showHelp(Tile::memory);
    tiles.showHelp(Tile::fans);
    EXPECT_FALSE(tiles.isShown(Tile::cpu));
    EXPECT_TRUE(tiles.isShown(Tile::memory));
    EXPECT_TRUE(tiles.isShown(Tile::fans));
    // Opened before the readings change, to show that an update keeps the panel and its expanded
    // advice and does not rebuild it closed.
    tiles.memoryPanel()->parts().advice->disclosure()->setExpanded(true);

    tiles.setDemo(MetricDemo::busy);
    EXPECT_EQ(tiles.memoryPanel()->parts().totalTerm.figure->text(), QStringLiteral("39.0\u00A0GB"));
    EXPECT_TRUE(tiles.memoryPanel()->showAdvice());
    EXPECT_NE(tiles.memoryPanel()->parts().title->pill(), nullptr);
    // Closed from the popover's side: the fans' flag has to follow, and memory's must stay as it
    // is.
    tiles.popover(Tile::fans)->close();
    EXPECT_FALSE(tiles.isShown(Tile::fans));
    EXPECT_TRUE(tiles.isShown(Tile::memory));
}

TEST_F(OverviewTiles, EachTileIsOneAccessibleElement) {
    OverviewMetrics tiles(fixture(), true, compact);
    tiles.setDemo(MetricDemo::working);
    QAccessibleInterface *cpu = QAccessible::queryAccessibleInterface(tiles.tile(Tile::cpu));
    ASSERT_NE(cpu, nullptr);
    EXPECT_EQ(cpu->text(QAccessible::Name), QStringLiteral("Whole machine CPU"));
    EXPECT_EQ(cpu->text(QAccessible::Value), QStringLiteral("46%"));
    EXPECT_EQ(cpu->text(QAccessible::Description), QStringLiteral("See what CPU usage means and when to take action."));
    // With no children, a screen reader meets the tile as a single item and not its labels one by
    // one.
    EXPECT_EQ(cpu->childCount(), 0);
    QAccessibleInterface *memory = QAccessible::queryAccessibleInterface(tiles.tile(Tile::memory));
    // The spaces between number and unit are no-break spaces, so a plain space in the expected
    // text would fail.
    EXPECT_EQ(memory->text(QAccessible::Value),
              QStringLiteral("40.4\u00A0GB. Installed RAM: 16\u00A0GB. SSD swap: 10\u00A0GB."));
    QAccessibleInterface *fans = QAccessible::queryAccessibleInterface(tiles.tile(Tile::fans));
    EXPECT_EQ(fans->text(QAccessible::Value), QStringLiteral("Fan 1: 1,800\u00A0RPM, Fan 2: 2,400\u00A0RPM"));
    for (Tile which : {Tile::cpu, Tile::memory, Tile::fans})
        EXPECT_EQ(tiles.tile(which)->toolTip().contains(QString::fromUtf8(OverviewMetrics::helpSentence(which))), true);
}

TEST_F(OverviewTiles, WithoutWholeMachineCPUTheTileShowsADash) {
    MonitorSnapshot::Fields fields = fixtureFields();
    // A missing reading has to stay distinct from 0%: the tile and its accessible value show a
    // dash, and the chip gets no usage at all.
    fields.systemCPU.reset();
    OverviewMetrics tiles(SharedSnapshot(MonitorSnapshot(std::move(fields))), true, compact);
    EXPECT_EQ(tiles.card(Tile::cpu)->content().value, "—");
    QAccessibleInterface *cpu = QAccessible::queryAccessibleInterface(tiles.tile(Tile::cpu));
    ASSERT_NE(cpu, nullptr);
    EXPECT_EQ(cpu->text(QAccessible::Value), QStringLiteral("—"));
    EXPECT_EQ(tiles.chip()->usage(), std::nullopt);
}

TEST_F(OverviewTiles, ThePopoverPointsAtItsTile) {
    QWidget window;
    window.resize(820, 300);
    auto *tiles = new OverviewMetrics(fixture(), false, compact, &window);
    tiles->resize(820, 300);
    window.show();
    settle(window);
    tiles->tile(Tile::memory)->click();
    QWidget *popover = tiles->popover(Tile::memory);
    ASSERT_NE(popover, nullptr);
    // popover() is held as a plain QWidget here; the arrow's tip and side belong to MetricPopover.
    // The cast is unchecked and relies on the tiles creating that type.
    auto *shaped = static_cast<MetricPopover *>(popover);
    QWidget *tile = tiles->tile(Tile::memory);
    // The popover and the tile have different coordinate systems, so both are compared in global
    // ones.
    QPoint tip = popover->mapToGlobal(shaped->arrowTip());
    EXPECT_NEAR(tip.x(), tile->mapToGlobal(tile->rect().center()).x(), 1);
    // A popover above the tile has its tip over the tile's top edge; one below has it under the
    // last row, which is height - 1.
    if (shaped->isAbove())
        EXPECT_LT(tip.y(), tile->mapToGlobal(QPoint(0, 0)).y());
    else
        EXPECT_GT(tip.y(), tile->mapToGlobal(QPoint(0, tile->height() - 1)).y());
    EXPECT_FALSE(popover->mask().isEmpty()) << "the window is shaped to the body and the arrow";
    popover->close();

    // The picture shows the whole panel: taken once the panel has measured its
    // rows, on a screen with room for all of them.
    MetricHelpPanel::setScreenHeightSource([] { return std::optional<double>(1000); });
    // The height source is static and would carry over into later tests. A destructor resets it
    // even when one of the ASSERTs below leaves the function early.
    struct PrimaryScreenAgain {
        ~PrimaryScreenAgain() { MetricHelpPanel::setScreenHeightSource({}); }
    } primaryScreenAgain;
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Palette::setScheme(&window, scheme);
        tiles->tile(Tile::memory)->click();
        // Delivering events may delete the popup. QPointer turns null in that case, so the check
        // after the loop fails cleanly where a plain pointer would dangle.
        QPointer<QWidget> shown = tiles->popover(Tile::memory);
        ASSERT_NE(shown, nullptr);
        // Only the layouts: the whole event loop would also deliver what closes the popup.
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        ASSERT_FALSE(shown.isNull());
        MetricHelpPanel *panel = tiles->memoryPanel()->parts().panel;
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(panel->contentHeight().has_value());
        // The panel is as tall as its content and the scroll bar has no range; together they show
        // that the grabbed picture holds every row.
        EXPECT_EQ(panel->height(), *panel->contentHeight());
        EXPECT_EQ(panel->scrollArea()->verticalScrollBar()->maximum(), 0) << "nothing scrolled out of the picture";
        std::string file = std::string("overview-tiles/popover-") + artwork::schemeName(scheme) + ".png";
        EXPECT_TRUE(shown->grab().save(QString::fromStdString(testOutputPath(file).string()))) << file;
        shown->close();
    }
}

TEST_F(OverviewTiles, SamplesAreMarkedAndCalmTheFanPanel) {
    // A critical thermal state makes the two sources differ: live advice follows the snapshot,
    // while a sample brings its own nominal state.
    OverviewMetrics tiles(fixture(Thermal::critical), false, compact);
    tiles.resize(820, 300);
    settle(tiles);
    tiles.showHelp(Tile::fans);
    EXPECT_EQ(tiles.fanPanel()->parts().advice->label()->answer(), "Let it cool") << "live: the snapshot's state";
    // Closed so that the panel opened after the switch is built from the sample.
    tiles.popover(Tile::fans)->close();

    tiles.setDemo(MetricDemo::busy);
    for (Tile which : {Tile::cpu, Tile::memory, Tile::fans})
        tiles.showHelp(which);
    EXPECT_EQ(tiles.fanPanel()->parts().advice->label()->answer(), "Usually, no") << "a sample is nominal";
    EXPECT_NE(tiles.cpuPanel()->parts().title->pill(), nullptr);
    EXPECT_NE(tiles.memoryPanel()->parts().title->pill(), nullptr);
    EXPECT_NE(tiles.fanPanel()->parts().title->pill(), nullptr);
}

TEST_F(OverviewTiles, ARenderOpensNothing) {
    OverviewMetrics tiles(fixture(), true, compact);
    // The same click opens the panel when the tiles are live, so only the rendering flag makes the
    // difference.
    tiles.tile(Tile::cpu)->click();
    EXPECT_FALSE(tiles.isShown(Tile::cpu));
}

// --- Motion -------------------------------------------------------------------------

// The window state the probe reads, as a test sets it.
class OverviewMotion : public OverviewTest {
protected:
    void SetUp() override {
        OverviewTest::SetUp();
        // Has to follow the base SetUp(), which leaves motion reduced; otherwise nothing would
        // move in these tests.
        Appearance::shared().overrideReduceMotion(false);
        // The reader captures this fixture and returns whatever window holds at the time of the
        // call.
        FlameVisibility::setStateReader([this](const QWidget &) { return window; });
    }
    void TearDown() override {
        // The reader is process-wide and points into this object, so it is removed before the
        // fixture is destroyed.
        FlameVisibility::setStateReader({});
        OverviewTest::TearDown();
    }

public:
    // Sets what the window system says and lets the probe check.
    void report(OverviewMetrics &tiles, FlameVisibility::WindowState state) {
        // Set before recheck(), which asks the reader for it. The events are then processed so
        // that the tiles have reacted by the time report() returns.
        window = state;
        tiles.visibility()->recheck();
        QCoreApplication::processEvents();
    }
    // The fields are, in order, visible, minimised and exposed, as the steps below use them. The
    // initial value lets tiles move.
    FlameVisibility::WindowState window{true, false, true};
    static constexpr FlameVisibility::WindowState shown{true, false, true};
};

TEST_F(OverviewMotion, MovesOnlyWhileReallySeen) {
    struct Step {
        const char *name;
        // Steps reach the fixture through a reference, which is why report() is public: C++ does
        // not let a derived test call a protected base member through an OverviewMotion reference.
        std::function<void(OverviewMetrics &, OverviewMotion &)> act;
        bool moving;
    };
    // The steps build on each other, so their order matters: each condition is broken alone and
    // then restored, which shows that it stops the motion by itself. Closing the window comes last
    // because nothing reopens it.
    const Step steps[] = {
        {"never reported visible",
         [](OverviewMetrics &t, OverviewMotion &m) {
             m.report(t, {false, false, false});
         },
         false},
        {"all conditions met", [](OverviewMetrics &t, OverviewMotion &m) { m.report(t, shown); }, true},
        {"minimised",
         [](OverviewMetrics &t, OverviewMotion &m) {
             m.report(t, {true, true, true});
         },
         false},
        {"visible again", [](OverviewMetrics &t, OverviewMotion &m) { m.report(t, shown); }, true},
        {"not exposed",
         [](OverviewMetrics &t, OverviewMotion &m) {
             m.report(t, {true, false, false});
         },
         false},
        {"exposed again", [](OverviewMetrics &t, OverviewMotion &m) { m.report(t, shown); }, true},
        {"reduce motion", [](OverviewMetrics &, OverviewMotion &) { Appearance::shared().overrideReduceMotion(true); },
         false},
        {"motion allowed",
         [](OverviewMetrics &, OverviewMotion &) { Appearance::shared().overrideReduceMotion(false); }, true},
        {"probe hidden",
         [](OverviewMetrics &t, OverviewMotion &) {
             t.visibility()->hide();
             QCoreApplication::processEvents();
         },
         false},
        {"probe shown",
         [](OverviewMetrics &t, OverviewMotion &) {
             t.visibility()->show();
             QCoreApplication::processEvents();
         },
         true},
        {"closed",
         [](OverviewMetrics &t, OverviewMotion &) {
             t.window()->close();
             QCoreApplication::processEvents();
         },
         false},
    };
    // Set before the tiles exist, so that they do not start out moving from the default state.
    window = {false, false, false};
    OverviewMetrics tiles(fixture(), false, compact);
    tiles.resize(820, 300);
    settle(tiles);
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.act(tiles, *this);
        // The overall flag and both animations are checked after each step, so neither can keep
        // ticking once motion is off.
        EXPECT_EQ(tiles.motion(), step.moving);
        EXPECT_EQ(tiles.chip()->ticking(), step.moving) << "the chip's pulses";
        EXPECT_EQ(tiles.instruments()->ticking(), step.moving) << "the rotors on the clock";
    }
}

// SetUp() allows motion and the window state counts as seen, so the rendering flag alone keeps
// these tiles still. visibility() is null here, so report() must not be used with them.
TEST_F(OverviewMotion, ARenderHasNoProbeAndNeverMoves) {
    OverviewMetrics rendered(fixture(), true, compact);
    rendered.resize(820, 300);
    settle(rendered);
    EXPECT_EQ(rendered.visibility(), nullptr);
    EXPECT_FALSE(rendered.motion());
    EXPECT_FALSE(rendered.chip()->ticking());
    EXPECT_FALSE(rendered.instruments()->ticking());
}

TEST_F(OverviewMotion, TilesScrolledOutOfViewStop) {
    QScrollArea area;
    area.resize(820, 200);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    auto *filler = new QWidget;
    filler->setFixedHeight(100);
    column->addWidget(filler);
    auto *after = new QWidget;
    // Far taller than the 200 point viewport, so scrolling to the end moves the tiles completely
    // out of view.
    after->setFixedHeight(2000);
    column->addWidget(after);
    area.setWidget(page);
    area.setWidgetResizable(true);
    settle(area);
    auto *tiles = new OverviewMetrics(fixture(), false, compact);
    // The tiles are built without a parent and only now get a scroll area around them, so they
    // have to find the viewport after construction.
    column->insertWidget(1, tiles); // moved into the page after creation
    settle(area);
    QCoreApplication::processEvents();
    EXPECT_GT(tiles->viewportShare(), 0.05);
    EXPECT_TRUE(tiles->motion());

    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    EXPECT_LT(tiles->viewportShare(), 0.05);
    EXPECT_FALSE(tiles->inViewport());
    EXPECT_FALSE(tiles->motion());
    EXPECT_FALSE(tiles->chip()->ticking());

    // Scrolling back is enough to restart the motion; the window state has not changed in between.
    area.verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(tiles->motion());
    EXPECT_TRUE(tiles->chip()->ticking());
}

TEST_F(OverviewMotion, FivePercentInTheViewportIsEnough) {
    QScrollArea area;
    area.resize(820, 200);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    // Without margins and spacing the tiles begin at the top of the page, so the scroll value
    // equals the number of hidden rows.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *tiles = new OverviewMetrics(fixture(), false, compact);
    // A height of 1000 makes the share easy to read: 50 visible rows are 0.05.
    tiles->setFixedHeight(1000);
    column->addWidget(tiles);
    auto *after = new QWidget;
    // Leaves enough page below the tiles for the scroll bar to reach 951.
    after->setFixedHeight(2000);
    column->addWidget(after);
    area.setWidget(page);
    area.setWidgetResizable(true);
    settle(area);
    struct Case {
        int hiddenRows;
        bool inViewport;
    };
    // With 950 rows hidden, 50 of 1000 remain, exactly 0.05, which counts as in view; with 951
    // hidden, 49 remain and 0.049 does not. The last case returns to the top to show that motion
    // resumes.
    for (Case c : {Case{950, true}, Case{951, false}, Case{0, true}}) {
        SCOPED_TRACE(c.hiddenRows);
        area.verticalScrollBar()->setValue(c.hiddenRows);
        QCoreApplication::processEvents();
        EXPECT_EQ(tiles->inViewport(), c.inViewport) << tiles->viewportShare();
        EXPECT_EQ(tiles->motion(), c.inViewport);
    }
}

// --- Pictures -----------------------------------------------------------------------

TEST_F(OverviewTiles, Pictures) {
    // One picture to write; the name becomes part of the output, so it has to differ between
    // entries.
    struct Picture {
        std::string name;
        MetricDemo demo;
        MetricHardware hardware;
        bool compact;
    };
    std::vector<Picture> pictures;
    for (MetricDemo demo : allMetricDemos)
        for (bool small : {false, true}) {
            std::string demoName = demo == MetricDemo::live ? "live-fixture" : std::string(rawValue(demo));
            // The cast matters because std::tolower is undefined for negative values, which a
            // plain char can hold.
            for (char &c : demoName)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            pictures.push_back({demoName + (small ? "-compact" : "-regular"), demo, MetricHardware::two, small});
        }
    // The loop above uses two fans throughout, so the other hardware states are added once each
    // with the busy sample at regular size.
    pictures.push_back({"busy-one", MetricDemo::busy, MetricHardware::one, false});
    pictures.push_back({"busy-fanless", MetricDemo::busy, MetricHardware::fanless, false});
    pictures.push_back({"busy-unavailable", MetricDemo::busy, MetricHardware::unavailable, false});
    pictures.push_back({"busy-stale", MetricDemo::busy, MetricHardware::stale, false});
    for (const Picture &p : pictures) {
        // Set before the tiles are built, because the value carries over from the previous
        // picture.
        compact.set(p.compact);
        OverviewMetrics tiles(fixture(), true, compact);
        tiles.setDemo(p.demo);
        tiles.setHardware(p.hardware);
        // heightForWidth() is not positive when the layout has no height tied to its width, and
        // the size hint stands in. After settling, the height is set again from the hint for the
        // final layout, so the picture fits the tiles.
        tiles.resize(820, tiles.heightForWidth(820) > 0 ? tiles.heightForWidth(820) : tiles.sizeHint().height());
        settle(tiles);
        tiles.resize(820, tiles.sizeHint().height());
        artwork::writePictures(tiles, p.name, "overview-tiles");
    }
}

} // namespace
} // namespace caldrix
