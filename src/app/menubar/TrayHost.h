#pragma once

#include <QObject>

#include <memory>

namespace caldrix {

// Whether a StatusNotifier host shows the tray item. The live host asks the
// session bus's org.kde.StatusNotifierWatcher whether a host is registered,
// and asks again when the watcher comes or goes or announces a host
// registered or unregistered. Without a host the program has no tray: its
// main window is the only way in. It also tells whether the host draws the
// text beside an item (XAyatanaLabel): the AppIndicator hosts of GNOME Shell
// and Ayatana do, xfce4-panel and KDE Plasma do not, so there the figure goes
// into the icon. Main thread only.
class TrayHost : public QObject {
    Q_OBJECT

public:
    // Says what it was last told; tests and a program without a tray use it.
    explicit TrayHost(bool shows, bool drawsLabels = true, QObject *parent = nullptr);
    // Follows the session's watcher.
    static std::unique_ptr<TrayHost> live();

    bool shows() const { return m_shows; }
    // Whether the host shows an item's label beside its icon.
    bool drawsLabels() const { return m_drawsLabels; }
    // Which hosts draw labels, by the name of the process that serves the
    // watcher.
    static bool drawsLabelsFor(const QString &processName);
    // changed follows when this differs from what it said.
    void set(bool shows);

signals:
    void changed();

private slots:
    // The watcher announced a host, or one left (another may remain). A
    // timeout of -1 is the bus's default.
    void askWatcher(int timeout = 2000);

private:
    void learnHost();

    bool m_shows;
    bool m_drawsLabels;
};

} // namespace caldrix
