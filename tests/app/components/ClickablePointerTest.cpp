/*
 * Checks that a widget shows the pointing hand while enabled and the arrow while disabled, whether
 * by itself or through an ancestor. The tests run once per kind: a plain widget passed to
 * clickablePointer, and a SheetButton as constructed. The fixture builds a new window and widget
 * for each test, and two helpers read the cursor back.
 */
#include "app/components/ClickablePointer.h"

#include "app/components/SheetButton.h"
#include "ComponentProbes.h"
#include "OffscreenApplication.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <QApplication>
#include <QWidget>
#include <string>

namespace caldrix {
namespace {

// The attribute is tested as well, because cursor() on a widget without its own cursor returns the
// parent's.
bool showsHand(const QWidget &widget) {
    return widget.testAttribute(Qt::WA_SetCursor) && widget.cursor().shape() == Qt::PointingHandCursor;
}

// No cursor of its own, so the default arrow of the window shows.
bool showsArrow(const QWidget &widget) {
    return !widget.testAttribute(Qt::WA_SetCursor) && widget.cursor().shape() == Qt::ArrowCursor;
}

struct PointerKind {
    std::string name;
    std::function<QWidget *(QWidget *parent)> make;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages.
void PrintTo(const PointerKind &kind, std::ostream *out) {
    *out << kind.name;
}

QWidget *pointedWidget(QWidget *parent) {
    auto *widget = new QWidget(parent);
    clickablePointer(widget);
    return widget;
}

QWidget *sheetButton(QWidget *parent) {
    return new SheetButton(SheetButton::Look::bordered, parent);
}

// Both ways of getting the behaviour, each inside a parent window.
class ClickablePointer : public ::testing::TestWithParam<PointerKind> {
protected:
    void SetUp() override {
        application();
        window = std::make_unique<QWidget>();
        widget = GetParam().make(window.get());
    }

    // Owns widget through the Qt parent link, so widget must not be deleted separately.
    std::unique_ptr<QWidget> window;
    QWidget *widget = nullptr;
};

TEST_P(ClickablePointer, FollowsItsOwnEnabledState) {
    EXPECT_TRUE(showsHand(*widget));
    widget->setEnabled(false);
    EXPECT_TRUE(showsArrow(*widget));
    widget->setEnabled(true);
    EXPECT_TRUE(showsHand(*widget));
}

TEST_P(ClickablePointer, FollowsADisabledAncestor) {
    auto *middle = new QWidget(window.get());
    // Puts a level between the two, so the window's state has to pass through middle.
    widget->setParent(middle);
    window->setEnabled(false);
    EXPECT_TRUE(showsArrow(*widget));
    window->setEnabled(true);
    EXPECT_TRUE(showsHand(*widget));

    // Disabled on its own as well: enabling the ancestor leaves it disabled.
    window->setEnabled(false);
    widget->setEnabled(false);
    window->setEnabled(true);
    EXPECT_TRUE(showsArrow(*widget));
    widget->setEnabled(true);
    EXPECT_TRUE(showsHand(*widget));
}

TEST_P(ClickablePointer, MadeInsideADisabledParentStartsWithTheArrow) {
    QWidget disabled;
    // Disabled before the widget is made, so the arrow must come from the state at creation, not
    // from a later switch.
    disabled.setEnabled(false);
    QWidget *inside = GetParam().make(&disabled);
    EXPECT_TRUE(showsArrow(*inside));
    disabled.setEnabled(true);
    EXPECT_TRUE(showsHand(*inside));
}

// A button that has the behaviour of its own may get the function again.
TEST_P(ClickablePointer, ARepeatedCallAddsNothing) {
    // The count is taken after this call, so only what the next one adds is measured.
    clickablePointer(widget);
    auto childrenBefore = widget->children().size();
    clickablePointer(widget);
    EXPECT_EQ(widget->children().size(), childrenBefore);
    widget->setEnabled(false);
    EXPECT_TRUE(showsArrow(*widget));
    widget->setEnabled(true);
    EXPECT_TRUE(showsHand(*widget));
}

// The names become test name suffixes, as in
// Kinds/ClickablePointer.ARepeatedCallAddsNothing/Widget, so they must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(Kinds, ClickablePointer,
                         ::testing::Values(PointerKind{"Widget", pointedWidget},
                                           PointerKind{"SheetButton", sheetButton}),
                         [](const ::testing::TestParamInfo<PointerKind> &info) { return info.param.name; });

} // namespace
} // namespace caldrix
