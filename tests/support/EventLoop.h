#pragma once

#include <chrono>
#include <functional>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <string>
#include <vector>

// The test process's application object for tests without widgets: made at
// the first call, never destroyed.
inline QCoreApplication &coreApplication() {
    static int argc = 1;
    static char name[] = "caldrix-tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return application;
}

// How long a wait may take before the test calls it a hang: long enough for
// a sanitized build on a host whose every core is busy.
inline constexpr std::chrono::milliseconds hangGuard = std::chrono::minutes(1);

// Turns the main thread's event loop (when there is an application object)
// until done holds; whether it does. The limit only stops a hang. done is
// asked often at first, then every 50 ms at most: some checks run a command
// or a bus call.
bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = hangGuard);

// Lets deferred deletions, posted events and layouts run: a few turns of the
// event loop.
void drain();

// Turns the event loop for span: for what must not happen meanwhile, or for
// a timer the test lets run.
void turnEventsFor(std::chrono::milliseconds span);

// The main loop's gaps while work runs beside it: a 100-ms timer's ticks from
// construction on.
class LoopGaps {
public:
    LoopGaps();
    // The longest gap in ms, the stretch up to this call included.
    qint64 longest();
    // "N ticks in M ms", for a failure's message.
    std::string told() const;

private:
    QElapsedTimer m_clock;
    std::vector<qint64> m_ticks{0};
    QTimer m_timer;
};
