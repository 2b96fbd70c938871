#include "app/components/DetailsButton.h"

#include "EventLoop.h"
#include "RenderingApplication.h"

#include <gtest/gtest.h>
#include <map>
#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

namespace caldrix {
namespace {

// A label that paints itself whole, as a moving tile does on every frame.
class PaintedLabel : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(40, 90, 160)); }
};

// Paint events per widget.
class PaintCounts : public QObject {
public:
    std::map<const QObject *, int> counts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            ++counts[watched];
        return false;
    }
};

// The ring sits above the label over the whole button: while it is shown,
// every repaint under it paints it too. So it is shown only with focus, and
// still drawn then.
TEST(DetailsButtonRing, ShownAndDrawnOnlyWithFocus) {
    renderingApplication();
    QWidget host;
    auto *column = new QVBoxLayout(&host);
    auto *label = new PaintedLabel;
    auto *button = new DetailsButton(label);
    auto *other = new DetailsButton(new PaintedLabel);
    column->addWidget(button);
    column->addWidget(other);
    host.resize(200, 160);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return host.isActiveWindow(); }));
    // Activation hands focus to the first button.
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    QWidget *ring = nullptr;
    for (QWidget *child : button->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (child != label)
            ring = child;
    ASSERT_NE(ring, nullptr);
    PaintCounts paints;
    label->installEventFilter(&paints);
    ring->installEventFilter(&paints);
    QImage unfocused = host.grab().toImage();

    label->update();
    ASSERT_TRUE(waitUntil([&] { return paints.counts[label] > 0; }));
    EXPECT_FALSE(ring->isVisible());
    EXPECT_EQ(paints.counts[ring], 0) << "a label's frame paints no ring";

    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button->hasFocus());
    EXPECT_TRUE(ring->isVisible());
    EXPECT_NE(host.grab().toImage(), unfocused) << "the ring is drawn";

    other->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(ring->isVisible());
    paints.counts.clear();
    label->update();
    ASSERT_TRUE(waitUntil([&] { return paints.counts[label] > 0; }));
    EXPECT_EQ(paints.counts[ring], 0);
    QImage ringOfOther = host.grab().toImage();
    other->clearFocus();
    EXPECT_EQ(host.grab().toImage(), unfocused) << "no ring is left behind";
    EXPECT_NE(ringOfOther, unfocused);
}

} // namespace
} // namespace caldrix
