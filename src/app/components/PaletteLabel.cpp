#include "PaletteLabel.h"

#include "Pixels.h"

#include <algorithm>
#include <cmath>
#include <QPainter>

namespace caldrix {

namespace {

} // namespace

PaletteLabel::PaletteLabel(QFont font, AdaptiveColor color, Fit fit, QWidget *parent)
    : QWidget(parent), m_font(std::move(font)), m_color(color.text()), m_fit(fit) {
    // A wrapping label may grow past its one-line hint to its height for the
    // width; a fixed policy would hold it to one line.
    QSizePolicy policy(QSizePolicy::Preferred, fit == Fit::wrap ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(fit == Fit::wrap);
    setSizePolicy(policy);
}

void PaletteLabel::setText(const QString &text) {
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void PaletteLabel::setColor(AdaptiveColor color) {
    m_color = color.text();
    update();
}

void PaletteLabel::setAlignment(Qt::Alignment horizontal) {
    m_alignment = horizontal & Qt::AlignHorizontal_Mask;
    update();
}

QSize PaletteLabel::sizeHint() const {
    QFontMetricsF metrics(m_font);
    return {ceiled(metrics.horizontalAdvance(m_text)) + 1, ceiled(metrics.height())};
}

QSize PaletteLabel::minimumSizeHint() const {
    QSize hint = sizeHint();
    return m_fit == Fit::line ? hint : QSize(0, hint.height());
}

int PaletteLabel::heightForWidth(int width) const {
    QFontMetricsF metrics(m_font);
    QRectF bounds = metrics.boundingRect(QRectF(0, 0, std::max(1, width), 1e6), Qt::TextWordWrap, m_text);
    return ceiled(std::max(bounds.height(), metrics.height()));
}

void PaletteLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setFont(m_font);
    painter.setPen(color());
    QRectF area(rect());
    switch (m_fit) {
    case Fit::wrap:
        painter.drawText(area, m_alignment | Qt::AlignTop | Qt::TextWordWrap, m_text);
        break;
    case Fit::elide:
        painter.drawText(area, m_alignment | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetricsF(m_font).elidedText(m_text, Qt::ElideRight, area.width()));
        break;
    case Fit::line:
        painter.drawText(area, m_alignment | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
        break;
    }
}

} // namespace caldrix
