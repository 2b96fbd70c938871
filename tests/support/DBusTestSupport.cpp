#include "DBusTestSupport.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace caldrix::testing {

bool spinUntil(const std::function<bool()> &done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

PrivateBus::PrivateBus() {
    try {
        m_daemon = std::make_unique<ChildProcess>(
            std::vector<std::string>{"dbus-daemon", "--session", "--print-address", "--nofork"});
        m_address = m_daemon->readLine(std::chrono::seconds(10));
    } catch (const std::exception &error) {
        m_error = std::string("no private dbus-daemon: ") + error.what();
    }
}

PrivateBus::~PrivateBus() {
    for (const QString &name : m_names)
        QDBusConnection::disconnectFromBus(name);
}

QDBusConnection PrivateBus::connect(const QString &role) {
    static int serial = 0;
    QString name = QString("private-bus-%1-%2").arg(role).arg(++serial);
    m_names.push_back(name);
    return QDBusConnection::connectToBus(QString::fromStdString(m_address), name);
}

} // namespace caldrix::testing
