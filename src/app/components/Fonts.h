#pragma once

#include <QFont>
#include <QString>

class QPainter;
class QPointF;
class QFontMetricsF;

namespace caldrix {

// The bundled fonts: Inter is the system font, Quicksand the rounded design
// (semibold and heavier use its Bold; Inter fills in glyphs it lacks, such as
// "→"), DejaVu Sans Mono the monospaced one. A point is a device-independent
// pixel. The fonts name their families with the bundled files' foundry
// ("Inter [RSMS]"), so fonts of those names installed on the machine are
// never used; QFontInfo reports the plain family.
namespace Fonts {

// Registers the bundled fonts once; every mode calls it before drawing.
// False when one of them could not be loaded.
bool load();

QFont system(double size, QFont::Weight weight = QFont::Normal);
QFont rounded(double size, QFont::Weight weight = QFont::Normal);
QFont monospaced(double size, QFont::Weight weight = QFont::Normal);

// "Monospaced digits": every digit, "1" included, takes one cell, so columns
// of figures line up and a changing figure keeps its width. Faces with
// tabular digits draw those; others centre their digits in cells as wide as
// the widest digit's ink with the side bearings of "0". Width of text drawn
// that way.
double monospacedDigitsWidth(const QFont &font, const QString &text);
// Draws text with monospaced digits, its baseline starting at origin.
void drawMonospacedDigits(QPainter &painter, const QPointF &origin, const QFont &font, const QString &text);

} // namespace Fonts

} // namespace caldrix
