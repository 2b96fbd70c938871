#pragma once

#include "platform/Appearance.h"

#include <QColor>
#include <QPalette>

class QWidget;

namespace caldrix {

// A colour with a light and a dark value, resolved each time it is drawn
// for the scheme of the widget being drawn.
struct AdaptiveColor {
    QColor light;
    QColor dark;
    // The same hue in another tone for text and meaningful glyphs, where the
    // fill tone reads too faintly on the surfaces it is drawn on (at least
    // 4.5:1 for text, 3:1 for glyphs). Invalid: the fill tone serves.
    QColor lightText = {};
    QColor darkText = {};
    // The same hue in another tone for lines, outlines and fills that carry a
    // state, where the fill tone reads under 3:1 on the canvas, the card and
    // their tints. Invalid: the fill tone serves.
    QColor lightGraphic = {};
    QColor darkGraphic = {};

    QColor resolve(ColorScheme scheme) const { return scheme == ColorScheme::dark ? dark : light; }
    QColor in(const QWidget *widget) const;
    // This colour as text or a glyph: fills and artwork keep resolve().
    AdaptiveColor text() const;
    // This colour as a chart line or another graphic a person reads a state from.
    AdaptiveColor graphic() const;

    friend bool operator==(const AdaptiveColor &, const AdaptiveColor &) = default;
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

// Text and glyph styles: black (light) or white (dark) at 0.85, 0.58 (0.55 in
// dark) and 0.26. Tertiary is for fills and lines only: tertiary text and
// glyphs take the roles below.
extern const AdaptiveColor primary;
extern const AdaptiveColor secondary;
extern const AdaptiveColor tertiary;

// Text and meaningful-glyph roles whose fill colour lacks contrast.
extern const AdaptiveColor tertiaryText;  // the faintest text that still reads (4.5:1)
extern const AdaptiveColor tertiaryGlyph; // lock, chevron, info: the faintest that still reads (3:1)
extern const AdaptiveColor accentText;    // orange.text()
extern const AdaptiveColor warningText;   // systemOrange.text()
extern const AdaptiveColor indigoText;    // indigo.text()
extern const AdaptiveColor onAccent;      // text on an orange fill: white in light, dark ink in dark

// The battery glyph's outline and fill, charged and low: mint and orange at
// the lightness nearest the card that still reads at 3:1 there, so the glyph
// stays soft without fading under what a reader needs.
extern const AdaptiveColor chargeGlyph;
extern const AdaptiveColor lowChargeGlyph;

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
