#pragma once

#include "platform/UrlOpener.h"

#include <optional>
#include <QDBusConnection>
#include <string>
#include <vector>

namespace caldrix {

// Shows items selected in the user's file manager through the session bus's
// org.freedesktop.FileManager1.ShowItems with their file URIs. Without that
// service, or when it answers with an error, it opens the first item's parent
// folder through the process's URL opener; it never opens an item itself.
// Whether the request was handed over: false for an empty list, a path that
// is not absolute, or a parent folder the opener did not take ("/" has
// none). Main thread: the service's answer comes back through the event loop.
// connection: the session bus by default; failed: runs when neither the
// service nor the opener took it.
bool revealInFileManager(const std::vector<std::string> &paths,
                         std::optional<QDBusConnection> connection = std::nullopt, HandOffFailed failed = {});

// Shows the Trash in the file manager's own trash view, where it offers
// Restore: org.freedesktop.FileManager1.ShowFolders with "trash:///";
// without that service, or when it answers with an error, `xdg-open
// trash:///` through the process's URL opener; when that finds no handler
// either, the Trash's files folder filesFolder. false for a filesFolder that
// is not absolute. Main thread; nothing waits for the service: its answer
// comes back through the event loop. connection: the session bus by
// default; failed: runs when nothing took it.
bool showTrashInFileManager(const std::string &filesFolder, std::optional<QDBusConnection> connection = std::nullopt,
                            HandOffFailed failed = {});

// The file URI of an absolute path, its bytes percent-encoded as they are.
std::string fileUri(const std::string &path);

} // namespace caldrix
