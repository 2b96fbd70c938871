#pragma once

// --check-update: fetches the release manifest from this build's release
// host and prints a one-line verdict (ReleaseFeedRequest.h).
namespace caldrix::ReleaseFeedDiagnostic {

// Prints the verdict on standard output, nothing on standard error, and
// returns the exit status: 0, whatever the verdict. Needs the application
// object on this thread.
int run();

struct Settings;
// The same against the release host settings name (tests).
int run(const Settings &settings);

} // namespace caldrix::ReleaseFeedDiagnostic
