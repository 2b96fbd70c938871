#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

class QSocketNotifier;

namespace caldrix {

// One running application per data folder: a flock'ed "caldrix.lock" in the
// folder, and a local socket named from a hash of the folder's canonical path
// in the runtime folder (else in the data folder itself). The first instance
// serves the socket on a thread of its own, which answers a later launch at
// once and queues its request for the main thread, however busy that is.
// Only the same user's processes are heard; the one message asks to bring
// the main window forward.
class SingleInstance {
public:
    enum class Claim {
        first,   // this process holds the lock and serves the socket
        another, // another process holds it
        failed,  // no lock could be taken (see error()); run unguarded
    };

    // runtimeFolder: $XDG_RUNTIME_DIR, or none.
    SingleInstance(std::string dataFolder, std::optional<std::string> runtimeFolder);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // Creates the data folder (0700) when missing, then takes the lock or
    // finds it taken. The first instance replaces a stale socket and starts
    // serving; the thread inherits the caller's signal mask.
    Claim claim();
    const std::string &error() const { return m_error; }
    // The socket's path; empty when no usable path fits.
    const std::string &socketPath() const { return m_socketPath; }

    // Asks the running instance to bring its main window forward. True when
    // it answered within timeout (it may still be starting: connects are
    // retried until then).
    bool askToReopen(std::chrono::milliseconds timeout = std::chrono::seconds(2)) const;

    // Calls handler on the main thread for each request, those that came
    // before this call included. Needs the application object.
    void onRequest(std::function<void()> handler);

    // Stops serving, removes the socket and lets the lock go, so a new
    // instance can start while this process ends. Idempotent.
    void release();

private:
    void serve();
    void answer(int connection);

    std::string m_dataFolder;
    std::optional<std::string> m_runtimeFolder;
    std::string m_socketPath;
    std::string m_error;
    int m_lock = -1;
    int m_listener = -1;
    int m_stop[2] = {-1, -1};     // wakes the serving thread to end
    int m_requests[2] = {-1, -1}; // one byte per request, read on the main thread
    std::thread m_server;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_handler;
};

} // namespace caldrix
