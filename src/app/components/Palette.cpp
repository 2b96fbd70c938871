/*
 * Holds the colour pairs as constants and settles light or dark at the moment of drawing. A paint
 * asks a pair for its colour in a widget; the lookup climbs the widget's parents through the
 * shared hash of chosen schemes and falls back on Appearance. Qt's own widgets get the same
 * colours through a QPalette, set on a subtree by setScheme or on the application by
 * followAppearance. The constants are built at start-up in the order written, so one derived from
 * another has to stand below it.
 */
#include "app/components/Palette.h"

#include <QApplication>
#include <QHash>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace caldrix {

namespace {

// The widgets given a scheme of their own, looked up at every paint: a
// property read walks each class's property names, a hash does not.
QHash<const QWidget *, ColorScheme> &chosenSchemes() {
    static QHash<const QWidget *, ColorScheme> chosen;
    return chosen;
}

// Black at lightAlpha in light, white at darkAlpha in dark.
AdaptiveColor foreground(double lightAlpha, double darkAlpha) {
    return {Palette::withOpacity(Qt::black, lightAlpha), Palette::withOpacity(Qt::white, darkAlpha)};
}

} // namespace

QColor AdaptiveColor::in(const QWidget *widget) const {
    return resolve(Palette::scheme(widget));
}

AdaptiveColor AdaptiveColor::text() const {
    // The result carries no tones of its own, so asking it again gives the same pair, and
    // accentText can go where text() is applied once more. For blue it is #005FC7 in light and
    // #48A3FF in dark.
    return {lightText.isValid() ? lightText : light, darkText.isValid() ? darkText : dark};
}

AdaptiveColor AdaptiveColor::graphic() const {
    // Text tones are dropped here too: text() on the result gives the graphic tone back, not the
    // text tone.
    return {lightGraphic.isValid() ? lightGraphic : light, darkGraphic.isValid() ? darkGraphic : dark};
}

