/*
 * Draws a one-line button that mirrors the updater's available version. A version or language
 * change runs follow, which resets the text, visibility and geometry together; sizeHint then
 * measures that text and paintEvent lays it out between two symbols. A click goes to the updater's
 * check action and changes nothing here directly.
 */
#include "app/updates/views/UpdateBanner.h"

#include "app/components/ClickablePointer.h"
#include "app/components/Fonts.h"
#include "app/components/Palette.h"
#include "app/components/Symbols.h"
#include "app/text/AppLocalization.h"
#include "app/updates/AppUpdater.h"

#include <cmath>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace caldrix {

UpdateBanner::UpdateBanner(AppUpdater &updater, bool compact, QWidget *parent)
    : QAbstractButton(parent), m_updater(updater), m_compact(compact) {
    setFont(Fonts::system(fontSize(), QFont::Medium));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleDescription(lookedUp("Download and install the update inside the app"));
    clickablePointer(this);
    connect(this, &QAbstractButton::clicked, this, [this] { checkForUpdates(m_updater); });
    m_version = m_updater.availableVersion.observe([this] { follow(); });
    onLanguageChange(this, [this] { follow(); });
    // Sets the first text and visibility, once the font that sizeHint measures with is in place.
    follow();
}

void UpdateBanner::follow() {
    const std::optional<std::string> &version = m_updater.availableVersion.get();
    setText(version ? lookedUp("Version " + *version + " available") : QString());
    setAccessibleName(text());
    setVisible(version.has_value());
    // The width hint depends on the text, so the layout has to ask again.
    updateGeometry();
    update();
}

QSize UpdateBanner::sizeHint() const {
    QFontMetricsF metrics(font());
    double chevron = QFontMetricsF(Fonts::system(9)).height();
    double width = padding() * 2 + metrics.height() + spacing + metrics.horizontalAdvance(text()) + spacing + chevron;
    double height = padding() * 2 + metrics.height();
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
}

QSize UpdateBanner::minimumSizeHint() const {
    // A zero minimum width lets a narrow layout squeeze the banner; paintEvent then elides the
    // text.
    return QSize(0, sizeHint().height());
}

void UpdateBanner::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF area = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(area, cornerRadius, cornerRadius);
    painter.fillPath(shape, Palette::withOpacity(Palette::orange.in(this), 0.08));

    QColor foreground = Palette::accentText.in(this);
    QRectF row = area.adjusted(padding(), padding(), -padding(), -padding());
    double line = QFontMetricsF(font()).height();
    double symbol = fontSize() * 1.15;
    Symbols::draw(painter, QRectF(row.left(), row.center().y() - symbol / 2, symbol, symbol), "arrow.down.circle.fill",
                  foreground);
    double chevron = 9;
    QRectF chevronSquare(row.right() - chevron, row.center().y() - chevron / 2, chevron, chevron);
    Symbols::draw(painter, chevronSquare, "chevron.right", foreground);
    // The text gets what the symbols leave. At full size the row starts at 14 and the symbol is 12
    // * 1.15 = 13.8 wide, so with a spacing of 9 the text starts at 36.8; it ends 9 before the
    // chevron.
    QRectF textArea(row.left() + symbol + spacing, row.center().y() - line / 2,
                    chevronSquare.left() - spacing - (row.left() + symbol + spacing), line);
    painter.setFont(font());
    painter.setPen(foreground);
    QString shown = QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, textArea.width());
    painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

} // namespace caldrix
