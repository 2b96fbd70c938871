#pragma once

#include "core/monitor/ApplicationDescriptor.h"

class QDBusConnection;

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace caldrix {

class ApplicationCatalog;

// One running application, held by a pidfd so that a signal can only reach
// the process that was checked, never a later owner of its pid.
class RunningApplication {
public:
    virtual ~RunningApplication() = default;
    // Asks it to quit (SIGTERM); false when the request was refused.
    virtual bool terminate() = 0;
    // Ends it at once (SIGKILL); false when refused.
    virtual bool forceTerminate() = 0;
    // Exited (a zombie counts), gone, or its pid now names another process.
    virtual bool isTerminated() = 0;
};

// Whether a pid names a live process, as the batch stop re-checks it.
struct ProcessPresence {
    enum class State {
        running, // start and uid read
        gone,    // no such process, or a zombie: it has exited
        refused, // there, but its identity cannot be read
    };
    State state = State::gone;
    std::uint64_t start = 0; // microseconds since 1970, when running
    std::uint32_t uid = 0;

    friend bool operator==(const ProcessPresence &, const ProcessPresence &) = default;
};

// Finds running applications by pid. The stop actions of the store and the
// batch stop use it.
class RunningApplications {
public:
    virtual ~RunningApplications() = default;
    // The process at pid now: its start and uid, or why there are none.
    virtual ProcessPresence presence(std::int32_t pid) = 0;
    // The install root of the application running as pid, matched afresh
    // against the desktop entries; absent when pid is not an application.
    virtual std::optional<std::string> bundlePath(std::int32_t pid) = 0;
    // The application at pid while it is still the process that started at
    // start (microseconds since 1970) under uid and has not exited; null when
    // it cannot be opened, read or no longer matches.
    virtual std::unique_ptr<RunningApplication> attach(std::int32_t pid, std::uint64_t start, std::uint32_t uid) = 0;
    // Brings the application's window forward while its pid still runs it
    // (runs); asks and reports nothing. Main thread.
    virtual void activate(const ApplicationDescriptor &application) = 0;

    // Whether application's pid still runs it: the install root matched
    // afresh is its bundlePath and, when its start is known, the process
    // there started then.
    bool runs(const ApplicationDescriptor &application);
};

// The system's processes: pidfd_open, the probe's identity and the catalogue.
// Activation goes to the application's desktop entry over D-Bus
// (org.freedesktop.Application.Activate) when the entry is DBusActivatable
// and its name has an owner, never starting a second copy; otherwise, and
// when that call is refused, on X11 to the window manager
// (_NET_ACTIVE_WINDOW for the _NET_CLIENT_LIST window whose _NET_WM_PID is
// the pid). Wayland offers no way to raise another program's window: there
// nothing happens.
class SystemRunningApplications : public RunningApplications {
public:
    // Activation over the session bus and on $DISPLAY.
    explicit SystemRunningApplications(ApplicationCatalog &catalog);
    // Activation over bus and on the X display named display (tests).
    SystemRunningApplications(ApplicationCatalog &catalog, const QDBusConnection &bus, std::string display);
    ~SystemRunningApplications() override;

    ProcessPresence presence(std::int32_t pid) override;
    std::optional<std::string> bundlePath(std::int32_t pid) override;
    std::unique_ptr<RunningApplication> attach(std::int32_t pid, std::uint64_t start, std::uint32_t uid) override;
    void activate(const ApplicationDescriptor &application) override;

private:
    ApplicationCatalog &m_catalog;
    std::unique_ptr<QDBusConnection> m_bus; // none: the session bus
    std::optional<std::string> m_display;
};

} // namespace caldrix
