#pragma once

#include <functional>
#include <memory>
#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QString>
#include <vector>

class QDBusServiceWatcher;

namespace caldrix {

class StatusNotifierAdaptor;

// The program's tray item over the session bus as org.kde.StatusNotifierItem,
// with the XAyatanaLabel text that AppIndicator hosts show beside the icon.
// It owns the bus name org.kde.StatusNotifierItem-PID-N and the object
// /StatusNotifierItem, and registers with org.kde.StatusNotifierWatcher now
// and whenever a watcher appears later. Without a bus it does nothing.
// Main thread only.
class StatusNotifierItem : public QObject {
    Q_OBJECT

public:
    struct Actions {
        // A click on the item (Activate) and a request for its menu
        // (ContextMenu), at the screen position the host gives.
        std::function<void(QPoint)> activate;
        std::function<void(QPoint)> contextMenu;
    };

    // id: the item's stable name ("caldrix"); title: what hosts show as its name.
    StatusNotifierItem(QString id, QString title, Actions actions, QDBusConnection bus = QDBusConnection::sessionBus(),
                       QObject *parent = nullptr);
    ~StatusNotifierItem() override;

    // What hosts read of one picture.
    struct Pixmap {
        int width = 0;
        int height = 0;
        QByteArray argb; // ARGB32, big-endian per pixel, as the protocol sends it
    };
    // The icon: square pictures, one per size, in any order.
    using Icon = std::vector<Pixmap>;
    // The protocol's form of pictures, for a caller that keeps icons it shows
    // again: the pixels are shared, not copied, with every later copy.
    static Icon icon(const std::vector<QImage> &pictures);
    void setIcon(Icon icon);
    // The tooltip's heading and body.
    void setToolTip(const QString &title, const QString &text);
    // The text beside the icon; guide: the widest text it will hold, so that
    // the host keeps the room steady. announce: whether hosts are told of a
    // change; a host that draws no label would only fetch every property again.
    void setLabel(const QString &label, const QString &guide, bool announce = true);

    // The bus name the item owns; empty without a bus.
    const QString &serviceName() const { return m_service; }

    // What hosts read, as last set.
    const Icon &pixmaps() const { return m_pixmaps; }
    const QString &toolTipTitle() const { return m_toolTipTitle; }
    const QString &toolTipText() const { return m_toolTipText; }
    const QString &label() const { return m_label; }
    const QString &labelGuide() const { return m_guide; }
    const QString &title() const { return m_title; }
    const QString &id() const { return m_id; }
    const Actions &actions() const { return m_actions; }

private:
    void registerWithWatcher();

    QString m_id;
    QString m_title;
    Actions m_actions;
    QDBusConnection m_bus;
    QString m_service;
    StatusNotifierAdaptor *m_adaptor = nullptr; // owned by this object (a Qt child)
    QDBusServiceWatcher *m_watcher = nullptr;   // owned by this object (a Qt child)
    Icon m_pixmaps;
    QString m_toolTipTitle;
    QString m_toolTipText;
    QString m_label;
    QString m_guide;
    QString m_announcedLabel;
    QString m_announcedGuide;
};

} // namespace caldrix
