/*
 * Offers a file through the desktop portal, with one fallback closure for the three ways this can
 * fail: no reachable portal, a file that does not open, and an error answer. The first two return
 * the opener's own result; the last comes after true was returned, so only failed can report it.
 */
#include "platform/FileHandoff.h"

#include "core/base/FileDescriptor.h"
#include "platform/FileReveal.h"
#include "platform/SessionBusCall.h"
#include "platform/UrlOpener.h"

#include <fcntl.h>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QVariantMap>

namespace caldrix {

namespace {

const QString portal = "org.freedesktop.portal.Desktop";
const QString portalObject = "/org/freedesktop/portal/desktop";
const QString openUri = "org.freedesktop.portal.OpenURI";

} // namespace

bool openFileWithChooser(const std::string &path, std::optional<QDBusConnection> connection, HandOffFailed failed) {
    if (path.empty() || path.front() != '/')
        return false;
    // Holds the URI and failed by value, because the portal's answer may arrive after this
    // function has returned.
    auto fallback = [uri = fileUri(path), failed] { return openUrl(uri, failed); };
    QDBusConnection bus = connection ? *connection : QDBusConnection::sessionBus();
    if (!serviceReachable(bus, portal))
        return fallback();
    // The portal reads the file through the descriptor: a sandboxed handler
    // gets it without seeing the private folder.
    FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0)
        return fallback();
    // The empty first argument names no parent window for the portal's dialog.
    QDBusMessage call = QDBusMessage::createMethodCall(portal, portalObject, openUri, "OpenFile");
    // QDBusUnixFileDescriptor keeps its own duplicate.
    call << QString() << QVariant::fromValue(QDBusUnixFileDescriptor(file.get()))
         << QVariantMap{{QStringLiteral("ask"), true}};
    callOrElse(bus, call, [fallback] { fallback(); });
    return true;
}

} // namespace caldrix
