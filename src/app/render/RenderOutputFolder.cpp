/*
 * Turns the argument of a render mode into an absolute folder path and creates the folder part by
 * part. A failure is printed and leaves created false, but the path is returned either way.
 */
#include "app/render/RenderOutputFolder.h"

#include "core/base/SystemText.h"

#include <cerrno>
#include <iostream>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <sys/stat.h>

namespace caldrix {

namespace {

// In /home/u, "./out//a/" becomes "/home/u/out/a".
QString cleaned(const QString &argument) {
    QString absolute = argument.startsWith('/') ? argument : QDir::currentPath() + '/' + argument;
    QStringList kept;
    for (const QString &segment : absolute.split('/', Qt::SkipEmptyParts)) {
        if (segment != ".")
            kept << segment;
    }
    return '/' + kept.join('/');
}

// mkdir -p without following the caller into a misleading "File exists":
// a part that is there but no folder gives "Not a directory". 0 or errno.
int createWithParents(const QString &folder) {
    QStringList parts = folder.split('/', Qt::SkipEmptyParts);
    QString path;
    for (const QString &part : parts) {
        path += '/' + part;
        QByteArray encoded = QFile::encodeName(path);
        if (mkdir(encoded.constData(), 0777) == 0)
            continue;
        // Kept at once, before another call can change errno. EEXIST alone is no failure, since
        // the part may be a folder already.
        int error = errno;
        if (error != EEXIST)
            return error;
        struct stat status {};
        // stat follows links, so a link to a folder counts as a folder.
        if (stat(encoded.constData(), &status) != 0)
            return errno;
        if (!S_ISDIR(status.st_mode))
            return ENOTDIR;
    }
    return 0;
}

} // namespace

RenderOutputFolder renderOutputFolder(const QString &argument) {
    RenderOutputFolder folder{cleaned(argument), false};
    // An empty argument would be cleaned to the working folder itself, so it is refused here with
    // ENOENT.
    int error = argument.isEmpty() ? ENOENT : createWithParents(folder.path);
    if (error != 0) {
        std::cerr << "caldrix: could not create " << folder.path.toStdString() << ": " << errorText(error) << std::endl;
        return folder;
    }
    folder.created = true;
    return folder;
}

void printNotWritten(const QString &file, const std::string &reason) {
    std::cerr << "caldrix: could not write " << file.toStdString() << ": " << reason << std::endl;
}

} // namespace caldrix
