#include "platform/FileReveal.h"

#include "platform/SessionBusCall.h"
#include "platform/UrlOpener.h"

#include <QByteArray>
#include <QStringList>

namespace caldrix {

namespace {

const QString fileManager = "org.freedesktop.FileManager1";
const QString fileManagerPath = "/org/freedesktop/FileManager1";
// The trash view of file managers built on GIO.
constexpr const char *trashUri = "trash:///";

// The folder holding path; empty for "/", which has none.
std::string containingFolder(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::size_t slash = path.rfind('/');
    if (path == "/" || slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

std::string fileUri(const std::string &path) {
    // Bytes as they are: a name that is not UTF-8 still reaches its file.
    return "file://" + QByteArray::fromStdString(path).toPercentEncoding("/").toStdString();
}

bool revealInFileManager(const std::vector<std::string> &paths, std::optional<QDBusConnection> connection,
                         HandOffFailed failed) {
    if (paths.empty())
        return false;
    QStringList uris;
    for (const std::string &path : paths) {
        if (path.empty() || path.front() != '/')
            return false;
        uris << QString::fromStdString(fileUri(path));
    }
    std::string parent = containingFolder(paths.front());
    auto openParent = [uri = parent.empty() ? std::string() : fileUri(parent), failed] {
        return !uri.empty() && openUrl(uri, failed);
    };
    QDBusConnection bus = connection ? *connection : QDBusConnection::sessionBus();
    if (!serviceReachable(bus, fileManager))
        return openParent();
    QDBusMessage show = QDBusMessage::createMethodCall(fileManager, fileManagerPath, fileManager, "ShowItems");
    show << uris << QString();
    callOrElse(bus, show, openParent);
    return true;
}

bool showTrashInFileManager(const std::string &filesFolder, std::optional<QDBusConnection> connection,
                            HandOffFailed failed) {
    if (filesFolder.empty() || filesFolder.front() != '/')
        return false;
    auto openFilesFolder = [uri = fileUri(filesFolder), failed] { openUrl(uri, failed); };
    auto openTrashUri = [openFilesFolder] { openUrl(trashUri, openFilesFolder); };
    QDBusMessage show = QDBusMessage::createMethodCall(fileManager, fileManagerPath, fileManager, "ShowFolders");
    show << QStringList{QString::fromLatin1(trashUri)} << QString();
    QDBusConnection bus = connection ? *connection : QDBusConnection::sessionBus();
    // A call on no bus never finishes.
    if (!bus.isConnected()) {
        openTrashUri();
        return true;
    }
    // No serviceReachable here: its question would wait for the bus. A name
    // nobody owns or can start answers the call itself with an error.
    callOrElse(bus, show, openTrashUri);
    return true;
}

} // namespace caldrix
