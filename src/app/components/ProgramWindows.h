#pragma once

#include <functional>

class QObject;
class QWidget;

namespace caldrix {

// The program's own windows (the main window, Settings, the feedback and
// update windows), as against sheets, pop-ups and the desktop's dialogs: the
// application's commands answer their shortcuts in each, whichever of them
// is open. Main thread only.

// Counts window in from now until it is destroyed.
void joinProgramWindows(QWidget &window);

// Calls join with every program window, those that joined already and each
// later one, for as long as context lives.
void everyProgramWindow(QObject &context, std::function<void(QWidget &window)> join);

} // namespace caldrix
