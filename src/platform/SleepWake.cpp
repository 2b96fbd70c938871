/*
 * Tells registered observers that the system is about to sleep or has woken. With logind on the
 * bus, its signal calls prepareForSleep; otherwise a timer runs checkClocks, which can report only
 * a wake. Both ways end in prepareForSleep, which runs the observers in the order they were
 * registered.
 */
#include "platform/SleepWake.h"

#include "core/base/SystemText.h"

#include <ctime>
#include <QDBusConnectionInterface>

namespace caldrix {

namespace {

constexpr double wakeJump = 2.0;    // seconds the boot clock ran ahead
constexpr int checkInterval = 5000; // milliseconds

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

SystemSleepWake::SystemSleepWake(std::optional<QDBusConnection> systemBus, Clocks clocks)
    : m_clocks(std::move(clocks)) {
    if (!m_clocks.boot)
        m_clocks.boot = bootClockSeconds;
    if (!m_clocks.monotonic)
        m_clocks.monotonic = monotonicSeconds;
    QDBusConnection bus = systemBus ? *systemBus : QDBusConnection::systemBus();
    if (bus.isConnected() && bus.interface() != nullptr &&
        bus.interface()->isServiceRegistered("org.freedesktop.login1").value())
        m_logind = bus.connect("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                               "PrepareForSleep", this, SLOT(prepareForSleep(bool)));
    if (!m_logind) {
        // Taken before the timer starts, so suspends from before this object existed do not count
        // as a wake.
        m_lastGap = m_clocks.boot() - m_clocks.monotonic();
        connect(&m_timer, &QTimer::timeout, this, &SystemSleepWake::checkClocks);
        m_timer.start(checkInterval);
    }
}

void SystemSleepWake::observe(std::function<void()> willSleep, std::function<void()> didWake) {
    m_willSleep.push_back(std::move(willSleep));
    m_didWake.push_back(std::move(didWake));
}

// Either function of a pair may be empty and is then skipped.
void SystemSleepWake::prepareForSleep(bool start) {
    for (const auto &observer : start ? m_willSleep : m_didWake)
        if (observer)
            observer();
}

void SystemSleepWake::checkClocks() {
    double gap = m_clocks.boot() - m_clocks.monotonic();
    // The gap grows by the time spent suspended: after a last gap of 100 s, a suspend of 30 s
    // gives 130, and 30 is more than 2.
    bool woke = gap - m_lastGap > wakeJump;
    // Stored at every check, so one suspend is reported once and short ones below the limit do not
    // add up across checks.
    m_lastGap = gap;
    if (woke)
        prepareForSleep(false);
}

} // namespace caldrix
