/*
 * Starts a desktop entry's program in one of two ways, falling from the first to the second.
 * launchDesktopEntry turns the entry's ID into an object path; an empty path, or a name
 * serviceReachable does not confirm, leads straight to startExec. When a bus call is sent,
 * startExec becomes its error handler instead, so true then means the request went out, not that a
 * program came up.
 */
#include "platform/DesktopLaunch.h"

#include "core/base/Spawn.h"
#include "platform/SessionBusCall.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace caldrix {

namespace {

// A well-known bus name: two or more elements of [A-Za-z0-9_-] joined by
// ".", none empty or starting with a digit, 255 bytes at most.
bool validBusName(const std::string &name) {
    if (name.empty() || name.size() > 255)
        return false;
    std::size_t elements = 0, start = 0;
    // With <=, a trailing dot still gets its turn: "org." leaves start at 4, the size, and the
    // empty element there is refused. "org.kde" counts 2 elements and passes; "kate" counts 1 and
    // fails.
    while (start <= name.size()) {
        std::size_t dot = name.find('.', start);
        std::string element = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (element.empty() || (element[0] >= '0' && element[0] <= '9'))
            return false;
        for (char c : element)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
                return false;
        ++elements;
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return elements >= 2;
}

bool startExec(const std::vector<std::string> &words) {
    if (words.empty())
        return false;
    SpawnOptions options;
    options.arguments = words;
    options.environment = processEnvironment();
    options.input = SpawnStream::nullDevice();
    options.output = SpawnStream::nullDevice();
    options.error = SpawnStream::nullDevice();
    options.detached = true;
    return spawn(options).error == 0;
}

} // namespace

// For example, "org.demo.text-editor" gives "/org/demo/text_editor".
std::string applicationObjectPath(const std::string &busName) {
    if (!validBusName(busName))
        return {};
    std::string path = "/" + busName;
    for (char &c : path)
        if (c == '.')
            c = '/';
        else if (c == '-')
            c = '_';
    return path;
}

bool launchDesktopEntry(const DesktopEntry &entry, std::optional<QDBusConnection> connection) {
    std::string objectPath = entry.dbusActivatable ? applicationObjectPath(entry.id) : std::string();
    if (!objectPath.empty()) {
        QDBusConnection bus = connection ? *connection : QDBusConnection::sessionBus();
        QString name = QString::fromStdString(entry.id);
        if (serviceReachable(bus, name)) {
            QDBusMessage activate = QDBusMessage::createMethodCall(name, QString::fromStdString(objectPath),
                                                                   "org.freedesktop.Application", "Activate");
            activate << QVariantMap(); // no platform data
            // The handler owns a copy of the words, since the answer can come after entry is gone.
            callOrElse(bus, activate, [words = entry.exec] { startExec(words); });
            return true;
        }
    }
    return startExec(entry.exec);
}

} // namespace caldrix
