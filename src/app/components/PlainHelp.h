#pragma once

#include <QString>

class QWidget;

namespace caldrix {

// Sets outside text (a name, a detail) as a widget's tooltip and accessible
// description, shown as written. A tooltip is read as rich text only when it
// looks like markup, so escaped text alone would show "&amp;": the markers
// make Qt read the escaped form as rich text.
void setPlainHelp(QWidget *widget, const QString &plain);

} // namespace caldrix
