#pragma once

#include "OffscreenApplication.h"

#include <QApplication>

namespace caldrix {

// The offscreen application the widget tests run in.
inline QApplication &application() {
    return offscreenApplication();
}

} // namespace caldrix
