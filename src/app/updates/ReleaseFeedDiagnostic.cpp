/*
 * Runs the release check for the command line, flushing the verdict and returning 0 even when the
 * check failed.
 */
#include "app/updates/ReleaseFeedDiagnostic.h"

#include "app/updates/ReleaseFeedRequest.h"

#include <iostream>

namespace caldrix::ReleaseFeedDiagnostic {

int run() {
    return run(buildSettings());
}

int run(const Settings &settings) {
    std::cout << verdict(settings) << '\n' << std::flush;
    return 0;
}

} // namespace caldrix::ReleaseFeedDiagnostic
