// A tile's help panel opened anywhere on a screen stays inside its available
// area, shortened and scrolling where the screen is too small, so its last
// question can always be reached.
#include "app/components/MetricHelpPanel.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/MetricPopover.h"
#include "app/overview/views/MemoryReadingsView.h"
#include "HelpPanelProbes.h"
#include "OverviewUnits.h"
#include "RenderingApplication.h"
#include "WidgetEvents.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

namespace caldrix {
namespace {

// No reading is missing here: 12 GiB of RAM in use, 2 GiB of it compressed, and 1.5 GiB of swap.
// The half survives because 3 * GiB is worked out before the division by 2.
MemoryReadings placementReadings() {
    MemoryReadings made;
    made.processTotal = 20 * GiB;
    made.physicalMemory = 16 * GiB;
    made.memory = SystemMemorySnapshot{12 * GiB, 2 * GiB, 3 * GiB / 2};
    made.layerScaleGB = 16;
    return made;
}

struct Screen {
    const char *name;
    QRect available; // a 28 px panel at the top
};

struct TileSpot {
    const char *name;
    double at; // the tile's top, as a share of the available height
};

// GoogleTest finds PrintTo through the parameter's own namespace, so it has to stay beside the
// struct. Failures then name the screen instead of dumping its bytes.
void PrintTo(const Screen &screen, std::ostream *out) {
    *out << screen.name;
}
void PrintTo(const TileSpot &tile, std::ostream *out) {
    *out << tile.name;
}

class HelpPanelFitsTheScreen : public ::testing::TestWithParam<std::tuple<Screen, TileSpot>> {
protected:
    void SetUp() override {
        renderingApplication();
        window = std::make_unique<QWidget>();
    }
    void TearDown() override {
        // The popover goes first, while the window that holds its anchor still exists. If it has
        // already been destroyed the pointer is null, and deleting null does nothing.
        delete popover.data();
        // Both sources are static and outlive the test, so the lambdas are dropped here; otherwise
        // the next test would start with this screen's area.
        MetricPopover::setScreenAreaSource({});
        MetricHelpPanel::setScreenHeightSource({});
    }

    std::unique_ptr<QWidget> window;
    QPointer<MetricPopover> popover;
};

TEST_P(HelpPanelFitsTheScreen, InsideTheAreaWithTheLastQuestionInReach) {
    auto [screen, tile] = GetParam();
    QRect area = screen.available;
    // Both sources are set before the panel and the popover are built, so neither can measure the
    // real screen first.
    MetricPopover::setScreenAreaSource([area] { return std::optional<QRect>(area); });
    MetricHelpPanel::setScreenHeightSource([area] { return std::optional<double>(area.height()); });

    // The memory tile's ⓘ, 16 px high, with every section open.
    window->setGeometry(area.left() + 10, area.top() + int(tile.at * area.height()), 300, 40);
    auto *anchor = new QWidget(window.get());
    // On the small screen at the bottom spot the window's top is 28 + int(0.9 * 692) = 650. The
    // anchor then covers y 662 to 677 in an area that ends at 719, which leaves about 40 px below
    // it.
    anchor->setGeometry(250, 12, 16, 16);
    settle(*window);
    auto *view = new MemoryReadingsView(placementReadings(), false);
    view->parts().explanation->setExpanded(true);
    view->parts().advice->disclosure()->setExpanded(true);
    popover = new MetricPopover(view, {});
    popover->showBy(anchor);
    // Layout and resize work is posted as events that can post more, so one pass may not reach the
    // final geometry.
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();

    QRect placed = popover->geometry();
    EXPECT_TRUE(area.contains(placed)) << "placed at " << placed.x() << "," << placed.y() << " " << placed.width()
                                       << "x" << placed.height();

    // The last question, scrolled to, shows whole in the panel's viewport.
    QScrollArea *scroll = view->parts().panel->scrollArea();
    ASSERT_NE(scroll, nullptr);
    // Where the whole panel fits, the maximum is 0 and this moves nothing.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    QWidget *last = view->parts().advice;
    QRect inViewport(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(inViewport))
        << "advice at " << inViewport.y() << ".." << inViewport.bottom() << " of " << scroll->viewport()->height();
}

// Two screens by three spots make six tests with names such as SmallBottom. GoogleTest accepts
// only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(
    Screens, HelpPanelFitsTheScreen,
    ::testing::Combine(::testing::Values(Screen{"Large", QRect(0, 28, 1600, 972)},
                                         Screen{"Small", QRect(0, 28, 1280, 692)}),
                       ::testing::Values(TileSpot{"Top", 0.03}, TileSpot{"Middle", 0.45}, TileSpot{"Bottom", 0.9})),
    [](const auto &info) { return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name; });

} // namespace
} // namespace caldrix
