#pragma once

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

} // namespace PreviewRenderer

} // namespace caldrix
