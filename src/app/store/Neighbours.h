#pragma once

// The services of other subsystems that the central store calls.

#include "app/updates/AppUpdater.h"
