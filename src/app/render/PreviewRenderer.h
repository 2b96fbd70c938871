#pragma once

#include "core/monitor/MonitorSnapshot.h"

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
