#pragma once

#include <QPushButton>

namespace caldrix {

// A text button of the sheet, painted in one of three looks so that it
// follows the colour scheme of the sheet it sits in.
class SheetButton : public QPushButton {
public:
    enum class Look { bordered, destructive, prominent };
    SheetButton(Look look, QWidget *parent = nullptr);
    Look look() const { return m_look; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
};

} // namespace caldrix
