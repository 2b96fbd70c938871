#pragma once

#include "BenchSupport.h"

#include <QEventLoop>
#include <QTimer>

namespace caldrix::bench {

// This process's CPU seconds while its event loop runs for span seconds.
inline double runEventLoopFor(int span) {
    double before = ownCpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(span * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return ownCpuSeconds() - before;
}

} // namespace caldrix::bench
