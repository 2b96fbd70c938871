#pragma once

#include "ChildProcess.h"

#include <QDBusConnection>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace caldrix::testing {

// D-Bus messages reach objects only through an event loop: the test process's
// one application, which outlives every test's private bus. Defined with
// offscreenApplication(), in caldrix_gui_test_support.
void ensureApplication();

// Spins the event loop until done() holds; the deadline only guards against hanging.
bool spinUntil(const std::function<bool()> &done, std::chrono::seconds limit = std::chrono::seconds(10));

// A dbus-daemon of the test's own with named connections to it.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool running() const { return m_error.empty() && !m_address.empty(); }
    const std::string &error() const { return m_error; }
    const std::string &address() const { return m_address; }

    // A new connection, named after role, closed with the bus.
    QDBusConnection connect(const QString &role);

private:
    std::unique_ptr<ChildProcess> m_daemon;
    std::string m_address;
    std::string m_error;
    std::vector<QString> m_names;
};

} // namespace caldrix::testing
