/*
 * Draws one text in a palette colour and tells layouts how much room it needs. Setters that change
 * the size drop the measures they affect, then ask for a new layout and a repaint; the measures
 * are filled again when a layout next asks. Measuring and painting a wrapped text use the same
 * widow handling and line breaking, and must change together or the height reported is not the
 * height drawn. One-line fits are painted by paintLine, which elides or sets equal-width digits.
 */
#include "app/components/PaletteLabel.h"

#include "app/components/Fonts.h"
#include "app/components/OutsideText.h"
#include "app/components/Pixels.h"

#include <algorithm>
#include <cmath>
#include <QPainter>

namespace caldrix {

namespace {} // namespace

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
    m_hint.reset();
    m_heights.clear();
    setAccessibleName(text);
    updateGeometry();
    update();
}

void PaletteLabel::setMaximumLines(int lines) {
    // A negative count becomes 0, no limit. The hint is kept, since it measures the text as one
    // line whatever the limit.
    m_maximumLines = std::max(0, lines);
    m_heights.clear();
    updateGeometry();
    update();
}

QStringList PaletteLabel::lines(int width) const {
    if (m_fit != Fit::wrap)
        return {m_text};
    // 1000 stands for no limit. One-line fits were answered above with the whole text, before any
    // eliding.
    return wrappedLines(withoutWidow(m_text, m_font, width), m_font, width, m_maximumLines > 0 ? m_maximumLines : 1000);
}

void PaletteLabel::setColor(AdaptiveColor color) {
    m_color = color.text();
    update();
}

void PaletteLabel::setAlignment(Qt::Alignment horizontal) {
    m_alignment = horizontal & Qt::AlignHorizontal_Mask;
    update();
}

void PaletteLabel::setTabularDigits(bool tabular) {
    m_tabular = tabular && m_fit != Fit::wrap;
    m_hint.reset();
    updateGeometry();
    update();
}

double PaletteLabel::lineWidth() const {
    return m_tabular ? Fonts::monospacedDigitsWidth(m_font, m_text) : QFontMetricsF(m_font).horizontalAdvance(m_text);
}

QSize PaletteLabel::sizeHint() const {
    if (!m_hint) {
        QFontMetricsF metrics(m_font);
        // Rounded up, plus a spare pixel: a text 40.2 wide asks for 42.
        m_hint = QSize(ceiled(lineWidth()) + 1, ceiled(metrics.height()));
    }
    return *m_hint;
}

QSize PaletteLabel::minimumSizeHint() const {
    QSize hint = sizeHint();
    // A line fit refuses to be narrower than its text; the others may shrink to nothing in width
    // but keep one line of height.
    return m_fit == Fit::line ? hint : QSize(0, hint.height());
}

int PaletteLabel::heightForWidth(int width) const {
    auto found = m_heights.constFind(width);
    if (found != m_heights.constEnd())
        return *found;
    // Keeps at most 16 widths, so dragging a window edge doesn't grow the cache without end.
    // Clearing comes before the insert, so the new answer stays.
    if (m_heights.size() >= 16)
        m_heights.clear();
    return m_heights[width] = measureHeight(width);
}

int PaletteLabel::measureHeight(int width) const {
    QFontMetricsF metrics(m_font);
    if (m_fit == Fit::wrap && m_maximumLines > 0) {
        // The same line count and spacing as paintEvent uses: three lines at a spacing of 16.5
        // give 49.5, reported as 50. An empty result still counts as one line.
        auto count = static_cast<double>(std::max<qsizetype>(1, lines(std::max(1, width)).size()));
        return ceiled(count * metrics.lineSpacing());
    }
    QRectF bounds = metrics.boundingRect(QRectF(0, 0, std::max(1, width), 1e6), Qt::TextWordWrap,
                                         withoutWidow(m_text, m_font, width));
    return ceiled(std::max(bounds.height(), metrics.height()));
}

void PaletteLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setFont(m_font);
    painter.setPen(color());
    QRectF area(rect());
    switch (m_fit) {
    case Fit::wrap:
        if (m_maximumLines > 0) {
            QFontMetricsF metrics(m_font);
            // drawText with a point puts the baseline there, so the first line starts one ascent
            // down to have its top at 0.
            double baseline = metrics.ascent();
            for (const QString &line : lines(width())) {
                double left = 0;
                if (m_alignment & Qt::AlignHCenter)
                    left = (width() - metrics.horizontalAdvance(line)) / 2;
                else if (m_alignment & Qt::AlignRight)
                    left = width() - metrics.horizontalAdvance(line);
                painter.drawText(QPointF(left, baseline), line);
                baseline += metrics.lineSpacing();
            }
            break;
        }
        painter.drawText(area, m_alignment | Qt::AlignTop | Qt::TextWordWrap, withoutWidow(m_text, m_font, width()));
        break;
    case Fit::elide:
    case Fit::elideMiddle:
        paintLine(painter, area, m_fit == Fit::elide ? Qt::ElideRight : Qt::ElideMiddle);
        break;
    case Fit::line:
        paintLine(painter, area, Qt::ElideNone);
        break;
    }
}

void PaletteLabel::paintLine(QPainter &painter, const QRectF &area, Qt::TextElideMode elide) const {
    QFontMetricsF metrics(m_font);
    const double width = lineWidth();
    // A text cut short is no figure to line up: it is drawn as it comes.
    if (!m_tabular || (elide != Qt::ElideNone && width > area.width())) {
        const QString shown = elide == Qt::ElideNone ? m_text : metrics.elidedText(m_text, elide, area.width());
        painter.drawText(area, m_alignment | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        return;
    }
    double left = area.left();
    if (m_alignment & Qt::AlignHCenter)
        left += (area.width() - width) / 2;
    else if (m_alignment & Qt::AlignRight)
        left += area.width() - width;
    // Centres the line by its height, then goes down to the baseline: an area 20 high with a font
    // height of 14 and an ascent of 11 gives 3 + 11 = 14.
    const double baseline = area.top() + (area.height() - metrics.height()) / 2 + metrics.ascent();
    Fonts::drawMonospacedDigits(painter, QPointF(left, baseline), m_font, m_text);
}

} // namespace caldrix
