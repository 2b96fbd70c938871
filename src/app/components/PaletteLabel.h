#pragma once

#include "Palette.h"

#include <QFont>
#include <QWidget>

namespace caldrix {

// Text painted in a palette colour, so it follows the colour scheme of
// whatever it sits in; always plain text, so names show as written. One line
// (elided when short of room) or wrapped to the width.
class PaletteLabel : public QWidget {
public:
    PaletteLabel(QFont font, AdaptiveColor color, bool wraps = false, QWidget *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return m_text; }
    QColor color() const { return m_color.in(this); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wraps; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont m_font;
    AdaptiveColor m_color;
    bool m_wraps;
    QString m_text;
};

} // namespace caldrix