namespace Palette {

QColor withOpacity(QColor color, double opacity) {
    // Multiplies rather than replaces, so a translucent colour gets fainter: primary, at 0.85,
    // taken at 0.1 ends at 0.085.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

AdaptiveColor adaptive(const char *lightHex, const char *darkHex) {
    return {QColor(QString::fromLatin1(lightHex)), QColor(QString::fromLatin1(darkHex))};
}

namespace {

// A palette colour with the text tones of its hue: the same hue and
// saturation at another lightness, enough for 4.5:1 on the canvas, the card
// and their tints and hover fills. Empty: that scheme's fill tone serves.
AdaptiveColor withText(AdaptiveColor color, const char *lightText, const char *darkText) {
    // Tests the first character, so both strings must be non-null; an empty one leaves the tone
    // invalid, which text() reads as no tone.
    if (*lightText != 0)
        color.lightText = QColor(QString::fromLatin1(lightText));
    if (*darkText != 0)
        color.darkText = QColor(QString::fromLatin1(darkText));
    return color;
}

// The graphic tones of a hue: as withText, for 3:1.
AdaptiveColor withGraphic(AdaptiveColor color, const char *lightGraphic, const char *darkGraphic) {
    if (*lightGraphic != 0)
        color.lightGraphic = QColor(QString::fromLatin1(lightGraphic));
    if (*darkGraphic != 0)
        color.darkGraphic = QColor(QString::fromLatin1(darkGraphic));
    return color;
}

} // namespace

const AdaptiveColor orange = withText(adaptive("#D34123", "#FF8D70"), "#B1361D", "");
const AdaptiveColor mint = withText(adaptive("#267F5A", "#6ACBA3"), "#216F4F", "");
const QColor ink = QColor::fromRgbF(0.13f, 0.18f, 0.19f);
const AdaptiveColor canvas = adaptive("#F2F2F6", "#1B1C20");
const AdaptiveColor card = adaptive("#FFFFFF", "#28292E");

const AdaptiveColor systemOrange = withGraphic(withText(adaptive("#FF9500", "#FF9F0A"), "#935600", ""), "#C27100", "");
const AdaptiveColor indigo = withGraphic(withText(adaptive("#5856D6", "#5E5CE6"), "#524FD4", "#9896EF"), "", "#6C6BE8");
const AdaptiveColor blue = withText(adaptive("#007AFF", "#0A84FF"), "#005FC7", "#48A3FF");
const AdaptiveColor pink = withGraphic(withText(adaptive("#FF2D55", "#FF375F"), "#C60026", "#FF708D"), "#FF0D3B", "");
const AdaptiveColor red = withGraphic(withText(adaptive("#FF3B30", "#FF453A"), "#C60B00", "#FF746C"), "#FF1A0E", "");
const AdaptiveColor green = withGraphic(withText(adaptive("#34C759", "#30D158"), "#1E7333", ""), "#289844", "");
const AdaptiveColor gray = withGraphic(withText(adaptive("#8E8E93", "#8E8E93"), "#646468", "#A0A0A4"), "#838389", "");

const AdaptiveColor primary = foreground(0.85, 0.85);
const AdaptiveColor secondary = foreground(0.58, 0.55);
const AdaptiveColor tertiary = foreground(0.26, 0.26);

const AdaptiveColor tertiaryText = foreground(0.56, 0.52);
const AdaptiveColor tertiaryGlyph = foreground(0.45, 0.38);
const AdaptiveColor accentText = orange.text();
const AdaptiveColor warningText = systemOrange.text();
const AdaptiveColor indigoText = indigo.text();
const AdaptiveColor onAccent = adaptive("#FFFFFF", "#330A00");

const AdaptiveColor chargeGlyph = adaptive("#2D966B", "#369A71");
const AdaptiveColor lowChargeGlyph = adaptive("#DF5A3F", "#FF3C0A");

ColorScheme scheme(const QWidget *widget) {
    const QHash<const QWidget *, ColorScheme> &chosen = chosenSchemes();
    // The climb starts at the widget itself, so the nearest choice wins over one further up. With
    // no choice made the walk is skipped, and a null widget goes straight to the application's
    // scheme.
    if (!chosen.isEmpty())
        for (const QWidget *at = widget; at != nullptr; at = at->parentWidget())
            if (auto found = chosen.constFind(at); found != chosen.constEnd())
                return *found;
    return Appearance::shared().scheme();
}

QPalette widgetPalette(ColorScheme chosen) {
    QPalette palette;
    QColor window = canvas.resolve(chosen);
    QColor base = card.resolve(chosen);
    QColor text = chosen == ColorScheme::dark ? QColor(Qt::white) : QColor(Qt::black);
    QColor accent = orange.resolve(chosen);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, base);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, secondary.resolve(chosen));
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, onAccent.resolve(chosen));
    palette.setColor(QPalette::Link, accentText.resolve(chosen));
    palette.setColor(QPalette::BrightText, red.resolve(chosen));
    // setColor without a group writes the role for every group, so the disabled tones must come
    // after the general ones or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, tertiary.resolve(chosen));
    palette.setColor(QPalette::Disabled, QPalette::Text, tertiary.resolve(chosen));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, tertiary.resolve(chosen));
    return palette;
}

void setScheme(QWidget *widget, ColorScheme chosen) {
    QHash<const QWidget *, ColorScheme> &schemes = chosenSchemes();
    // Connected on the first choice; later calls just replace the entry. Without the removal, a
    // new widget allocated at the same address would inherit a dead one's scheme.
    if (!schemes.contains(widget))
        QObject::connect(widget, &QObject::destroyed, [widget] { chosenSchemes().remove(widget); });
    schemes.insert(widget, chosen);
    widget->setPalette(widgetPalette(chosen));
    widget->update();
}

bool increasedContrast(const QWidget *) {
    return Appearance::shared().increasedContrast();
}

void followAppearance() {
    auto apply = [] {
        // Without a QApplication there is no widget palette to set and there are no widgets to
        // repaint.
        if (qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr)
            return;
        QApplication::setPalette(widgetPalette(Appearance::shared().scheme()));
        for (QWidget *widget : QApplication::allWidgets())
            widget->update();
    };
    static bool following = false;
    // The application object has to exist by the first call: the flag is set whatever happens
    // next, and the connection is tied to that object. Later calls skip this block and apply the
    // current scheme again.
    if (!following) {
        following = true;
        if (QStyle *fusion = QStyleFactory::create("Fusion"); fusion != nullptr && qApp != nullptr)
            QApplication::setStyle(fusion);
        QObject::connect(&Appearance::shared(), &Appearance::changed, QCoreApplication::instance(), apply);
    }
    apply();
}

} // namespace Palette

} // namespace caldrix
