#pragma once

#include <QObject>

#include <memory>

namespace caldrix {

// Whether a tray host shows the tray item, so that the item's picture is
// made only while someone sees it. The live host follows the session bus's
// StatusNotifier watcher as it comes and goes; without one, an XEmbed tray
// found at start counts (Qt keeps to the kind of tray it found when the item
// was made). Main thread only.
class TrayHost : public QObject {
    Q_OBJECT

public:
    // Says what it was last told; tests and a program without a tray use it.
    explicit TrayHost(bool shows, QObject *parent = nullptr);
    // Follows the session's trays.
    static std::unique_ptr<TrayHost> live();

    bool shows() const { return m_shows; }
    // changed follows when this differs from what it said.
    void set(bool shows);

signals:
    void changed();

private:
    bool m_shows;
};

} // namespace caldrix
