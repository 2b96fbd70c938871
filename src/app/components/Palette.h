#pragma once

#include "Appearance.h"

#include <QColor>
#include <QPalette>

class QWidget;

namespace caldrix {

// A colour with a light and a dark value, resolved each time it is drawn
// for the scheme of the widget being drawn.
struct AdaptiveColor {
    QColor light;
    QColor dark;

    QColor resolve(ColorScheme scheme) const { return scheme == ColorScheme::dark ? dark : light; }
    QColor in(const QWidget *widget) const;
};

// The named colours every screen draws with.
namespace Palette {

extern const AdaptiveColor orange; // accent: selection, charts, flame, project and server icons
extern const AdaptiveColor mint;   // normal and good states
extern const QColor ink;           // fixed dark ink of share cards and artwork
extern const AdaptiveColor canvas; // window and page background
extern const AdaptiveColor card;   // CardBackground's fill

// The system colours the views name.
extern const AdaptiveColor systemOrange;
extern const AdaptiveColor indigo;
extern const AdaptiveColor blue;
extern const AdaptiveColor pink;
extern const AdaptiveColor red;
extern const AdaptiveColor green;
extern const AdaptiveColor gray;

// Text and glyph styles: black (light) or white (dark) at 0.85, 0.5, 0.26.
extern const AdaptiveColor primary;
extern const AdaptiveColor secondary;
extern const AdaptiveColor tertiary;

// color with its opacity multiplied by opacity.
QColor withOpacity(QColor color, double opacity);

// "#RRGGBB" light and dark values.
AdaptiveColor adaptive(const char *lightHex, const char *darkHex);

// The scheme a widget draws in: the nearest one set on it or an ancestor,
// else the application's (Appearance).
ColorScheme scheme(const QWidget *widget);
// Fixes the scheme of a widget's subtree (renders draw both in one run; a
// light card can sit in a dark sheet) and gives the subtree the matching
// widget palette.
void setScheme(QWidget *widget, ColorScheme scheme);
// Increased contrast as the application currently has it.
bool increasedContrast(const QWidget *widget);

// The Fusion-style widget palette of a scheme.
QPalette widgetPalette(ColorScheme scheme);
// Follows Appearance: sets the application palette and repaints every
// widget on a change, without rebuilding anything.
void followAppearance();

} // namespace Palette

} // namespace caldrix
