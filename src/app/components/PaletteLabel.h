#pragma once

#include "app/components/Palette.h"

#include <optional>
#include <QFont>
#include <QHash>
#include <QStringList>
#include <QWidget>

class QPainter;

namespace caldrix {

// Text painted in a palette colour, so it follows the colour scheme of
// whatever it sits in; always plain text, so names show as written. A hue
// is drawn in its text tone (AdaptiveColor::text).
class PaletteLabel : public QWidget {
public:
    enum class Fit {
        elide,       // one line, elided when short of room
        elideMiddle, // one line, elided in the middle (paths)
        wrap,        // wrapped to the width
        line,        // one line that keeps its whole width
    };

    PaletteLabel(QFont font, AdaptiveColor color, Fit fit = Fit::elide, QWidget *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return m_text; }
    // A wrapping label shows at most lines lines, the last one cut with "…"
    // when the text needs more; 0: as many as it needs.
    void setMaximumLines(int lines);
    // The lines as drawn at width.
    QStringList lines(int width) const;
    void setColor(AdaptiveColor color);
    // Where the lines sit across the width: leading unless told.
    void setAlignment(Qt::Alignment horizontal);
    // Figures in equal-width digits (Fonts::drawMonospacedDigits), so a count
    // that changes keeps its width; one-line fits only.
    void setTabularDigits(bool tabular);
    // The tone the text is drawn in.
    QColor color() const { return m_color.in(this); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_fit == Fit::wrap; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int measureHeight(int width) const;
    double lineWidth() const;
    void paintLine(QPainter &painter, const QRectF &area, Qt::TextElideMode elide) const;

    QFont m_font;
    AdaptiveColor m_color;
    Fit m_fit;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    QString m_text;
    int m_maximumLines = 0;
    bool m_tabular = false;
    // Measures of the current text: layouts ask again on every pass that
    // changes another label beside this one, and each answer shapes the text.
    mutable std::optional<QSize> m_hint;
    mutable QHash<int, int> m_heights; // by width
};

} // namespace caldrix
