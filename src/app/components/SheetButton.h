#pragma once

#include <QPushButton>
#include <string>

namespace caldrix {

// A text button of the sheet, painted in one of three looks so that it
// follows the colour scheme of the sheet it sits in. The small size (a
// panel's footer) has 11-pt text and is 22 high; either may show a symbol
// before its text, in the text's colour.
//
// Return presses the button while it has the focus, as in every desktop's
// dialogs, unless it refuses Return: a button that stops, force-quits,
// trashes, restores, resets or clears answers a click or Space only. With
// the focus on no button, Return presses the window's named default, if it
// has one, and no other button.
class SheetButton : public QPushButton {
public:
    enum class Look { bordered, destructive, prominent };
    enum class Size { regular, small };
    SheetButton(Look look, QWidget *parent = nullptr);
    SheetButton(Look look, Size size, std::string symbol, QWidget *parent = nullptr);
    Look look() const { return m_look; }
    const std::string &symbol() const { return m_symbol; }
    void refuseReturn();
    bool takesReturn() const { return m_takesReturn; }
    // The button Return presses while the focus is on no button.
    void makeDefault();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    double symbolSide() const;

    Look m_look;
    Size m_size = Size::regular;
    std::string m_symbol;
    bool m_takesReturn = true;
    bool m_namedDefault = false;
};

} // namespace caldrix
