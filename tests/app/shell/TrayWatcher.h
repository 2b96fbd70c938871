#pragma once

#include <chrono>
#include <cstdlib>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <utility>

// The tray host's side of StatusNotifierItem, as small as an item needs: a
// host is registered (unless the test says otherwise), items register
// themselves. It answers on a thread of its own, so a program asking it
// gets its answer in time even while the test blocks on a call, a child
// process or the X server.
class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    ~Watcher() override {
        if (!m_thread.isRunning())
            return;
        // Home again before the thread ends, so it is destroyed where it lives.
        QThread *home = QThread::currentThread();
        QMetaObject::invokeMethod(
            this, [this, home] { moveToThread(home); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    // Puts the watcher on the session bus as the tray host, served from its
    // own thread; false where the bus refuses it. Needs the application.
    bool serve() {
        moveToThread(&m_thread);
        m_thread.start();
        bool served = false;
        QMetaObject::invokeMethod(
            this,
            [this, &served] {
                QDBusConnection bus = QDBusConnection::sessionBus();
                served = bus.isConnected() &&
                         bus.registerObject("/StatusNotifierWatcher", this,
                                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                                                QDBusConnection::ExportAllSignals) &&
                         bus.registerService("org.kde.StatusNotifierWatcher");
            },
            Qt::BlockingQueuedConnection);
        return served;
    }

    bool hostRegistered() const {
        std::chrono::milliseconds delay{0};
        {
            QMutexLocker lock(&m_mutex);
            ++m_hostQuestions;
            std::swap(delay, m_nextAnswerDelay);
        }
        std::this_thread::sleep_for(delay);
        QMutexLocker lock(&m_mutex);
        return m_host;
    }
    // The next answer to "is a host registered?" comes only after delay, as
    // from a host busy at login.
    void delayNextAnswer(std::chrono::milliseconds delay) {
        QMutexLocker lock(&m_mutex);
        m_nextAnswerDelay = delay;
    }
    int protocolVersion() const { return 0; }
    QStringList items() const { return services(); }
    // Bus names of the registered items.
    QStringList services() const {
        QMutexLocker lock(&m_mutex);
        return m_services;
    }
    // How often an item asked whether a host is registered.
    int hostQuestions() const {
        QMutexLocker lock(&m_mutex);
        return m_hostQuestions;
    }

    // A host comes or goes, as the watcher announces it.
    void setHost(bool registered) {
        auto announce = [this, registered] {
            {
                QMutexLocker lock(&m_mutex);
                m_host = registered;
            }
            if (registered)
                emit StatusNotifierHostRegistered();
            else
                emit StatusNotifierHostUnregistered();
        };
        if (m_thread.isRunning())
            QMetaObject::invokeMethod(this, announce, Qt::BlockingQueuedConnection);
        else
            announce();
    }

public slots:
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message) {
        // An item names its bus name, or only its object path.
        QString name = service.startsWith('/') ? message.service() : service;
        {
            QMutexLocker lock(&m_mutex);
            m_services << name;
        }
        emit StatusNotifierItemRegistered(name);
    }
    void RegisterStatusNotifierHost(const QString &) {}

signals:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    mutable QMutex m_mutex;
    bool m_host = true;
    QStringList m_services;
    mutable int m_hostQuestions = 0;
    mutable std::chrono::milliseconds m_nextAnswerDelay{0};
    QThread m_thread;
};

// Puts watcher on the session bus as the tray host; false where the bus
// refuses it.
inline bool hostTray(Watcher &watcher) {
    return watcher.serve();
}

// The program tells hosts apart by the name of the process that serves the
// watcher: this process then plays one that draws labels beside items
// (GNOME Shell's AppIndicator host), else an unknown one, which does not.
inline void playLabelHost(bool drawsLabels) {
    static const std::string own = [] {
        char name[16] = {};
        prctl(PR_GET_NAME, name);
        return std::string(name);
    }();
    prctl(PR_SET_NAME, drawsLabels ? "gnome-shell" : own.c_str());
}

// Whether there are an X server and a session bus for a tray host.
inline bool displayAndBus() {
    return std::getenv("DISPLAY") != nullptr && std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr;
}

inline void leaveTray() {
    QDBusConnection::sessionBus().unregisterService("org.kde.StatusNotifierWatcher");
    QDBusConnection::sessionBus().unregisterObject("/StatusNotifierWatcher");
}
