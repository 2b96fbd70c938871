#pragma once

#include <QAbstractButton>

namespace caldrix {

// A painted on/off switch with its label at the leading edge and the switch
// at the trailing edge: checkable, the pointing hand while enabled, Tab focus
// with a ring. The text is set already looked up.
class Switch : public QAbstractButton {
public:
    explicit Switch(const QString &text, QWidget *parent = nullptr);

    static constexpr int trackWidth = 26;
    static constexpr int trackHeight = 15;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace caldrix
