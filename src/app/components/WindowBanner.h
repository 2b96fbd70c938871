#pragma once

#include "app/components/Palette.h"

#include <QWidget>
#include <string>

class QHBoxLayout;

namespace caldrix {

class PaletteLabel;

// A full-width strip above the page: a symbol, a text, flexible space and a
// trailing piece, 11-point text, inset 12, on its colour at 8 %.
class WindowBanner : public QWidget {
public:
    static constexpr double fontSize = 11;

    WindowBanner(std::string symbol, AdaptiveColor tint, AdaptiveColor foreground, QWidget *parent = nullptr);
    // What it says, as shown.
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void setMessage(const QString &text);
    QHBoxLayout *row() const { return m_row; }

private:
    AdaptiveColor m_tint;
    PaletteLabel *m_text; // Owned, as a child.
    QHBoxLayout *m_row;
};

} // namespace caldrix
