/*
 * Sizes and paints a check box by hand on top of QAbstractButton, which keeps the checked and
 * pressed states and toggles on a click. sizeHint and paintEvent share boxSide and labelGap, so a
 * change to where the label is painted has to be matched in the width asked for.
 */
#include "app/components/CheckBox.h"

#include "app/components/Buttons.h"
#include "app/components/Cards.h"
#include "app/components/ClickablePointer.h"
#include "app/components/Fonts.h"
#include "app/components/Palette.h"
#include "app/components/Symbols.h"

#include <algorithm>
#include <cmath>
#include <QFontMetricsF>
#include <QPainter>

namespace caldrix {

namespace {

constexpr double labelGap = 6;
// The corners of the list rows' selection squares, so a check box reads the same in
// a list and in a form.
constexpr double boxRadius = 2.5;

} // namespace

CheckBox::CheckBox(const QString &text, QWidget *parent) : QAbstractButton(parent) {
    setText(text);
    setCheckable(true);
    setFont(Fonts::system(11));
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    clickablePointer(this);
}

QSize CheckBox::sizeHint() const {
    QFontMetricsF metrics(font());
    // The box starts at x = 1 and the label at 1 + 14 + 6 = 21, so box, gap and text advance,
    // rounded up, need 2 more: one pixel on the left and one spare on the right.
    double width = boxSide + labelGap + metrics.horizontalAdvance(text());
    return {static_cast<int>(std::ceil(width)) + 2,
            static_cast<int>(std::ceil(std::max<double>(metrics.height(), boxSide + 4)))};
}

void CheckBox::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.4);
    QRectF bounds(rect());
    QRectF box(1, (bounds.height() - boxSide) / 2, boxSide, boxSide);
    bool dark = Palette::scheme(this) == ColorScheme::dark;
    if (isChecked()) {
        QColor fill = Palette::orange.in(this);
        if (isDown())
            fill = fill.darker(115);
        painter.fillPath(continuousRoundedRect(box, boxRadius), fill);
        Symbols::draw(painter, box.adjusted(2.5, 2.5, -2.5, -2.5), "checkmark", Palette::onAccent.in(this));
    } else {
        painter.fillPath(continuousRoundedRect(box, boxRadius), dark ? QColor(255, 255, 255, 20) : QColor(Qt::white));
        QColor border = dark ? QColor(255, 255, 255, 90) : QColor(0, 0, 0, 90);
        if (isDown())
            border = Palette::orange.in(this);
        painter.setPen(QPen(border, 1));
        painter.setBrush(Qt::NoBrush);
        // A pen straddles its path, so half a pixel inward keeps the 1-wide border within the box
        // and both states the same outer size; the radius shrinks by as much to stay concentric.
        painter.drawPath(continuousRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), boxRadius - 0.5));
    }
    painter.setFont(font());
    painter.setPen(Palette::primary.in(this));
    painter.drawText(bounds.adjusted(box.right() + labelGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    paintFocusRing(painter, this, 4);
}

} // namespace caldrix
