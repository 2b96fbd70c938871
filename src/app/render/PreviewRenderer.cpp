#include "PreviewRenderer.h"

#include "base/AtomicFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QLayout>
#include <QWidget>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>

namespace caldrix::PreviewRenderer {

namespace {

// Read from /proc so that the mask is never changed, not even for a moment
// while other threads create files.
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

QImage render(QWidget &widget, double scale) {
    constexpr double largestScale = 64; // far beyond any screen; keeps the pixel size in range
    if (!std::isfinite(scale) || scale <= 0 || scale > largestScale)
        return {};
    widget.ensurePolished();
    if (QLayout *layout = widget.layout())
        layout->activate();
    QImage image(widget.size() * scale, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

QByteArray encodePng(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return {};
    return bytes;
}

void printError(int code) { std::cout << "Render error: " << std::generic_category().message(code) << std::endl; }

} // namespace

bool write(QWidget &widget, const QString &path, double scale) {
    QImage image = render(widget, scale);
    QByteArray bytes = image.isNull() ? QByteArray() : encodePng(image);
    if (bytes.isEmpty()) {
        std::cout << "Render failed: " << QFileInfo(path).fileName().toStdString() << std::endl;
        return false;
    }

    // Absolute, so that the temporary file always gets a folder and a name.
    QString absolute = QFileInfo(path).absoluteFilePath();
    if (path.isEmpty() || absolute.isEmpty()) {
        printError(ENOENT);
        return false;
    }
    std::string target = QFile::encodeName(absolute).toStdString();
    try {
        atomicFile::write(target, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const std::system_error &error) {
        printError(error.code().value());
        return false;
    }
    // The atomic writer keeps data files private; a picture is an ordinary
    // user file.
    // The picture is written either way; a file left private is no failure.
    chmod(target.c_str(), 0644 & ~currentUmask());
    return true;
}

} // namespace caldrix::PreviewRenderer
