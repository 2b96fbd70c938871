#pragma once

#include <functional>
#include <memory>
#include <QObject>

class QSocketNotifier;

namespace caldrix {

// SIGTERM and SIGINT as an ordinary event of the main thread, so quitting
// runs the application's own termination steps instead of dying mid-write.
class SignalBridge {
public:
    // Blocks SIGTERM and SIGINT in the calling thread; threads started later
    // inherit the mask. Call before the first thread.
    static void blockTerminationSignals();

    // Calls onSignal on this thread for each SIGTERM or SIGINT: read through a
    // signalfd, or, where none can be made, handlers writing to a pipe. Once
    // the bridge is gone the signals have their default actions again.
    explicit SignalBridge(std::function<void()> onSignal);
    ~SignalBridge();
    SignalBridge(const SignalBridge &) = delete;
    SignalBridge &operator=(const SignalBridge &) = delete;

    bool listening() const { return m_descriptor >= 0; }

private:
    void drain();

    std::function<void()> m_onSignal;
    int m_descriptor = -1; // the signalfd, or the pipe's read end
    bool m_usesPipe = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace caldrix
