/*
 * Sends desktop notifications over D-Bus without waiting for the result, and remembers the id the
 * server gives each key so that the key's next post can replace it. A post first checks that a
 * server is there, then fits the body to what that server renders, and the reply handler later
 * stores the id for the next round.
 */
#include "platform/NotificationPoster.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace caldrix {

namespace {

const char *const service = "org.freedesktop.Notifications";
const char *const path = "/org/freedesktop/Notifications";
const char *const interface = "org.freedesktop.Notifications";

} // namespace

DBusNotificationPoster::DBusNotificationPoster(std::optional<QDBusConnection> connection)
    : m_connection(std::make_unique<QDBusConnection>(connection ? *connection : QDBusConnection::sessionBus())),
      m_ids(std::make_shared<std::map<QString, uint>>()) {}

DBusNotificationPoster::~DBusNotificationPoster() = default;

bool DBusNotificationPoster::serverTakesMarkup() {
    // Blocks for up to two seconds, at the first post that finds a server. A failed or late answer
    // is kept as false as well, so the question is not repeated.
    if (!m_markup) {
        QDBusMessage ask = QDBusMessage::createMethodCall(service, path, interface, "GetCapabilities");
        QDBusMessage reply = m_connection->call(ask, QDBus::Block, 2000);
        m_markup = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                   reply.arguments().first().toStringList().contains("body-markup");
    }
    return *m_markup;
}

void DBusNotificationPoster::post(const QString &key, const QString &title, const QString &body) {
    if (!m_connection->isConnected() || !m_connection->interface() ||
        !m_connection->interface()->isServiceRegistered(service).value())
        return; // no bus or no server: nowhere to go
    QString text = body;
    // Angle brackets and ampersands are escaped so that the server shows them as typed; quotes are
    // turned back, as they need no escaping outside a tag.
    if (serverTakesMarkup())
        text = text.toHtmlEscaped().replace("&quot;", "\"").replace("&#39;", "'");
    auto found = m_ids->find(key);
    // Zero asks the server for a new notification.
    uint replaces = found == m_ids->end() ? 0 : found->second;
    QDBusMessage notify = QDBusMessage::createMethodCall(service, path, interface, "Notify");
    notify << QString("Caldrix") << replaces << QString() << title << text << QStringList() << QVariantMap() << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_connection->asyncCall(notify), &m_context);
    // Held weakly, so a pending reply does not keep the map alive.
    std::weak_ptr<std::map<QString, uint>> ids = m_ids;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_context,
                     [ids, key](QDBusPendingCallWatcher *call) {
                         QDBusPendingReply<uint> reply = *call;
                         if (auto map = ids.lock(); map && !reply.isError())
                             (*map)[key] = reply.value();
                         call->deleteLater();
                     });
}

} // namespace caldrix
