#pragma once

#include <QCoreApplication>

namespace caldrix::mascottests {

// A few turns of the event loop, enough for queued and zero-time steps.
inline void turn() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace caldrix::mascottests
