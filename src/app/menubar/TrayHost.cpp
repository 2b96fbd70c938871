#include "TrayHost.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QSystemTrayIcon>

namespace caldrix {

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

} // namespace

TrayHost::TrayHost(bool shows, QObject *parent) : QObject(parent), m_shows(shows) {}

std::unique_ptr<TrayHost> TrayHost::live() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    bool watcher = bus.isConnected() && bus.interface()->isServiceRegistered(watcherService).value();
    // Asked once: the answer makes Qt's tray object, which a call each time would.
    bool xembed = !watcher && QSystemTrayIcon::isSystemTrayAvailable();
    auto host = std::make_unique<TrayHost>(watcher || xembed);
    if (!bus.isConnected())
        return host;
    auto *watch = new QDBusServiceWatcher(watcherService, bus,
                                          QDBusServiceWatcher::WatchForRegistration |
                                              QDBusServiceWatcher::WatchForUnregistration,
                                          host.get());
    TrayHost *shown = host.get();
    QObject::connect(watch, &QDBusServiceWatcher::serviceRegistered, shown, [shown] { shown->set(true); });
    QObject::connect(watch, &QDBusServiceWatcher::serviceUnregistered, shown,
                     [shown, xembed] { shown->set(xembed); });
    return host;
}

void TrayHost::set(bool shows) {
    if (shows == m_shows)
        return;
    m_shows = shows;
    emit changed();
}

} // namespace caldrix
