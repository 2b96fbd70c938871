// Build step: writes the program's icon into FOLDER as the hicolor theme
// lays it out (FOLDER/NxN/apps/caldrix.png), one drawing per size.
#include "app/mascot/views/DockFlame.h"
#include "app/render/HeadlessApplication.h"

#include <iostream>
#include <QDir>
#include <QSaveFile>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::cerr << "usage: caldrix-icon-set FOLDER\n";
        return 2;
    }
    caldrix::HeadlessApplication application(argc, argv);
    QString folder = QString::fromLocal8Bit(argv[1]);
    for (int side : caldrix::DockFlame::iconSizes()) {
        QString size = QStringLiteral("%1x%1/apps").arg(side);
        QSaveFile file(folder + "/" + size + "/caldrix.png");
        if (!QDir(folder).mkpath(size) || !file.open(QIODevice::WriteOnly) ||
            !caldrix::DockFlame::plainTile(side).save(&file, "PNG") || !file.commit()) {
            std::cerr << "caldrix-icon-set: could not write " << file.fileName().toStdString() << "\n";
            return 1;
        }
    }
    return 0;
}
