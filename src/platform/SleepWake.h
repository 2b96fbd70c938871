#pragma once

#include <functional>
#include <optional>
#include <QDBusConnection>
#include <QObject>
#include <QTimer>

namespace caldrix {

// The system's sleep and wake notices. The store registers both at start.
class SleepWakeSource {
public:
    virtual ~SleepWakeSource() = default;
    virtual void observe(std::function<void()> willSleep, std::function<void()> didWake) = 0;
};

// logind's PrepareForSleep on the system bus: true is "will sleep", false
// "did wake". Without logind, a suspend shows as the boot clock running
// ahead of the monotonic one (which stops during a suspend): checked at least
// every 5 s, a jump of more than 2 s is one "did wake" (a sleep itself cannot
// be seen that way). Main thread.
class SystemSleepWake : public QObject, public SleepWakeSource {
    Q_OBJECT

public:
    struct Clocks {
        std::function<double()> boot;      // CLOCK_BOOTTIME seconds
        std::function<double()> monotonic; // CLOCK_MONOTONIC seconds
    };

    // systemBus: the system bus by default; clocks: the real ones by default.
    explicit SystemSleepWake(std::optional<QDBusConnection> systemBus = std::nullopt, Clocks clocks = {});

    void observe(std::function<void()> willSleep, std::function<void()> didWake) override;

    // Whether logind's signal is being listened to.
    bool usesLogind() const { return m_logind; }
    // The fallback's check: the timer calls it, tests call it.
    void checkClocks();

private slots:
    void prepareForSleep(bool start);

private:
    Clocks m_clocks;
    bool m_logind = false;
    double m_lastGap = 0;
    QTimer m_timer;
    std::vector<std::function<void()>> m_willSleep, m_didWake;
};

} // namespace caldrix
