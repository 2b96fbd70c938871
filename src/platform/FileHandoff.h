#pragma once

#include "platform/UrlOpener.h"

#include <optional>
#include <QDBusConnection>
#include <string>

namespace caldrix {

// Offers the file at path to an application the user picks: the desktop
// portal's org.freedesktop.portal.OpenURI.OpenFile with an open descriptor of
// the file and "ask" true. Without a portal, when the file cannot be opened,
// or when the portal answers that it did not carry the call out, the file
// goes to the process's URL opener as a file URI. Whether it was handed over
// (false for a path that is not absolute, or a refused fallback). Main
// thread: the portal's answer comes back through the event loop.
// connection: the session bus by default; failed: runs when neither the
// portal nor the opener took it.
bool openFileWithChooser(const std::string &path, std::optional<QDBusConnection> connection = std::nullopt,
                         HandOffFailed failed = {});

} // namespace caldrix
