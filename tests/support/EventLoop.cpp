/*
 * Waits by turning the Qt event loop in short slices against the steady clock. The waiting
 * functions share one helper, which just sleeps when there is no application object. LoopGaps
 * records timer ticks instead, so a blocked loop shows as a large difference between neighbours.
 */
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
    // Runs at least one turn, even when end has already passed.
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
        // A tenth of the time waited so far: 5 ms in gives 1 ms, 200 ms gives 20 ms, and from 500
        // ms on it stays at 50 ms.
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
        // processEvents leaves deferred deletions alone when no event loop is running, so they are
        // sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

LoopGaps::LoopGaps() {
    m_clock.start();
    QObject::connect(&m_timer, &QTimer::timeout, [this] { m_ticks.push_back(m_clock.elapsed()); });
    m_timer.start(100);
}

qint64 LoopGaps::longest() {
    m_ticks.push_back(m_clock.elapsed());
    qint64 longest = 0;
    for (std::size_t index = 1; index < m_ticks.size(); ++index)
        longest = std::max(longest, m_ticks[index] - m_ticks[index - 1]);
    return longest;
}

std::string LoopGaps::told() const {
    return std::to_string(m_ticks.size()) + " ticks in " + std::to_string(m_ticks.back()) + " ms";
}
