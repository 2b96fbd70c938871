#pragma once

#include "platform/DesktopEntries.h"

#include <optional>
#include <QDBusConnection>

namespace caldrix {

// Starts the application of a desktop entry, never through a shell: D-Bus
// activation (org.freedesktop.Application.Activate) when the entry is
// DBusActivatable and its name is on the bus or activatable there, else its
// Exec words with the field codes dropped, started detached through the spawn
// helper. An activation answered with an error falls back to the Exec words.
// Whether it was started. Main thread: the activation's answer comes back
// through the event loop.
// connection: the session bus by default.
bool launchDesktopEntry(const DesktopEntry &entry, std::optional<QDBusConnection> connection = std::nullopt);

// The object path a D-Bus activatable application serves its interface on:
// "/" and the bus name with "." made "/" and "-" made "_"; empty when the
// name is no valid bus name.
std::string applicationObjectPath(const std::string &busName);

} // namespace caldrix
