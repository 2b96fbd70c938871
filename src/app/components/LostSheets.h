#pragma once

class QWidget;

namespace caldrix {

// From the first call on, a modal window whose X window another program
// destroyed closes as its window manager close would, and hides even where
// it refuses that close: nothing of it remains to show, and the windows it
// blocked take input again. Later calls change nothing. Main thread only.
void closeLostSheets();

// Whether widget's window was destroyed from outside: a close it would
// refuse then ends it as its Cancel does.
bool lostFromOutside(const QWidget &widget);

} // namespace caldrix
