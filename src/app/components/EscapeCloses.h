#pragma once

class QWidget;

namespace caldrix {

// Escape that nothing inside window took closes it, as its close button
// does. For the program's windows other than the main one; dialogs close on
// Escape by themselves.
void closeOnEscape(QWidget &window);

} // namespace caldrix
