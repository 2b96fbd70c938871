// Every text and meaningful glyph the components draw reads against the
// surface under it, in light and in dark: WCAG contrast from the palette's
// own values, translucent colours composited over their surface first.

#include "app/components/Palette.h"

#include <cmath>
#include <gtest/gtest.h>
#include <QColor>
#include <string>
#include <tuple>
#include <vector>

namespace caldrix {
namespace {

// One coat of a surface: a colour at an opacity that may differ by scheme
// (card tints are 0.045 in light and 0.10 in dark).
struct Coat {
    AdaptiveColor color;
    double light = 1;
    double dark = 1;
};
Coat coat(const AdaptiveColor &color, double opacity = 1) {
    return {color, opacity, opacity};
}

// Surfaces from the bottom up, as the components paint them.
using CoatStack = std::vector<Coat>;

struct RGB {
    double r, g, b;
};

RGB over(RGB under, QColor color, double opacity) {
    const double a = color.alphaF() * opacity;
    return {color.redF() * a + under.r * (1 - a), color.greenF() * a + under.g * (1 - a),
            color.blueF() * a + under.b * (1 - a)};
}

RGB composite(const CoatStack &surface, ColorScheme scheme) {
    RGB made{0, 0, 0};
    for (const Coat &layer : surface)
        made = over(made, layer.color.resolve(scheme), scheme == ColorScheme::dark ? layer.dark : layer.light);
    return made;
}

// WCAG 2 relative luminance and contrast ratio.
double luminance(RGB c) {
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double contrast(RGB a, RGB b) {
    double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double contrastOn(const AdaptiveColor &ink, const CoatStack &surface, ColorScheme scheme) {
    RGB under = composite(surface, scheme);
    return contrast(over(under, ink.resolve(scheme), 1), under);
}

// What is drawn: text below 18 pt (14 pt bold), large text, or a glyph that
// carries meaning.
enum class Kind { text, largeText, glyph };
double threshold(Kind kind) {
    return kind == Kind::text ? 4.5 : 3.0;
}

// --- The surfaces ------------------------------------------------------------------

CoatStack canvas() {
    return {coat(Palette::canvas)};
}
CoatStack card() {
    return {coat(Palette::card)};
}
CoatStack with(CoatStack surface, Coat top) {
    surface.push_back(std::move(top));
    return surface;
}
// A card with its tint's gradient at its strongest corner (CardBackground).
CoatStack tintedCard(const AdaptiveColor &tint) {
    return with(card(), {tint, 0.045, 0.10});
}
// Row hover and selection (SourceRowContent, FindingRow).
CoatStack hovered(const CoatStack &under) {
    return with(under, coat(Palette::primary, 0.045));
}
CoatStack selected(const CoatStack &under) {
    return with(under, coat(Palette::orange, 0.09));
}
// The sidebar's material, and its rows.
CoatStack sidebar() {
    return with(canvas(), coat(Palette::primary, 0.035));
}
CoatStack sidebarHover() {
    return with(sidebar(), coat(Palette::primary, 0.055));
}
CoatStack sidebarSelected() {
    return with(sidebar(), coat(Palette::orange, 0.09));
}
// Window banners over the window's canvas.
CoatStack warningBanner() {
    return with(canvas(), coat(Palette::systemOrange, 0.08));
}
CoatStack messageBanner() {
    return with(canvas(), coat(Palette::mint, 0.08));
}
// The hero card and the pills on it.
CoatStack hero() {
    return tintedCard(Palette::mint);
}
CoatStack pillOn(const CoatStack &under, const AdaptiveColor &hue) {
    return with(under, coat(hue, 0.09));
}
// The help panels: the popover's card and the tinted info cards in it.
CoatStack infoCard(const AdaptiveColor &hue) {
    return with(card(), coat(hue, 0.045));
}
// Buttons filled with the accent, at rest and pressed; the bordered sheet button.
CoatStack accentFill() {
    return {coat(Palette::orange)};
}
CoatStack accentPressed() {
    return {coat(AdaptiveColor{Palette::orange.light.darker(115), Palette::orange.dark.darker(115)})};
}
CoatStack sheetButton() {
    return with(canvas(), {AdaptiveColor{Qt::white, Qt::white}, 1, 30 / 255.0});
}
// The finding row's symbol tile.
CoatStack findingTile() {
    return with(card(), coat(Palette::orange, 0.08));
}
// The toolbar's share button under the pointer.
CoatStack shareHover() {
    return with(canvas(), coat(Palette::orange, 0.09));
}

// --- The pairs ---------------------------------------------------------------------

struct Pair {
    std::string name;
    AdaptiveColor ink;
    CoatStack surface;
    Kind kind;
};

std::vector<Pair> pairs() {
    std::vector<Pair> made;
    auto add = [&made](std::string name, const AdaptiveColor &ink, const CoatStack &surface, Kind kind) {
        made.push_back({std::move(name), ink, surface, kind});
    };
    // Row texts and glyphs on every row surface: list pages sit on the
    // canvas(), the overview's contributors and findings on a card().
    for (auto [where, surface] :
         std::vector<std::pair<std::string, CoatStack>>{{"canvas", canvas()},
                                                        {"hovered on canvas", hovered(canvas())},
                                                        {"selected on canvas", selected(canvas())},
                                                        {"card", card()},
                                                        {"hovered on card", hovered(card())},
                                                        {"selected on card", selected(card())}}) {
        add("row name on " + where, Palette::primary, surface, Kind::text);
        add("row subtitle and figures on " + where, Palette::secondary, surface, Kind::text);
        add("row chevron on " + where, Palette::tertiaryGlyph, surface, Kind::glyph);
        add("row lock on " + where, Palette::tertiaryGlyph, surface, Kind::glyph);
        add("check box outline on " + where, Palette::secondary, surface, Kind::glyph);
        add("ticked check box on " + where, Palette::accentText, surface, Kind::glyph);
        add("\"Ignore\" on " + where, Palette::secondary, surface, Kind::text);
    }
    // Page texts on the canvas().
    add("page explanation", Palette::secondary, canvas(), Kind::text);
    add("count line", Palette::tertiaryText, canvas(), Kind::text);
    add("\"N selected\" and \"Clear\"", Palette::accentText, canvas(), Kind::text);
    add("readings footer", Palette::tertiaryText, canvas(), Kind::text);
    add("search field prompt and glyph", Palette::secondary, card(), Kind::text);
    add("search field inset prompt", Palette::secondary, canvas(), Kind::text);
    for (auto [where, surface] :
         std::vector<std::pair<std::string, CoatStack>>{{"card", card()}, {"canvas", canvas()}}) {
        add("picker choice on " + where, Palette::primary, surface, Kind::text);
        add("picker chevron on " + where, Palette::secondary, surface, Kind::glyph);
    }
    add("picker menu item under the pointer", Palette::primary, with(card(), coat(Palette::orange, 0.14)), Kind::text);
    add("empty state symbol on canvas", Palette::mint, canvas(), Kind::glyph);
    add("empty state symbol on card", Palette::mint, card(), Kind::glyph);
    // Sidebar and toolbar.
    add("sidebar title", Palette::primary, sidebarHover(), Kind::text);
    add("sidebar count", Palette::secondary, sidebarHover(), Kind::text);
    add("sidebar selected title and glyph", Palette::accentText, sidebarSelected(), Kind::text);
    add("sidebar selected count", Palette::secondary, sidebarSelected(), Kind::text);
    add("sidebar \"Private preview\"", Palette::tertiaryText, sidebar(), Kind::text);
    add("sidebar settings", Palette::secondary, sidebarHover(), Kind::text);
    add("window title", Palette::secondary, canvas(), Kind::text);
    add("\"Share report\"", Palette::accentText, canvas(), Kind::text);
    add("\"Share report\" under the pointer", Palette::accentText, shareHover(), Kind::text);
    // Banners.
    add("error banner text and time", Palette::warningText, warningBanner(), Kind::text);
    add("error banner symbol", Palette::warningText, warningBanner(), Kind::glyph);
    add("message banner text", Palette::primary, messageBanner(), Kind::text);
    add("message banner close", Palette::secondary, messageBanner(), Kind::glyph);
    // The overview: hero(), tiles, attention, contributors.
    add("hero explanation", Palette::secondary, hero(), Kind::text);
    add("status pill", Palette::mint.text(), pillOn(hero(), Palette::mint), Kind::text);
    add("\"Thermal: serious\" pill", Palette::warningText, pillOn(hero(), Palette::systemOrange), Kind::text);
    for (const AdaptiveColor &hue : {Palette::orange, Palette::indigo, Palette::mint}) {
        std::string tile = hue.light == Palette::orange.light   ? "CPU tile"
                           : hue.light == Palette::indigo.light ? "memory tile"
                                                                : "fan tile";
        add(tile + " caption and symbol", hue.text(), tintedCard(hue), Kind::text);
        add(tile + " detail", Palette::secondary, tintedCard(hue), Kind::text);
        add(tile + " info mark", Palette::tertiaryGlyph, tintedCard(hue), Kind::glyph);
    }
    add("memory tile \"RAM\" run", Palette::indigoText, tintedCard(Palette::indigo), Kind::text);
    add("memory tile \"swap\" run", Palette::accentText, tintedCard(Palette::indigo), Kind::text);
    add("\"Building your CPU timeline…\"", Palette::tertiaryText, card(), Kind::text);
    add("attention caption and count", Palette::secondary, card(), Kind::text);
    add("\"View all\"", Palette::accentText, card(), Kind::text);
    add("finding symbol", Palette::orange, findingTile(), Kind::glyph);
    add("contributors legend", Palette::secondary, card(), Kind::text);
    // Help panels.
    for (const AdaptiveColor &hue : {Palette::orange, Palette::indigo, Palette::mint}) {
        add("help header on its info card", hue.text(), infoCard(hue), Kind::text);
        add("help text on its info card", Palette::secondary, infoCard(hue), Kind::text);
        add("help equation figure", hue.text(), card(), Kind::largeText);
        add("help equation label", hue.text(), card(), Kind::text);
        add("advice answer", hue.text(), card(), Kind::text);
    }
    add("\"SAMPLE\" pill", Palette::indigoText, pillOn(card(), Palette::indigo), Kind::text);
    add("disclosure chevron", Palette::secondary, card(), Kind::glyph);
    // Stop selection and the batch stop sheet (on the canvas()).
    add("\"Stop N selected\"", Palette::onAccent, accentFill(), Kind::text);
    add("\"Stop N selected\" pressed", Palette::onAccent, accentPressed(), Kind::text);
    add("\"Quit selected\"", Palette::onAccent, accentFill(), Kind::text);
    add("selected text in a field", Palette::onAccent, accentFill(), Kind::text);
    add("sheet subtitle and PID", Palette::secondary, canvas(), Kind::text);
    add("sheet outcome \"Stopped\"", Palette::mint.text(), canvas(), Kind::text);
    add("sheet outcome \"Changed · skipped\", \"Still running\"", Palette::warningText, canvas(), Kind::text);
    add("sheet destructive button", Palette::red.text(), sheetButton(), Kind::text);
    add("sheet button", Palette::primary, sheetButton(), Kind::text);
    // Storage treemap tiles, highlighted (the stronger fill), on the canvas
    // or a card: the caption in primary, the glyph and the item icon's
    // symbol on its own faint square in the hue's glyph tone.
    for (const AdaptiveColor &hue :
         {Palette::orange, Palette::mint, Palette::indigo, Palette::blue, Palette::pink, Palette::gray}) {
        for (auto [where, under] :
             std::vector<std::pair<std::string, CoatStack>>{{"canvas", canvas()}, {"card", card()}}) {
            CoatStack tile = with(under, coat(hue, 0.19));
            add("storage tile caption on " + where, Palette::primary, tile, Kind::text);
            add("storage tile glyph on " + where, hue.text(), tile, Kind::glyph);
            add("storage item icon in a tile on " + where, hue.text(), with(tile, coat(hue, 0.1)), Kind::glyph);
        }
    }
    // Graphics a reader takes a state from: the battery glyph on the charge
    // card (mint or orange tint) and inside its body, and the chart lines on
    // their cards.
    for (const AdaptiveColor &tint : {Palette::mint, Palette::orange}) {
        for (auto [state, hue, shade] : std::vector<std::tuple<std::string, AdaptiveColor, AdaptiveColor>>{
                 {"charged", Palette::mint, Palette::chargeGlyph}, {"low", Palette::orange, Palette::lowChargeGlyph}}) {
            std::string where = std::string(" on the ") + (tint == Palette::mint ? "mint" : "orange") + " card";
            CoatStack body = with(tintedCard(tint), coat(hue, 0.035));
            add("battery outline and cap, " + state + where, shade, tintedCard(tint), Kind::glyph);
            add("battery fill, " + state + where, shade, body, Kind::glyph);
            add("battery symbol beside the fill, " + state + where, hue, body, Kind::glyph);
            add("battery symbol cut out of the fill, " + state + where, Palette::card, {coat(shade)}, Kind::glyph);
        }
    }
    for (auto [where, surface] :
         std::vector<std::pair<std::string, CoatStack>>{{"card", card()}, {"canvas", canvas()}}) {
        add("charge chart line on battery on " + where, Palette::mint.graphic(), surface, Kind::glyph);
        add("charge chart line plugged in on " + where, Palette::orange.graphic(), surface, Kind::glyph);
        add("health chart line on " + where, Palette::indigo.graphic(), surface, Kind::glyph);
        add("CPU chart line on " + where, Palette::orange.graphic(), surface, Kind::glyph);
    }
    add("CPU tile chart line", Palette::orange.graphic(), tintedCard(Palette::orange), Kind::glyph);
    return made;
}

// Statics of another file are not ready at this file's static start, so the
// table is made when the test runs.
TEST(PaletteContrast, EveryTextAndGlyphReadsOnItsSurfaceInBothSchemes) {
    for (const Pair &pair : pairs()) {
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            double ratio = contrastOn(pair.ink, pair.surface, scheme);
            EXPECT_GE(ratio, threshold(pair.kind))
                << pair.name << ", " << (scheme == ColorScheme::dark ? "dark" : "light") << ": " << ratio << ":1";
        }
    }
}

// Later views draw any hue as text through text(), and as lines, outlines
// and fills through graphic(): each tone reads on the canvas, the card and
// (graphics) their tints, keeps its hue, and is set only where the fill
// tone fails somewhere.
void expectToneReadsAndKeepsItsHue(AdaptiveColor (AdaptiveColor::*tone)() const, double minimum, bool onTints) {
    struct Hue {
        const char *name;
        const AdaptiveColor &color;
    };
    const Hue hues[] = {{"orange", Palette::orange}, {"mint", Palette::mint},   {"systemOrange", Palette::systemOrange},
                        {"indigo", Palette::indigo}, {"blue", Palette::blue},   {"pink", Palette::pink},
                        {"red", Palette::red},       {"green", Palette::green}, {"gray", Palette::gray}};
    for (const Hue &hue : hues) {
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            SCOPED_TRACE(std::string(hue.name) + (scheme == ColorScheme::dark ? " dark" : " light"));
            std::vector<CoatStack> surfaces = {canvas(), card(), pillOn(card(), hue.color),
                                               pillOn(canvas(), hue.color)};
            if (onTints)
                surfaces.push_back(tintedCard(hue.color));
            AdaptiveColor toned = (hue.color.*tone)();
            QColor fill = hue.color.resolve(scheme);
            QColor shown = toned.resolve(scheme);
            for (const CoatStack &surface : surfaces)
                EXPECT_GE(contrastOn(toned, surface, scheme), minimum);
            if (fill.hslSaturation() > 0) {
                EXPECT_NEAR(shown.hslHueF(), fill.hslHueF(), 2.0 / 360);
            }
            if (shown != fill) {
                bool fails = false;
                for (const CoatStack &surface : surfaces)
                    fails = fails || contrastOn(hue.color, surface, scheme) < minimum;
                EXPECT_TRUE(fails) << "a tone where the fill already reads";
            }
        }
    }
}

TEST(PaletteContrastTones, EveryHueHasATextToneThatReadsAndKeepsItsHue) {
    expectToneReadsAndKeepsItsHue(&AdaptiveColor::text, 4.5, false);
}

TEST(PaletteContrastTones, EveryHueHasAGraphicToneThatReadsAndKeepsItsHue) {
    expectToneReadsAndKeepsItsHue(&AdaptiveColor::graphic, 3.0, true);
}

// The battery glyph's shades are its hues at another lightness, softer than
// the hue itself: nearer the card.
TEST(PaletteContrastTones, TheBatteryGlyphShadesKeepTheirHuesAndSitBack) {
    for (auto [hue, shade] : std::vector<std::pair<AdaptiveColor, AdaptiveColor>>{
             {Palette::mint, Palette::chargeGlyph}, {Palette::orange, Palette::lowChargeGlyph}}) {
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            EXPECT_NEAR(shade.resolve(scheme).hslHueF(), hue.resolve(scheme).hslHueF(), 2.0 / 360);
            EXPECT_LT(contrastOn(shade, card(), scheme), contrastOn(hue, card(), scheme));
        }
    }
}

} // namespace
} // namespace caldrix
