/*
 * Tests a list that makes widgets only for rows in or near the view, and keeps those widgets and
 * the scroll position when its rows are set again. The fixture holds the ids and heights; its
 * three callbacks make, update or measure a row from them and count each call. Most positions
 * follow from one sum: a row of 40 and a spacing of 2 make a step of 42, below a top margin of 8.
 * A test changes the ids or heights first and then hands the ids to the list, since the callbacks
 * look rows up by index.
 */
#include "app/components/LazyRowList.h"

#include "app/components/EmptyState.h"
#include "EventLoop.h"
#include "ListFixtures.h"

#include <algorithm>
#include <map>
#include <QScrollBar>

namespace caldrix::lists {
namespace {

// A row whose height the test sets.
class TestRow : public QWidget {
public:
    explicit TestRow(int height) : m_height(height) { setFocusPolicy(Qt::TabFocus); }
    // updateGeometry() only tells the parent that the hint has changed. The new height counts once
    // the list has reacted to that.
    void setHeight(int height) {
        m_height = height;
        updateGeometry();
    }
    QSize sizeHint() const override { return {100, m_height}; }

private:
    int m_height;
};

// The rows: ids with their heights; counts what the list asks for.
class LazyRowListTest : public ::testing::Test {
protected:
    LazyRowListTest() {
        list.setSpacing(2);
        list.setContentMargins(QMargins(16, 8, 16, 8));
        list.resize(400, 600);
    }

    // count is the end of the range, not the number of rows: show(1000, 100) gives the ids 100 to
    // 999.
    void show(int count, int from = 0) {
        ids.clear();
        for (int index = from; index < count; ++index)
            ids.push_back(std::to_string(index));
        list.setRows(ids);
    }

    int heightOf(const std::string &id) const {
        auto found = heights.find(id);
        return found == heights.end() ? 40 : found->second;
    }

