#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QStringList>
#include <QVariant>
#include <vector>

// What the tray tests read of a program's StatusNotifierItem, as a host
// reads it, while turning their own event loop.
namespace desktop {

inline QVariant itemProperty(const QString &service, const char *name) {
    QDBusMessage get =
        QDBusMessage::createMethodCall(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
    get << QString("org.kde.StatusNotifierItem") << QString(name);
    QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// One picture of an a(iiay) array: its size and how many bytes it holds.
struct PixmapShape {
    int width = 0;
    int height = 0;
    qsizetype bytes = 0;
};

// The pictures of the a(iiay) array where argument stands, read past.
inline std::vector<PixmapShape> readPixmaps(const QDBusArgument &argument) {
    std::vector<PixmapShape> pixmaps;
    argument.beginArray();
    while (!argument.atEnd()) {
        PixmapShape pixmap;
        QByteArray data;
        argument.beginStructure();
        argument >> pixmap.width >> pixmap.height >> data;
        argument.endStructure();
        pixmap.bytes = data.size();
        pixmaps.push_back(pixmap);
    }
    argument.endArray();
    return pixmaps;
}

// The tooltip's title and text: (s icon, a(iiay) pixmaps, s title, s text).
inline QStringList toolTipTexts(const QVariant &value) {
    const QDBusArgument argument = value.value<QDBusArgument>();
    QString icon, title, text;
    argument.beginStructure();
    argument >> icon;
    readPixmaps(argument);
    argument >> title >> text;
    argument.endStructure();
    return {title, text};
}

} // namespace desktop
