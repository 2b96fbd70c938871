#pragma once

#include <array>
#include <functional>
#include <optional>
#include <QLayout>
#include <QMargins>
#include <QRectF>
#include <QSizeF>
#include <vector>

namespace caldrix {

// Two top-aligned columns side by side: the first takes 58 % of the width
// left after the gap, the second 42 %, and both get the height of the taller.
// Only the first two items take part; later ones are neither measured nor
// placed. The two passes are pure functions; the layout applies them.
class BatteryColumns : public QLayout {
public:
    static constexpr double firstShare = 0.58;
    static constexpr double secondShare = 0.42;
    // The width asked for when none is proposed.
    static constexpr double fallbackWidth = 798;

    // The height an item takes at a width.
    using Measure = std::function<double(double width)>;

    // The column widths in width: 0 each when width is below spacing.
    static std::array<double, 2> widths(double width, double spacing);
    // The container's size: the proposed width (the fallback without one)
    // and the tallest paired item's height at its column width; the proposed
    // height plays no part.
    static QSizeF sizeThatFits(std::optional<double> proposedWidth, const std::vector<Measure> &items, double spacing);
    // Where each paired item goes in bounds: top-aligned, its column wide,
    // the bounds high, the second spacing to the right of the first.
    static std::vector<QRectF> placements(const QRectF &bounds, std::size_t items, double spacing);

    explicit BatteryColumns(double spacing = 16, QWidget *parent = nullptr);
    ~BatteryColumns() override;

    double columnSpacing() const { return m_spacing; }
    // The room each item draws outside its column (a card's shadow): items
    // get their column grown by it, and the layout keeps it around them.
    void setItemOutsets(QMargins outsets);

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override { return static_cast<int>(m_items.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    void setGeometry(const QRect &rect) override;

private:
    std::vector<Measure> measures() const;

    double m_spacing;
    QMargins m_outsets;
    std::vector<QLayoutItem *> m_items; // Owned.
};

} // namespace caldrix
