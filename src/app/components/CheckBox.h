#pragma once

#include <QAbstractButton>

namespace caldrix {

// A painted check box with its label after the box: checkable, 11-pt text,
// the pointing hand while enabled, Tab focus with a ring. The text is set
// already looked up.
class CheckBox : public QAbstractButton {
public:
    explicit CheckBox(const QString &text, QWidget *parent = nullptr);

    static constexpr int boxSide = 14;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace caldrix
