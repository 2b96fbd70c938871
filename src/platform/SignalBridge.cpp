/*
 * Turns SIGTERM and SIGINT into a callback from the event loop. The blocked signals are collected
 * by a signalfd or, failing that, by handlers that write to a pipe; either way a QSocketNotifier
 * on m_descriptor leads to drain, which calls m_onSignal. Every thread has to block the signals,
 * since one that does not could take them with their default action. The pipe's write end is
 * shared by the whole process because a handler has no object to look it up in, so only one bridge
 * at a time can use the pipe.
 */
#include "platform/SignalBridge.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <QSocketNotifier>
#include <sys/signalfd.h>
#include <unistd.h>

namespace caldrix {

namespace {

sigset_t terminationSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

int pipeWriteEnd = -1;

// Runs as a signal handler, so it calls only the async-signal-safe write and restores errno for
// the code it interrupted. If the pipe is full the byte is dropped, but the unread ones already
// wake the notifier.
void writeToPipe(int signal) {
    int saved = errno;
    unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] ssize_t written = write(pipeWriteEnd, &byte, 1);
    errno = saved;
}

} // namespace

void SignalBridge::blockTerminationSignals() {
    sigset_t set = terminationSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

SignalBridge::SignalBridge(std::function<void()> onSignal) : m_onSignal(std::move(onSignal)) {
    sigset_t set = terminationSet();
    // This thread too; threads started earlier must have blocked them already.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    m_descriptor = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_descriptor < 0) {
        int ends[2];
        if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
            pthread_sigmask(SIG_UNBLOCK, &set, nullptr); // nobody listens: the default actions apply
            return;
        }
        m_descriptor = ends[0];
        pipeWriteEnd = ends[1];
        m_usesPipe = true;
        struct sigaction action {};
        action.sa_handler = writeToPipe;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
        // Comes last, because a signal that arrived while blocked is delivered at this point and
        // needs the pipe and both handlers in place.
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_descriptor, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { drain(); });
}

SignalBridge::~SignalBridge() {
    // The notifier must go before the descriptor it watches is closed.
    m_notifier.reset();
    if (m_usesPipe) {
        // The handlers are removed before the write end closes, so none writes to a closed
        // descriptor.
        signal(SIGTERM, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        close(pipeWriteEnd);
        pipeWriteEnd = -1;
    }
    if (m_descriptor >= 0)
        close(m_descriptor);
    // From here on a termination request ends the process the default way.
    sigset_t set = terminationSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// Reads until nothing is left, or the notifier would fire again for the same signals. Signals that
// arrive together make one callback: a pending SIGTERM and SIGINT are two reads but one call.
void SignalBridge::drain() {
    bool received = false;
    if (m_usesPipe) {
        unsigned char bytes[16];
        while (read(m_descriptor, bytes, sizeof bytes) > 0)
            received = true;
    } else {
        signalfd_siginfo info;
        while (read(m_descriptor, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
            received = true;
    }
    if (received && m_onSignal)
        m_onSignal();
}

} // namespace caldrix
