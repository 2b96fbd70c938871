/*
 * Gives a test its own dbus-daemon, connections to it, and an object that records and answers
 * calls. PrivateBus starts the daemon as a child process and takes the address from its first
 * output line; connect() then opens connections to that address. writeServiceFile and the
 * PrivateBus constructor build the same dbus-1/services folder from dataHome, which is how the
 * daemon finds the written services. Answers arrive through the event loop, so awaitEarlierReplies
 * spins it until its own call has finished.
 */
#include "DBusTestSupport.h"

#include "EventLoop.h"

#include <fstream>
#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

namespace caldrix::testing {

PrivateBus::PrivateBus(const std::filesystem::path &dataHome) {
    std::string configuration = SESSION_BUS_CONFIG;
    if (!dataHome.empty()) {
        m_configuration = std::make_unique<FixtureTree>();
        m_configuration->write("bus.conf", "<busconfig><include>" + configuration + "</include><servicedir>" +
                                               (dataHome / "dbus-1" / "services").string() +
                                               "</servicedir></busconfig>\n");
        configuration = m_configuration->path("bus.conf").string();
    }
    try {
        // --nofork keeps the daemon the direct child, so destroying m_daemon ends it.
        m_daemon = std::make_unique<ChildProcess>(
            std::vector<std::string>{"dbus-daemon", "--config-file=" + configuration, "--print-address", "--nofork"});
        // If the program can't be executed, its output closes and readLine throws; the catch turns
        // that into m_error and running() stays false.
        m_address = m_daemon->readLine(std::chrono::seconds(10));
    } catch (const std::exception &error) {
        m_error = std::string("no private dbus-daemon: ") + error.what();
    }
}

// Runs before the members are destroyed, so the names are released while the daemon is still up.
PrivateBus::~PrivateBus() {
    for (const QString &name : m_names)
        QDBusConnection::disconnectFromBus(name);
}

QDBusConnection PrivateBus::connect(const QString &role) {
    // Qt keeps connection names per process and returns the existing connection for a known name,
    // so the counter is shared by all buses: "client" may give private-bus-client-1, then
    // private-bus-client-2.
    static int serial = 0;
    QString name = QString("private-bus-%1-%2").arg(role).arg(++serial);
    m_names.push_back(name);
    return QDBusConnection::connectToBus(QString::fromStdString(m_address), name);
}

bool RecordingBusObject::handleMessage(const QDBusMessage &message, const QDBusConnection &connection) {
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    // Recorded before the reply is sent, so a caller that has its answer finds the call in
    // calls().
    m_calls.push_back({message.interface(), message.member(), message.signature(), message.arguments()});
    return connection.send(m_errorName.isEmpty() ? message.createReply()
                                                 : message.createErrorReply(m_errorName, "refused by the test"));
}

bool awaitEarlierReplies(QDBusConnection &client, const QString &service, const QString &path) {
    // A RecordingBusObject at path records this Ping too, so it shows up in calls().
    return awaitEarlierReplies(client, QDBusMessage::createMethodCall(service, path, "caldrix.test", "Ping"));
}

bool awaitEarlierReplies(QDBusConnection &client, const QDBusMessage &call) {
    QDBusPendingCallWatcher watcher(client.asyncCall(call));
    bool done = false;
    // An error reply also emits finished, so done means answered, not succeeded.
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, [&done] { done = true; });
    return waitUntil([&] { return done; });
}

bool serveObject(QDBusConnection &connection, const QString &name, const QString &path, RecordingBusObject &object) {
    // The object goes first, so whoever sees the name can already reach it; if the path is
    // refused, the name isn't requested.
    return connection.registerVirtualObject(path, &object) && connection.registerService(name);
}

void writeServiceFile(const std::filesystem::path &dataHome, const QString &name, const std::string &program) {
    std::filesystem::path folder = dataHome / "dbus-1" / "services";
    std::filesystem::create_directories(folder);
    // Opening truncates, so a second call for the same name replaces its entry.
    std::ofstream file(folder / (name.toStdString() + ".service"));
    file << "[D-BUS Service]\nName=" << name.toStdString() << "\nExec=" << program << "\n";
}

} // namespace caldrix::testing
