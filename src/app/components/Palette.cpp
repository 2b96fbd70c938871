#include "Palette.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QVariant>
#include <QWidget>

namespace caldrix {

namespace {

constexpr const char *schemeProperty = "caldrixColorScheme";

AdaptiveColor foreground(double alpha) {
    return {Palette::withOpacity(Qt::black, alpha), Palette::withOpacity(Qt::white, alpha)};
}

} // namespace

QColor AdaptiveColor::in(const QWidget *widget) const { return resolve(Palette::scheme(widget)); }

namespace Palette {

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

AdaptiveColor adaptive(const char *lightHex, const char *darkHex) {
    return {QColor(QString::fromLatin1(lightHex)), QColor(QString::fromLatin1(darkHex))};
}

const AdaptiveColor orange = adaptive("#D34123", "#FF8D70");
const AdaptiveColor mint = adaptive("#267F5A", "#6ACBA3");
const QColor ink = QColor::fromRgbF(0.13f, 0.18f, 0.19f);
const AdaptiveColor canvas = adaptive("#F2F2F6", "#1B1C20");
const AdaptiveColor card = adaptive("#FFFFFF", "#28292E");

const AdaptiveColor systemOrange = adaptive("#FF9500", "#FF9F0A");
const AdaptiveColor indigo = adaptive("#5856D6", "#5E5CE6");
const AdaptiveColor blue = adaptive("#007AFF", "#0A84FF");
const AdaptiveColor pink = adaptive("#FF2D55", "#FF375F");
const AdaptiveColor red = adaptive("#FF3B30", "#FF453A");
const AdaptiveColor green = adaptive("#34C759", "#30D158");
const AdaptiveColor gray = adaptive("#8E8E93", "#8E8E93");

const AdaptiveColor primary = foreground(0.85);
const AdaptiveColor secondary = foreground(0.5);
const AdaptiveColor tertiary = foreground(0.26);

ColorScheme scheme(const QWidget *widget) {
    for (const QWidget *at = widget; at != nullptr; at = at->parentWidget()) {
        QVariant set = at->property(schemeProperty);
        if (set.isValid())
            return set.toInt() == static_cast<int>(ColorScheme::dark) ? ColorScheme::dark : ColorScheme::light;
    }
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
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, accent);
    palette.setColor(QPalette::BrightText, red.resolve(chosen));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, tertiary.resolve(chosen));
    palette.setColor(QPalette::Disabled, QPalette::Text, tertiary.resolve(chosen));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, tertiary.resolve(chosen));
    return palette;
}

void setScheme(QWidget *widget, ColorScheme chosen) {
    widget->setProperty(schemeProperty, static_cast<int>(chosen));
    widget->setPalette(widgetPalette(chosen));
    widget->update();
}

bool increasedContrast(const QWidget *) { return Appearance::shared().increasedContrast(); }

void followAppearance() {
    auto apply = [] {
        if (qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr)
            return;
        QApplication::setPalette(widgetPalette(Appearance::shared().scheme()));
        for (QWidget *widget : QApplication::allWidgets())
            widget->update();
    };
    static bool following = false;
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
