#pragma once

#include "ChildProcess.h"
#include "FixtureTree.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QString>
#include <QVariant>
#include <string>
#include <vector>

namespace caldrix::testing {

// D-Bus messages reach objects only through an event loop: the test process's
// one application, which outlives every test's private bus. Defined with
// offscreenApplication(), in caldrix_gui_test_support.
void ensureApplication();

// A dbus-daemon of the test's own with named connections to it. It starts
// only the services written under dataHome by writeServiceFile, never one of
// the machine's.
class PrivateBus {
public:
    explicit PrivateBus(const std::filesystem::path &dataHome = {});
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool running() const { return m_error.empty() && !m_address.empty(); }
    const std::string &error() const { return m_error; }
    const std::string &address() const { return m_address; }

    // A new connection, named after role, closed with the bus.
    QDBusConnection connect(const QString &role);

private:
    std::unique_ptr<FixtureTree> m_configuration;
    std::unique_ptr<ChildProcess> m_daemon;
    std::string m_address;
    std::string m_error;
    std::vector<QString> m_names;
};

// One method call a RecordingBusObject received.
struct ReceivedCall {
    QString interface;
    QString member;
    QString signature;
    QList<QVariant> arguments;
};

// A service's object that records every method call and answers it, with an
// empty reply or with the error errorName when that is set. It answers on
// the thread it lives on: spin the event loop (waitUntil) to let it.
class RecordingBusObject : public QDBusVirtualObject {
public:
    explicit RecordingBusObject(QString errorName = {}) : m_errorName(std::move(errorName)) {}

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

    const std::vector<ReceivedCall> &calls() const { return m_calls; }

private:
    QString m_errorName;
    std::vector<ReceivedCall> m_calls;
};

// Calls a method of the test's own on service's object and spins until the
// answer is handled. Answers come back in order on one connection, so every
// earlier call's answer on client has been handled too.
bool awaitEarlierReplies(QDBusConnection &client, const QString &service, const QString &path);
// The same with a call of the test's choosing, for a bus without such an object.
bool awaitEarlierReplies(QDBusConnection &client, const QDBusMessage &call);

// Owns name on connection with object at path; false when the bus refused.
bool serveObject(QDBusConnection &connection, const QString &name, const QString &path, RecordingBusObject &object);

// Writes dataHome/dbus-1/services/NAME.service, which has the bus start
// program for name: a PrivateBus given dataHome lists name as activatable.
void writeServiceFile(const std::filesystem::path &dataHome, const QString &name, const std::string &program);

} // namespace caldrix::testing
