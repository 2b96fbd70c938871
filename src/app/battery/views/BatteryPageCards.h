#pragma once

#include "app/battery/views/BatteryView.h"

namespace caldrix {

// The page's cards under the tiles, each on a surface padded 16: what the
// Battery page registered in the shell and every render shows.
BatteryCards batteryCards(BatteryView &page);

} // namespace caldrix
