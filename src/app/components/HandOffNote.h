#pragma once

#include "platform/UrlOpener.h"

#include <functional>
#include <QString>
#include <string>

class QWidget;

namespace caldrix {

// What a control shows when the desktop had no program for its hand-off: a
// short note (English, looked up when shown) in a popover by the control,
// closed by a click or Escape. The returned callback does nothing once the
// control is gone or hidden.
HandOffFailed handOffNote(QWidget *control, std::string english);

// The same note with a text made when it shows (a failure's reason in the
// language of that moment).
HandOffFailed handOffNote(QWidget *control, std::function<QString()> text);

// The notes of the hand-offs, each naming what was missing.
inline constexpr const char *noFileManagerNote = "No file manager on this computer can show it.";
inline constexpr const char *noWebBrowserNote = "No program on this computer opens web links.";
inline constexpr const char *noImageHandlerNote = "No program on this computer can take the image.";

} // namespace caldrix
