/*
 * Decodes the home folder's path bytes as Qt decodes file names, else "/".
 */
#include "app/components/ChooserStart.h"

#include "core/base/DataFolder.h"

#include <QFile>

namespace caldrix {

QString chooserStartFolder() {
    return QFile::decodeName(QByteArray::fromStdString(homeFolder().value_or("/")));
}

} // namespace caldrix
