#pragma once

#include <functional>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

namespace caldrix {

// Whether a call to name would reach a service: it has an owner on the bus or
// the bus can start it. False on a bus that is not connected.
bool serviceReachable(const QDBusConnection &bus, const QString &name);

// Sends call without waiting; when the answer is an error that says the call
// was not carried out, runs otherwise on this thread's event loop. A call
// that timed out runs nothing: the service may still have acted on it.
void callOrElse(const QDBusConnection &bus, const QDBusMessage &call, std::function<void()> otherwise);

} // namespace caldrix
