#pragma once

#include <functional>
#include <string>

namespace caldrix {

// Hands a page's URL, or a file's path, to the desktop, which opens it in the
// user's default handler; whether it was handed over.
using UrlOpener = std::function<bool(const std::string &url)>;

// Starts `xdg-open url` detached through the spawn helper: the program's
// original resource limits, this process's environment, never a shell. A
// text that begins with "-" is refused, as xdg-open would take it for an
// option.
bool openWithDesktop(const std::string &url);

// The process's opener: openWithDesktop until setUrlOpener replaced it.
// Main thread only.
const UrlOpener &urlOpener();
// Replaces the process's opener (tests); an empty one puts openWithDesktop back.
void setUrlOpener(UrlOpener opener);

// Opens url through the process's opener.
inline bool openUrl(const std::string &url) { return urlOpener()(url); }

} // namespace caldrix
