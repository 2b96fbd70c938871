#pragma once

#include <QString>

class QWidget;

namespace caldrix {

// What a screen reader reads after a widget's name ("Selected"), through one
// accessible interface that marked widgets share; buttons keep their press
// action. Empty clears it.
void setAccessibleValue(QWidget *widget, const QString &value);
QString accessibleValue(const QWidget *widget);

// The hint a screen reader offers for a marked widget ("Show explanation");
// read aloud, never shown.
void setAccessibleHelp(QWidget *widget, const QString &help);
QString accessibleHelp(const QWidget *widget);

} // namespace caldrix
