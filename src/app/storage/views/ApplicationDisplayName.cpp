#include "app/storage/views/ApplicationDisplayName.h"

#include "BuildInfo.h"

namespace caldrix {

// The one source that reads the build's display name, so a changed value
// rebuilds only it.
std::string_view applicationDisplayName() {
    return BuildInfo::displayName;
}

} // namespace caldrix
