/*
 * Places two items side by side in fixed shares of the width and makes both as high as the taller.
 * The static functions do the arithmetic on column sizes without outsets; the QLayout methods
 * strip the outsets before calling them and add them back afterwards. Measuring and placing share
 * widths(), so an item is placed in the column it was measured for.
 */
#include "app/battery/views/BatteryColumns.h"

#include <algorithm>
#include <cmath>
#include <QWidget>

namespace caldrix {

// With a width of 798 and spacing 16, 782 is left and the columns are 453.56 and 328.44.
std::array<double, 2> BatteryColumns::widths(double width, double spacing) {
    double inner = std::max(0.0, width - spacing);
    return {inner * firstShare, inner * secondShare};
}

QSizeF BatteryColumns::sizeThatFits(std::optional<double> proposedWidth, const std::vector<Measure> &items,
                                    double spacing) {
    double width = proposedWidth.value_or(fallbackWidth);
    std::array<double, 2> columns = widths(width, spacing);
    double height = 0;
    for (std::size_t at = 0; at < std::min<std::size_t>(items.size(), columns.size()); ++at)
        height = std::max(height, items[at](columns[at]));
    return {width, height};
}

std::vector<QRectF> BatteryColumns::placements(const QRectF &bounds, std::size_t items, double spacing) {
    std::array<double, 2> columns = widths(bounds.width(), spacing);
    std::vector<QRectF> placed;
    double x = bounds.left();
    for (std::size_t at = 0; at < std::min<std::size_t>(items, columns.size()); ++at) {
        placed.emplace_back(x, bounds.top(), columns[at], bounds.height());
        x += spacing + columns[at];
    }
    return placed;
}

BatteryColumns::BatteryColumns(double spacing, QWidget *parent) : QLayout(parent), m_spacing(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

BatteryColumns::~BatteryColumns() {
    for (QLayoutItem *item : m_items)
        delete item;
}

void BatteryColumns::setItemOutsets(QMargins outsets) {
    m_outsets = outsets;
    invalidate();
}

void BatteryColumns::addItem(QLayoutItem *item) {
    m_items.push_back(item);
    invalidate();
}

QLayoutItem *BatteryColumns::itemAt(int index) const {
    return index >= 0 && index < count() ? m_items[static_cast<std::size_t>(index)] : nullptr;
}

// Ownership passes to the caller, since the destructor deletes only what is still listed. Later
// items move up, so taking one of the first two brings a third item into the pair.
QLayoutItem *BatteryColumns::takeAt(int index) {
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem *taken = m_items[static_cast<std::size_t>(index)];
    m_items.erase(m_items.begin() + index);
    invalidate();
    return taken;
}

// Each item's height at a column width, without its outsets.
std::vector<BatteryColumns::Measure> BatteryColumns::measures() const {
    std::vector<Measure> made;
    int horizontal = m_outsets.left() + m_outsets.right();
    int vertical = m_outsets.top() + m_outsets.bottom();
    for (QLayoutItem *item : m_items)
        made.push_back([item, horizontal, vertical](double width) {
            // The item is asked at its outer width, then its vertical outsets are taken off again:
            // a column of 453.56 with 10 on each side asks at 473. Rounding down avoids measuring
            // wrapped content at more width than the column has.
            int outer = static_cast<int>(std::floor(width)) + horizontal;
            int height = item->hasHeightForWidth() ? item->heightForWidth(outer) : item->sizeHint().height();
            return double(std::max(0, height - vertical));
        });
    return made;
}

int BatteryColumns::heightForWidth(int width) const {
    double inner = width - m_outsets.left() - m_outsets.right();
    QSizeF size = sizeThatFits(inner, measures(), m_spacing);
    return static_cast<int>(std::ceil(size.height())) + m_outsets.top() + m_outsets.bottom();
}

QSize BatteryColumns::sizeHint() const {
    QSizeF size = sizeThatFits(std::nullopt, measures(), m_spacing);
    return {static_cast<int>(std::ceil(size.width())) + m_outsets.left() + m_outsets.right(),
            static_cast<int>(std::ceil(size.height())) + m_outsets.top() + m_outsets.bottom()};
}

// Zero lets a parent shrink the layout below what its items ask for.
QSize BatteryColumns::minimumSize() const {
    return {0, 0};
}

void BatteryColumns::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    QRectF bounds = QRectF(rect).marginsRemoved(QMarginsF(m_outsets));
    std::vector<QRectF> placed = placements(bounds, m_items.size(), m_spacing);
    // Grown rectangles may overlap in the gap, which leaves the columns themselves exactly the
    // spacing apart before rounding. The loop runs over placed, which has two entries at most, so
    // later items keep their old geometry.
    for (std::size_t at = 0; at < placed.size(); ++at)
        m_items[at]->setGeometry(placed[at].marginsAdded(QMarginsF(m_outsets)).toRect());
}

} // namespace caldrix
