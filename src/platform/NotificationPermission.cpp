/*
 * Finds out whether alerts can be shown by asking the notification server about itself over D-Bus
 * and turning the reply, or the kind of error, into one of three answers. Both the missing bus and
 * the pending call answer through m_context, so done runs from the event loop, and not at all once
 * this object is destroyed.
 */
#include "platform/NotificationPermission.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QMetaObject>

namespace caldrix {

DBusNotificationPermission::DBusNotificationPermission(std::optional<QDBusConnection> connection)
    : m_connection(std::make_unique<QDBusConnection>(connection ? *connection : QDBusConnection::sessionBus())) {}

DBusNotificationPermission::~DBusNotificationPermission() = default;

void DBusNotificationPermission::request(std::function<void(PermissionAnswer)> done) {
    if (!m_connection->isConnected()) {
        // Queued although the answer is already known, so a caller sees the same order as with a
        // real reply.
        QMetaObject::invokeMethod(
            &m_context,
            [done] {
                done({PermissionAnswer::Kind::refused, {}});
            },
            Qt::QueuedConnection);
        return;
    }
    QDBusMessage ask = QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                      "org.freedesktop.Notifications", "GetServerInformation");
    // A child of m_context, so it goes with this object if no reply has come.
    auto *watcher = new QDBusPendingCallWatcher(m_connection->asyncCall(ask), &m_context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_context, [done](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        if (!call->isError()) {
            done({PermissionAnswer::Kind::granted, {}});
            return;
        }
        QDBusError error = call->error();
        // No owner, or a bus that cannot start one: there is no server to allow alerts.
        if (error.type() == QDBusError::ServiceUnknown || error.name() == "org.freedesktop.DBus.Error.NameHasNoOwner")
            done({PermissionAnswer::Kind::refused, {}});
        else
            done({PermissionAnswer::Kind::failed, error.message().toStdString()});
    });
}

} // namespace caldrix
