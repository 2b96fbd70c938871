#include "EventLoop.h"

#include <algorithm>
#include <QEventLoop>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

void turnEventsUntil(Clock::time_point end) {
    if (QCoreApplication::instance() == nullptr) {
        std::this_thread::sleep_until(end);
        return;
    }
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(1ms);
    } while (Clock::now() < end);
}

} // namespace

bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit) {
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + limit;
    while (!done()) {
        Clock::time_point now = Clock::now();
        if (now >= deadline)
            return done();
        auto pause = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(now - start) / 10,
                                std::chrono::milliseconds(1), std::chrono::milliseconds(50));
        turnEventsUntil(std::min(now + pause, deadline));
    }
    return true;
}

void turnEventsFor(std::chrono::milliseconds span) {
    turnEventsUntil(Clock::now() + span);
}

void drain() {
    for (int turn = 0; turn < 5; ++turn) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}