    Environment environment;
    std::vector<std::string> ids;
    std::map<std::string, int> heights;
    int made = 0;
    int updated = 0;
    int measuredWithout = 0;
    // Declared last, because its callbacks use the members above: those exist before the list and
    // outlive it.
    LazyRowList list{LazyRowList::Rows{[this](std::size_t index) -> QWidget * {
                                           ++made;
                                           return new TestRow(heightOf(ids[index]));
                                       },
                                       [this](QWidget *row, std::size_t index) {
                                           ++updated;
                                           // The cast holds because the first callback makes
                                           // nothing but TestRows.
                                           static_cast<TestRow *>(row)->setHeight(heightOf(ids[index]));
                                       },
                                       [this](std::size_t index, int) {
                                           ++measuredWithout;
                                           return heightOf(ids[index]);
                                       }}};
};

TEST_F(LazyRowListTest, AThousandRowsBuildOnlyTheViewAndItsMargin) {
    list.show();
    show(1000);
    int viewport = list.viewport()->height();
    // 8 + 40000 + 1998 + 8 = 42014; the spacing lies between rows, so there is one gap fewer than
    // rows.
    EXPECT_EQ(list.contentHeight(), 8 + 1000 * 40 + 999 * 2 + 8);
    EXPECT_EQ(list.verticalScrollBar()->maximum(), list.contentHeight() - viewport);
    // The view and the margin on both sides in steps of 42, and two more for rows cut by an edge.
    int near = (viewport + 2 * LazyRowList::overscan) / 42 + 2;
    EXPECT_LE(static_cast<int>(list.builtCount()), near);
    EXPECT_GE(static_cast<int>(list.builtCount()), viewport / 42);
    ASSERT_NE(list.rowWidget("0"), nullptr);
    EXPECT_EQ(list.rowWidget("0")->geometry(), QRect(16, 8, list.viewport()->width() - 32, 40));
    EXPECT_EQ(list.rowWidget("1")->geometry().top(), 50);
    EXPECT_EQ(list.rowWidget("500"), nullptr);
    EXPECT_LE(made, near);

    // Far down: the rows there are built, those at the top dropped.
    list.verticalScrollBar()->setValue(8 + 500 * 42);
    ASSERT_NE(list.rowWidget("500"), nullptr);
    EXPECT_EQ(list.rowWidget("500")->geometry().top(), 0);
    EXPECT_EQ(list.rowWidget("0"), nullptr);
    EXPECT_LE(static_cast<int>(list.builtCount()), near);
    EXPECT_EQ(list.topRow()->id, "500");
}

TEST_F(LazyRowListTest, APublishUpdatesKeptRowsInPlace) {
    list.show();
    show(1000);
    QWidget *first = list.rowWidget("0");
    int madeBefore = made;
    show(1000);
    EXPECT_EQ(list.rowWidget("0"), first);
    EXPECT_EQ(made, madeBefore) << "no row made again";
    // The count covers both calls, so the first one made its rows without updating them and the
    // second updated each built row once.
    EXPECT_EQ(updated, static_cast<int>(list.builtCount()));
    // Measuring each row again on the second call would bring the count near 2000.
    EXPECT_LT(measuredWithout, 1100) << "heights of rows out of view are kept, not measured again";
}

TEST_F(LazyRowListTest, AGrowingRowChangesTheScrollRange) {
    list.show();
    show(100);
    int range = list.verticalScrollBar()->maximum();
    // Through an update.
    heights["3"] = 90;
    show(100);
    EXPECT_EQ(list.verticalScrollBar()->maximum(), range + 50);
    // Rows 0 to 2 take 42 each and row 3 takes 90 + 2, so row 4 begins at 226.
    EXPECT_EQ(list.rowWidget("4")->geometry().top(), 8 + 3 * 42 + 92);
    // By itself, as a row does when its text wraps anew.
    static_cast<TestRow *>(list.rowWidget("5"))->setHeight(70);
    // The request for a new layout is a posted event, hence the wait. Row 5 adds 30 to the 50 from
    // before; the heights map still says 40, so the list has to ask the widget.
    ASSERT_TRUE(waitUntil([&] { return list.verticalScrollBar()->maximum() == range + 80; }));
    EXPECT_EQ(list.rowWidget("6")->geometry().top(), 8 + 4 * 42 + 92 + 72);
}

TEST_F(LazyRowListTest, RemovingRowsAboveKeepsTheTopRowInPlace) {
    list.show();
    show(1000);
    // Row 300 begins at 8 + 300 * 42 = 12608, so its first 10 pixels are scrolled out of view.
    list.verticalScrollBar()->setValue(8 + 300 * 42 + 10);
    ASSERT_EQ(list.topRow()->id, "300");
    QWidget *top = list.rowWidget("300");
    int y = top->geometry().top();
    // A hundred rows above go, so the scroll value has to fall by 4200 for row 300 to stay where
    // it is.
    show(1000, 100);
    EXPECT_EQ(list.topRow()->id, "300");
    EXPECT_EQ(list.topRow()->offset, 10);
    EXPECT_EQ(list.rowWidget("300"), top);
    EXPECT_EQ(top->geometry().top(), y);

    // The top row itself goes: the next one that stays takes its place.
    ids.erase(std::find(ids.begin(), ids.end(), "300"));
    list.setRows(ids);
    EXPECT_EQ(list.topRow()->id, "301");
    // The 10 pixels belonged to the removed row and are not carried over to row 301.
    EXPECT_EQ(list.topRow()->offset, 0);
}

TEST_F(LazyRowListTest, AReorderKeepsTheOffsetAndTheTopStaysTheTop) {
    list.show();
    show(1000);
    list.verticalScrollBar()->setValue(5000);
    // A sort by figures: the rows change places, the view does not move.
    std::reverse(ids.begin(), ids.end());
    list.setRows(ids);
    // Row 118 was at the top and is now at index 881; following it would throw the view far down
    // the list.
    EXPECT_EQ(list.verticalScrollBar()->value(), 5000);

    // At the top, new rows above show.
    list.verticalScrollBar()->setValue(0);
    // At 0 the list holds on to the edge, not to the row there, which would have pushed the new
    // row out of sight.
    ids.insert(ids.begin(), "new");
    list.setRows(ids);
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);
    EXPECT_EQ(list.topRow()->id, "new");
}

TEST_F(LazyRowListTest, AFocusedRowBeyondTheEdgeScrollsIntoView) {
    list.show();
    list.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return list.isActiveWindow(); }));
    show(100);
    int viewport = list.viewport()->height();
    int below = viewport / 42 + 1; // built in the margin, out of view
    QWidget *row = list.rowWidget(std::to_string(below));
    ASSERT_NE(row, nullptr);
    row->setFocus(Qt::TabFocusReason);
    // Just far enough for the row's bottom to meet the view's. With a view of 600, row 15 begins
    // at 638 and the value is 78.
    EXPECT_EQ(list.verticalScrollBar()->value(), 8 + below * 42 + 40 - viewport);
    EXPECT_EQ(row->geometry().bottom() + 1, viewport);
    list.rowWidget("0")->setFocus(Qt::BacktabFocusReason);
    // Scrolling back stops at the row's top edge, so the margin of 8 above it stays hidden.
    EXPECT_EQ(list.verticalScrollBar()->value(), 8);
}

TEST_F(LazyRowListTest, ThePlaceholderShowsWhileThereAreNoRows) {
    auto *empty = new EmptyState("No matches", "Try another search or clear the filters.", "magnifyingglass");
    list.setPlaceholder(empty);
    list.show();
    show(0);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->geometry(), list.viewport()->rect());
    show(3);
    EXPECT_FALSE(empty->isVisible());
    EXPECT_EQ(list.builtCount(), 3u);
}

} // namespace
} // namespace caldrix::lists
