#pragma once

#include "app/store/StoreTypes.h"

#include <optional>

class QWidget;

namespace caldrix {

// The quit alert as a painted sheet, window-modal over host's window (the
// active window when none): the index of the pressed button, none when it
// was closed another way. What the shell hands the store as its quit alert.
std::optional<int> showQuitAlert(const QuitAlert &alert, QWidget *host = nullptr);

} // namespace caldrix
