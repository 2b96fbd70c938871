#pragma once

#include "app/components/Palette.h"

#include <QWidget>
#include <string>

namespace caldrix {

// One symbol filling a side x side square in one colour (a hue in its text
// tone: the symbol carries meaning); nothing else, and clicks go to what lies
// under it.
class SymbolMark : public QWidget {
public:
    SymbolMark(std::string symbol, double side, AdaptiveColor color, QWidget *parent = nullptr);

    void setSymbol(std::string symbol);
    const std::string &symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::string m_symbol;
    AdaptiveColor m_color;
};

} // namespace caldrix
