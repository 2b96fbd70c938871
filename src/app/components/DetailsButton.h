#pragma once

#include <QAbstractButton>

namespace caldrix {

// A borderless button whose label is another widget, filling it: the whole
// rectangle takes clicks, since the label leaves mouse presses to it, while
// the label keeps its own hover. Tab focus only; the focus ring is drawn over
// the label.
class DetailsButton : public QAbstractButton {
public:
    // Takes ownership of label.
    explicit DetailsButton(QWidget *label, QWidget *parent = nullptr);

    QWidget *label() const { return m_label; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QWidget *m_label; // Owned, as a child.
    QWidget *m_ring;  // Owned, as a child; above the label.
};

} // namespace caldrix
