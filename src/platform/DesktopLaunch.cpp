#include "DesktopLaunch.h"

namespace caldrix {

bool launchDesktopEntry(const DesktopEntry &) { return false; }

} // namespace caldrix
