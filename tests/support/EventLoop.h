#pragma once

#include <QCoreApplication>

#include <chrono>
#include <thread>

// The test process's application object for tests without widgets: made at
// the first call, never destroyed.
inline QCoreApplication &coreApplication() {
    static int argc = 1;
    static char name[] = "caldrix-tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return application;
}

// Turns the main thread's event loop until done holds, at most a minute: a
// deadline guard, not a timing, long enough for a sanitized build on a host
// whose every core is busy.
template <class Done> bool turnUntil(Done done) {
    using namespace std::chrono_literals;
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(1ms);
    }
    return done();
}
