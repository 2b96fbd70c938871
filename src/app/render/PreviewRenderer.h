#pragma once

#include "core/monitor/MonitorSnapshot.h"

#include <QByteArray>
#include <QImage>
#include <QString>

class QWidget;

namespace caldrix {

// The common last step of the render modes: a widget, laid out at the size
// its caller gave it, written to a PNG file.
namespace PreviewRenderer {

// Renders widget at scale pixels per point into a PNG at path, written
// atomically (a failure keeps an older file). Prints "Render failed: " and
// the file name when no image can be made, "Render error: " and the reason
// when the file cannot be written. False in both cases, so the mode can end
// with status 1.
bool write(QWidget &widget, const QString &path, double scale);

// Lets the posted layout requests run, through which some views measure
// their content, on a widget that is never mapped; its size stays the
// caller's to set (a top-level layout would pass its limits to the window,
// which the offscreen platform warns about).
void settle(QWidget &widget);

// The image step: widget laid out and drawn at scale pixels per point
// (device pixel ratio scale); null when no image can be made (an empty
// widget, a scale out of range).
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

// The built-in sample machine the renderers draw from: calm, at rest, or hot,
// under load with its fans at takeoff. Dates and identities follow the wall
// clock; nothing is measured. Main thread.
MonitorSnapshot snapshot(bool hot);

// A machine whose processes cannot be measured: nothing but its eight cores,
// unavailable fans and the error that says so, dated now.
MonitorSnapshot unavailableSnapshot();

// The --render-previews mode: the overview, tray panel, report cards, help
// panels, flame artwork and CPU scales from the sample machine, as 71 PNG
// files at two pixels a point in folder (made as renderOutputFolder makes
// it). Prints a line for each file it could not write and then
// "Rendered native previews to " and the folder, whatever happened; 1 when
// a file was not written, else 0. Main thread.
int render(const QString &folder);

} // namespace PreviewRenderer

} // namespace caldrix
