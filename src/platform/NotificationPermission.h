#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <QDBusConnection>
#include <QObject>
#include <string>

namespace caldrix {

// The answer to a request to show alerts.
struct PermissionAnswer {
    enum class Kind { granted, refused, failed };
    Kind kind = Kind::refused;
    std::string error; // the failure's description
};

class NotificationPermission {
public:
    virtual ~NotificationPermission() = default;
    // Asks once; done runs later on this thread, never inside the call.
    virtual void request(std::function<void(PermissionAnswer)> done) = 0;
};

// Granted when a notification server owns org.freedesktop.Notifications on
// the session bus and answers GetServerInformation; refused without a bus or
// an owner; failed, with the bus's text, on any other error.
class DBusNotificationPermission : public NotificationPermission {
public:
    explicit DBusNotificationPermission(std::optional<QDBusConnection> connection = std::nullopt);
    ~DBusNotificationPermission() override;

    void request(std::function<void(PermissionAnswer)> done) override;

private:
    std::unique_ptr<QDBusConnection> m_connection;
    QObject m_context; // replies come back on this thread
};

} // namespace caldrix
