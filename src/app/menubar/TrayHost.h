#pragma once

#include "platform/Appearance.h"

#include <memory>
#include <optional>
#include <QDBusVariant>
#include <QObject>

namespace caldrix {

// Whether a StatusNotifier host shows the tray item. The live host asks the
// session bus's org.kde.StatusNotifierWatcher whether a host is registered,
// and asks again when the watcher comes or goes or announces a host
// registered or unregistered. Without a host the program has no tray: its
// main window is the only way in. It also tells whether the host draws the
// text beside an item (XAyatanaLabel): the AppIndicator hosts of GNOME Shell
// and Ayatana do, xfce4-panel and KDE Plasma do not, so there the figure goes
// into the icon. On xfce it follows the panel's dark mode, which the tray's
// icon must contrast with. Main thread only.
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
    // The scheme of the panel the items sit on, where the host tells it
    // (xfce4-panel's dark mode, read from its settings); none elsewhere.
    std::optional<ColorScheme> panelScheme() const { return m_panelScheme; }
    // changed follows when these differ from what it said.
    void set(bool shows);
    void setDrawsLabels(bool draws);

signals:
    void changed();

private slots:
    // xfce's settings changed; the panel's dark mode may be among them.
    void panelSettingChanged(const QString &channel, const QString &property, const QDBusVariant &value);

    // The watcher announced a host, or one left (another may remain). A
    // timeout of -1 is the bus's default.
    void askWatcher(int timeout = 2000);

private:
    void learnHost();

    void askPanelScheme();

    bool m_shows;
    bool m_drawsLabels;
    std::optional<ColorScheme> m_panelScheme;
};

} // namespace caldrix
