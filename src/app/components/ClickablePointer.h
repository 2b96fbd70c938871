#pragma once

#include <QWidget>

namespace caldrix {

// Gives a clickable widget the pointing-hand pointer while it is enabled and
// the default arrow while it or an enclosing widget is disabled, following
// every change of that state.
void clickablePointer(QWidget *widget);

} // namespace caldrix
