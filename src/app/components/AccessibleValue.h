#pragma once

#include <QAccessible>
#include <QString>

class QWidget;

namespace caldrix {

// What a screen reader reads after a widget's name ("Selected"), through one
// accessible interface that marked widgets share; buttons keep their press
// action. Empty clears it.
void setAccessibleValue(QWidget *widget, const QString &value);
QString accessibleValue(const QWidget *widget);

// The role a marked widget reports in place of button or client (a pop-up
// choice is a menu button).
void setAccessibleRole(QWidget *widget, QAccessible::Role role);

// The hint a screen reader offers for a marked widget ("Show explanation");
// read aloud, never shown.
void setAccessibleHelp(QWidget *widget, const QString &help);
QString accessibleHelp(const QWidget *widget);

// Makes a marked widget one element for screen readers: its children are not
// visited one by one (a tile that says everything in its name and value).
void setAccessibleChildrenHidden(QWidget *widget);

// Hides a widget from screen readers: a picture whose meaning the text
// beside it already says.
void setHiddenFromAccessibility(QWidget *widget);

} // namespace caldrix
