/*
 * Tells whether a name on a D-Bus connection can be reached, and sends a call whose refusal starts
 * a fallback. The reachability test puts blocking questions to the bus itself. The call does not
 * block: a watcher object holds the pending reply, and its finished signal decides whether the
 * fallback runs.
 */
#include "platform/SessionBusCall.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QStringList>
#include <QThread>

namespace caldrix {

bool serviceReachable(const QDBusConnection &bus, const QString &name) {
    if (!bus.isConnected() || bus.interface() == nullptr)
        return false;
    QDBusReply<bool> owned = bus.interface()->isServiceRegistered(name);
    if (owned.isValid() && owned.value())
        return true;
    // A name that nobody owns yet still counts if the bus can start its service on demand. A
    // failed query counts as no.
    QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(name);
}

void callOrElse(const QDBusConnection &bus, const QDBusMessage &call, std::function<void()> otherwise) {
    // A call still unanswered when the program ends goes with the application object.
    QCoreApplication *application = QCoreApplication::instance();
    // A QObject's parent must live in the same thread, so on other threads the watcher gets none
    // and is freed only by its own deleteLater.
    QObject *owner =
        application != nullptr && application->thread() == QThread::currentThread() ? application : nullptr;
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection(bus).asyncCall(call), owner);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [otherwise = std::move(otherwise)](QDBusPendingCallWatcher *finished) {
                         QDBusError::ErrorType error = finished->error().type();
                         if (finished->isError() && error != QDBusError::NoReply && error != QDBusError::Timeout &&
                             error != QDBusError::TimedOut)
                             otherwise();
                         // Not deleted directly, because the watcher is still emitting its signal
                         // here.
                         finished->deleteLater();
                     });
}

} // namespace caldrix
