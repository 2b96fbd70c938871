#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdlib>

// The tray host's side of StatusNotifierItem, as small as an item needs: a
// host is registered (unless the test says otherwise), items register
// themselves.
class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    bool hostRegistered() const {
        ++hostQuestions;
        return host;
    }
    int protocolVersion() const { return 0; }
    QStringList items() const { return m_items; }
    // Bus names of the registered items.
    QStringList services;
    // How often an item asked whether a host is registered.
    mutable int hostQuestions = 0;

    // A host comes or goes, as the watcher announces it.
    void setHost(bool registered) {
        host = registered;
        if (registered)
            emit StatusNotifierHostRegistered();
        else
            emit StatusNotifierHostUnregistered();
    }

public slots:
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message) {
        // An item names its bus name, or only its object path.
        QString name = service.startsWith('/') ? message.service() : service;
        services << name;
        m_items << name;
        emit StatusNotifierItemRegistered(name);
    }
    void RegisterStatusNotifierHost(const QString &) {}

signals:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    bool host = true;
    QStringList m_items;
};

// Puts watcher on the session bus as the tray host; false where the bus
// refuses it.
inline bool hostTray(Watcher &watcher) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() &&
           bus.registerObject("/StatusNotifierWatcher", &watcher,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                                  QDBusConnection::ExportAllSignals) &&
           bus.registerService("org.kde.StatusNotifierWatcher");
}

// Whether there are an X server and a session bus for a tray host.
inline bool displayAndBus() {
    return std::getenv("DISPLAY") != nullptr && std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr;
}

inline void leaveTray() {
    QDBusConnection::sessionBus().unregisterService("org.kde.StatusNotifierWatcher");
    QDBusConnection::sessionBus().unregisterObject("/StatusNotifierWatcher");
}
