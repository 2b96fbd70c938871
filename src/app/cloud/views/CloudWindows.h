#pragma once

class QWidget;

namespace caldrix {

class FeedbackView;

// The cloud views' own windows, made once per process.
namespace CloudWindows {

// Opens the feedback window, or brings the one made before forward with the
// form as the person left it. Main thread only.
void feedback();
// The feedback window and its form; none before the first feedback().
QWidget *window();
FeedbackView *form();

} // namespace CloudWindows

} // namespace caldrix
