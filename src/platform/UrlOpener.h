#pragma once

#include <functional>
#include <string>

namespace caldrix {

// Runs on the main thread when a hand-off reached no program.
using HandOffFailed = std::function<void()>;

// Hands a page's URL, or a file's path, to the desktop, which opens it in the
// user's default handler; whether it was handed over.
using UrlOpener = std::function<bool(const std::string &url)>;

// Starts `xdg-open url` through the spawn helper: the program's original
// resource limits, this process's environment, never a shell. A text that
// begins with "-" is refused, as xdg-open would take it for an option.
// failed runs when no program took the url: at once when xdg-open cannot
// start (false is returned), later when it ends without success (no handler,
// or the handler failed). Without failed the child is not watched.
bool openWithDesktop(const std::string &url, HandOffFailed failed = {});

// Replaces the process's opener (tests); an empty one puts openWithDesktop
// back. A replaced opener that returns false counts as failed. Main thread only.
void setUrlOpener(UrlOpener opener);

// Opens url through the process's opener; failed as for openWithDesktop.
bool openUrl(const std::string &url, HandOffFailed failed = {});

} // namespace caldrix
