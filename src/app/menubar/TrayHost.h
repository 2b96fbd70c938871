#pragma once

#include <QObject>

#include <memory>

namespace caldrix {

// Whether a StatusNotifier host shows the tray item. The live host asks the
// session bus's org.kde.StatusNotifierWatcher whether a host is registered,
// and asks again when the watcher comes or goes or announces a host
// registered or unregistered. Without a host the program has no tray: its
// main window is the only way in. Main thread only.
class TrayHost : public QObject {
    Q_OBJECT

public:
    // Says what it was last told; tests and a program without a tray use it.
    explicit TrayHost(bool shows, QObject *parent = nullptr);
    // Follows the session's watcher.
    static std::unique_ptr<TrayHost> live();

    bool shows() const { return m_shows; }
    // changed follows when this differs from what it said.
    void set(bool shows);

signals:
    void changed();

private slots:
    // The watcher announced a host, or one left (another may remain). A
    // timeout of -1 is the bus's default.
    void askWatcher(int timeout = 2000);

private:
    bool m_shows;
};

} // namespace caldrix
