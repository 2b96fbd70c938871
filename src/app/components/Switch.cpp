/*
 * Paints a labelled on/off switch on top of QAbstractButton, which handles clicks, keys and the
 * checked state. sizeHint() reserves room for label, gap and track, and paintEvent() divides the
 * actual width the same way, so the two must change together. No state is kept here: the look
 * follows from isChecked(), isDown() and isEnabled() at each paint.
 */
#include "app/components/Switch.h"

#include "app/components/Buttons.h"
#include "app/components/Cards.h"
#include "app/components/ClickablePointer.h"
#include "app/components/Fonts.h"
#include "app/components/Palette.h"

#include <cmath>
#include <QFontMetricsF>
#include <QPainter>

namespace caldrix {

namespace {

constexpr double switchLabelGap = 10;

} // namespace

Switch::Switch(const QString &text, QWidget *parent) : QAbstractButton(parent) {
    setText(text);
    setCheckable(true);
    setFont(Fonts::system(11));
    setFocusPolicy(Qt::TabFocus);
    // The width may grow with the layout; the extra space falls between the label and the track.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    clickablePointer(this);
}

QSize Switch::sizeHint() const {
    QFontMetricsF metrics(font());
    double width = metrics.horizontalAdvance(text()) + switchLabelGap + trackWidth;
    // A label 50.2 wide gives 50.2 + 10 + 26 = 86.2, rounded up to 87, plus 1. The height is at
    // least 15 + 4 = 19, which leaves room around the track with a small font.
    return {static_cast<int>(std::ceil(width)) + 1,
            static_cast<int>(std::ceil(std::max<double>(metrics.height(), trackHeight + 4)))};
}

void Switch::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.4);
    QRectF bounds(rect());
    painter.setFont(font());
    painter.setPen(Palette::primary.in(this));
    painter.drawText(bounds.adjusted(0, 0, -(trackWidth + switchLabelGap), 0), Qt::AlignLeft | Qt::AlignVCenter,
                     text());

    // In a switch of 88 x 19 the track spans 62 to 88 across and starts at 2 from the top.
    QRectF track(bounds.right() - trackWidth, (bounds.height() - trackHeight) / 2, trackWidth, trackHeight);
    // Off is a state too: its track reads at 3:1 on the grounds a switch sits on.
    QColor fill = isChecked() ? Palette::orange.in(this) : Palette::tertiaryGlyph.in(this);
    if (isDown())
        fill = fill.darker(115);
    painter.fillPath(continuousRoundedRect(track, trackHeight / 2.0), fill);
    // The knob is 15 - 3 = 12 across, with 1.5 free around it. With the track at 62 to 88 its left
    // edge is at 88 - 1.5 - 12 = 74.5 when on and at 63.5 when off.
    double knob = trackHeight - 3;
    double left = isChecked() ? track.right() - 1.5 - knob : track.left() + 1.5;
    // The pen still holds the label's colour and would outline the knob.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(left, track.top() + 1.5, knob, knob));
    paintFocusRing(painter, this, 6);
}

} // namespace caldrix
