#pragma once

#include <chrono>
#include <functional>
#include <QCoreApplication>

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
