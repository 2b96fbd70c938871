#pragma once

#include <map>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

// A stand-in for the desktop portal's settings on a test's private bus.
namespace caldrix::testing {

inline const QString portalService = "org.freedesktop.portal.Desktop";
inline const QString portalPath = "/org/freedesktop/portal/desktop";
inline const QString settingsInterface = "org.freedesktop.portal.Settings";

using Key = std::pair<QString, QString>;
inline const Key colorScheme{"org.freedesktop.appearance", "color-scheme"};
inline const Key contrast{"org.freedesktop.appearance", "contrast"};
inline const Key highContrast{"org.gnome.desktop.a11y.interface", "high-contrast"};
inline const Key animations{"org.gnome.desktop.interface", "enable-animations"};
inline constexpr int readsPerFollow = 4;

inline QVariant wrapped(const QVariant &value, int layers) {
    QVariant result = value;
    for (int i = 0; i < layers; ++i)
        result = QVariant::fromValue(QDBusVariant(result));
    return result;
}

// The settings portal, answering Read from a table on the test's thread. An
// unknown key gets the portal's NotFound error; held calls get no answer
// until the test releases them.
class FakePortal : public QDBusVirtualObject {
public:
    QString introspect(const QString &) const override {
        return "<interface name=\"org.freedesktop.portal.Settings\">"
               "<method name=\"Read\"><arg type=\"s\"/><arg type=\"s\"/><arg type=\"v\" direction=\"out\"/></method>"
               "<signal name=\"SettingChanged\"><arg type=\"s\"/><arg type=\"s\"/><arg type=\"v\"/></signal>"
               "</interface>";
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        if (message.member() == "Read" && message.arguments().size() == 2) {
            ++reads;
            if (hold)
                held.push_back(message);
            else
                answer(message, connection);
            return true;
        }
        // Anything else is the test's own round trip.
        return connection.send(message.createReply());
    }

    void answer(const QDBusMessage &read, const QDBusConnection &connection) const {
        auto found = values.find({read.arguments()[0].toString(), read.arguments()[1].toString()});
        if (found == values.end())
            connection.send(
                read.createErrorReply("org.freedesktop.portal.Error.NotFound", "Requested setting not found"));
        else
            connection.send(read.createReply(wrapped(found->second, layers)));
    }

    std::map<Key, QVariant> values;
    int layers = 2; // as Read answers: a variant holding the value's variant
    bool hold = false;
    std::vector<QDBusMessage> held;
    int reads = 0;
};

inline QDBusMessage settingChanged(const Key &key, const QVariant &value) {
    QDBusMessage signal = QDBusMessage::createSignal(portalPath, settingsInterface, "SettingChanged");
    signal << key.first << key.second << wrapped(value, 1);
    return signal;
}

} // namespace caldrix::testing
