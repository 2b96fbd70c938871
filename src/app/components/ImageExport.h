#pragma once

#include <optional>
#include <QByteArray>
#include <QImage>
#include <QString>

class QWidget;

namespace caldrix {

// A widget as a picture, and the one step that writes a picture to a PNG file:
// for the render modes and for the views that save or share an image.
namespace ImageExport {

// Lets the posted layout requests run, through which some views measure
// their content, on a widget that is never mapped; its size stays the
// caller's to set (a top-level layout would pass its limits to the window,
// which the offscreen platform warns about).
void settle(QWidget &widget);

// The image step: widget laid out and drawn at scale pixels per point
// (device pixel ratio scale), transparent where it paints nothing; null when
// no image can be made (an empty widget, a scale out of range).
QImage image(QWidget &widget, double scale);

// One PNG encode of image; empty for a null image or a failed encode.
QByteArray png(const QImage &image);

// What savePng did.
struct PngSave {
    enum class Outcome { saved, notEncoded, notWritten };
    Outcome outcome = Outcome::notEncoded;
    int error = 0; // the errno of a file that was not written

    bool saved() const { return outcome == Outcome::saved; }
};

// The PNG-file step: one encode of image, written atomically to path (a
// failure keeps an older file and leaves no temporary file), then given mode
// 0644 minus the umask, as an ordinary file of the user. Prints nothing.
PngSave savePng(const QImage &image, const QString &path);
// The same for PNG bytes encoded already (png); empty bytes are notEncoded.
PngSave savePng(const QByteArray &png, const QString &path);

// The save panel for a PNG over parent (a sheet), in the home folder with
// name proposed; none when cancelled. The focus goes back where it was in
// the sheet: the panel otherwise hands it to the window the sheet blocks.
std::optional<QString> choosePngPath(QWidget *parent, const QString &name);

} // namespace ImageExport

} // namespace caldrix
