#pragma once

#include <QPushButton>
#include <string>

namespace caldrix {

// A text button of the sheet, painted in one of three looks so that it
// follows the colour scheme of the sheet it sits in. The small size (a
// panel's footer) has 11-pt text and is 22 high; either may show a symbol
// before its text, in the text's colour.
class SheetButton : public QPushButton {
public:
    enum class Look { bordered, destructive, prominent };
    enum class Size { regular, small };
    SheetButton(Look look, QWidget *parent = nullptr);
    SheetButton(Look look, Size size, std::string symbol, QWidget *parent = nullptr);
    Look look() const { return m_look; }
    const std::string &symbol() const { return m_symbol; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double symbolSide() const;

    Look m_look;
    Size m_size = Size::regular;
    std::string m_symbol;
};

} // namespace caldrix
