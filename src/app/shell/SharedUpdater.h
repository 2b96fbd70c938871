#pragma once

namespace caldrix {

// The application menu's "Check for Updates": the check action on the shared
// updater; when the updater could not start (no release host, a private
// preview), its window says why, so the command never does nothing.
void checkForUpdatesFromMenu();
// Gives the shared updater its window; once, at startup.
void installUpdateWindow();

} // namespace caldrix
