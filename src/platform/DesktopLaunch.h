#pragma once

#include "DesktopEntries.h"

namespace caldrix {

// Starts the application of a desktop entry, never through a shell: D-Bus
// activation when the entry is DBusActivatable, else its Exec words with the
// field codes dropped, started detached through the spawn helper. Whether it
// was started.
bool launchDesktopEntry(const DesktopEntry &entry);

} // namespace caldrix
