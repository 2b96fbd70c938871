#include "app/components/ImageExport.h"

#include "app/components/ChooserStart.h"
#include "app/text/AppLocalization.h"
#include "core/base/AtomicFile.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QLayout>
#include <QPointer>
#include <QWidget>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>

namespace caldrix::ImageExport {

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

} // namespace

void settle(QWidget &widget) {
    if (QLayout *layout = widget.layout())
        layout->setSizeConstraint(QLayout::SetNoConstraint);
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.show();
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    if (QLayout *layout = widget.layout())
        layout->activate();
}

QImage image(QWidget &widget, double scale) {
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
    // Without the window's background: a parentless view would get the
    // palette's grey behind it. What the view leaves unpainted stays
    // transparent; views that fill their background still do.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QByteArray png(const QImage &image) {
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return {};
    return bytes;
}

PngSave savePng(const QImage &image, const QString &path) {
    return savePng(png(image), path);
}

PngSave savePng(const QByteArray &bytes, const QString &path) {
    if (bytes.isEmpty())
        return {PngSave::Outcome::notEncoded, 0};
    // Absolute, so that the temporary file always gets a folder and a name.
    QString absolute = QFileInfo(path).absoluteFilePath();
    if (path.isEmpty() || absolute.isEmpty())
        return {PngSave::Outcome::notWritten, ENOENT};
    std::string target = QFile::encodeName(absolute).toStdString();
    try {
        atomicFile::write(target, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const std::system_error &error) {
        return {PngSave::Outcome::notWritten, error.code().value()};
    }
    // The atomic writer keeps data files private; a picture is an ordinary
    // user file. It is written either way; a file left private is no failure.
    chmod(target.c_str(), 0644 & ~currentUmask());
    return {PngSave::Outcome::saved, 0};
}

std::optional<QString> choosePngPath(QWidget *parent, const QString &name) {
    QPointer<QWidget> focus = QApplication::focusWidget();
    QFileDialog dialog(parent, lookedUp("Save PNG"), chooserStartFolder(), lookedUp("PNG image (*.png)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("png");
    dialog.selectFile(name);
    bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    QString path = chosen ? dialog.selectedFiles().front() : QString();
    if (parent != nullptr) {
        QWidget *sheet = parent->window();
        sheet->activateWindow();
        if (focus && sheet->isAncestorOf(focus))
            focus->setFocus(Qt::OtherFocusReason);
        else
            parent->setFocus(Qt::OtherFocusReason);
    }
    if (!chosen)
        return std::nullopt;
    return path;
}

} // namespace caldrix::ImageExport
