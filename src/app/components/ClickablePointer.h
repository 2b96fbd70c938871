#pragma once

#include <QPushButton>

namespace caldrix {

// Gives a clickable widget the pointing-hand pointer while it is enabled and
// the default arrow while it or an enclosing widget is disabled, following
// every change of that state.
void clickablePointer(QWidget *widget);

// The image share button: the same pointer behaviour on a push button.
class PointingShareButton : public QPushButton {
public:
    explicit PointingShareButton(const QString &title, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;
};

} // namespace caldrix
