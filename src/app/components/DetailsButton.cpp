#include "app/components/DetailsButton.h"

#include "app/components/Buttons.h"
#include "app/components/ClickablePointer.h"

#include <QEvent>
#include <QPainter>
#include <QPaintEvent>

namespace caldrix {

namespace {

// Drawn above the label, which would cover a ring its button drew.
class FocusRing : public QWidget {
public:
    explicit FocusRing(QWidget *button) : QWidget(button), m_button(button) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *event) override {
        if (!m_button->hasFocus())
            return;
        // The ring keeps to the edges and the rounded corners; what moves
        // inside, away from them, needs no new ring on every frame.
        constexpr int clear = 3 + int(radius * 1.6);
        if (rect().adjusted(clear, clear, -clear, -clear).contains(event->region().boundingRect()))
            return;
        QPainter painter(this);
        paintFocusRing(painter, m_button, radius);
    }

private:
    static constexpr double radius = 10;
    QWidget *m_button; // Not owned: the parent.
};

} // namespace

DetailsButton::DetailsButton(QWidget *label, QWidget *parent)
    : QAbstractButton(parent), m_label(label), m_ring(new FocusRing(this)) {
    m_label->setParent(this);
    // Shown only with focus: a ring over the label, even one that draws
    // nothing, is painted again with every frame of what moves under it.
    m_ring->hide();
    m_ring->raise();
    setFocusPolicy(Qt::TabFocus);
    QSizePolicy policy = m_label->sizePolicy();
    setSizePolicy(policy);
    clickablePointer(this);
}

QSize DetailsButton::sizeHint() const {
    return m_label->sizeHint();
}
QSize DetailsButton::minimumSizeHint() const {
    return m_label->minimumSizeHint();
}
bool DetailsButton::hasHeightForWidth() const {
    return m_label->hasHeightForWidth();
}
int DetailsButton::heightForWidth(int width) const {
    return m_label->heightForWidth(width);
}

// The label's hints are this button's: a change to them is its own.
bool DetailsButton::event(QEvent *event) {
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QAbstractButton::event(event);
}

void DetailsButton::paintEvent(QPaintEvent *) {}

void DetailsButton::resizeEvent(QResizeEvent *) {
    m_label->setGeometry(rect());
    m_ring->setGeometry(rect());
}

void DetailsButton::focusInEvent(QFocusEvent *event) {
    QAbstractButton::focusInEvent(event);
    m_ring->show();
    m_ring->update();
}

void DetailsButton::focusOutEvent(QFocusEvent *event) {
    QAbstractButton::focusOutEvent(event);
    m_ring->hide();
}

} // namespace caldrix
