#pragma once

#include <map>
#include <memory>
#include <optional>
#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace caldrix {

// Posts one desktop notification now; a newer post with the same key
// replaces an older one still shown. Nothing is reported back.
class NotificationPoster {
public:
    virtual ~NotificationPoster() = default;
    virtual void post(const QString &key, const QString &title, const QString &body) = 0;
};

// org.freedesktop.Notifications on the session bus, asynchronous. Without a
// bus or a server the post goes nowhere.
class DBusNotificationPoster : public NotificationPoster {
public:
    // connection: the session bus by default.
    explicit DBusNotificationPoster(std::optional<QDBusConnection> connection = std::nullopt);
    ~DBusNotificationPoster() override;

    void post(const QString &key, const QString &title, const QString &body) override;

private:
    bool serverTakesMarkup();

    std::unique_ptr<QDBusConnection> m_connection;
    std::optional<bool> m_markup;                   // asked once
    std::shared_ptr<std::map<QString, uint>> m_ids; // the server's id of each key's last post
    QObject m_context;                              // replies come back on this thread
};

} // namespace caldrix
