#include "app/updates/ReleaseFeedDiagnostic.h"

#include "app/updates/ReleaseFeedRequest.h"

#include <iostream>

namespace caldrix::ReleaseFeedDiagnostic {

int run() {
    std::cout << verdict(buildSettings()) << '\n' << std::flush;
    return 0;
}

} // namespace caldrix::ReleaseFeedDiagnostic
