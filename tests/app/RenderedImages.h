#pragma once

#include <filesystem>
#include <QImage>
#include <QSize>
#include <QString>

// Shared by the render mode tests, which build together in one unit.
inline QImage imageAt(const std::filesystem::path &file) {
    return QImage(QString::fromStdString(file.string()));
}

inline QSize sizeOf(const std::filesystem::path &file) {
    return imageAt(file).size();
}
