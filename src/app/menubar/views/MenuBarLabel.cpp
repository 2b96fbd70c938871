#include "app/menubar/views/MenuBarLabel.h"

#include "app/components/Fonts.h"
#include "app/components/Palette.h"
#include "app/components/Symbols.h"
#include "app/mascot/views/MenuFlameIcon.h"
#include "app/store/StoreActions.h"
#include "app/store/StoreMonitoring.h"
#include "app/store/StoreWindows.h"
#include "app/text/AppLocalization.h"
#include "app/updates/AppUpdater.h"
#include "core/monitor/Display.h"
#include "core/text/PluralForms.h"

#include <algorithm>
#include <cmath>
#include <QPainter>
#include <QPointer>
#include <QStringList>
#include <vector>

namespace caldrix {

namespace {

constexpr double menuBarLabelRowHeight = 22;
constexpr double menuBarLabelSpacing = 4;
constexpr double badgeSize = 14;
constexpr double textSize = 13;

std::size_t madeImages = 0; // main thread only

// The mask in the tint, kept where the mask has ink.
QImage tinted(const QImage &mask, const QColor &tint) {
    QImage image = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), tint);
    return image;
}

// The update badge in a tray icon: a disc with its arrow cut out, in the
// flame's tint, cleared around so it stands apart from the flame it sits on.
// Half the plain icon's side, in its lower right corner, where emblems go;
// in a figure icon, beside the flame in the upper right corner, clear of the
// figure.
constexpr double plainBadgeShare = 0.5;
constexpr double figureBadgeShare = 0.8;

void drawBadge(QImage &icon, const QRectF &disc, const QColor &tint) {
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    double ring = std::max(1.0, icon.width() / 16.0);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(disc.adjusted(-ring, -ring, ring, ring));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    Symbols::draw(painter, disc, "arrow.down.circle.fill", tint);
}

// The share of a figure icon's height its digits take: a host that draws no
// label shows the icon in a square slot of its own size, and below this a
// figure in a 22-pixel slot needs a magnifier.
constexpr double figureShare = 0.42;

// What a figure icon of each tray size holds besides its figure: the font
// whose digits take figureShare of the square's height, and a small flame
// above their row. Only the figure changes from pass to pass, so the rest
// is kept for the tint and the system font it was made with. Main thread
// only; never destroyed, so no font outlives the application's font data at
// exit.
struct TrayBackdrop {
    QFont font;
    QImage flame; // the square with the flame drawn, transparent elsewhere
    int flameSide = 0;
};

// The system font at the smallest pixel size whose digits are digits
// pixels tall.
QFont figureFont(const QFont &base, int digits) {
    QFont font = base;
    font.setPixelSize(digits);
    while (font.pixelSize() < 4 * digits && QFontMetricsF(font).capHeight() < digits - 0.05)
        font.setPixelSize(font.pixelSize() + 1);
    return font;
}

const std::vector<TrayBackdrop> &trayBackdrops(const QColor &tint) {
    struct Made {
        QRgb tint = 0;
        QFont font;
        std::vector<TrayBackdrop> backdrops;
    };
    static Made *made = new Made;
    QFont base = Fonts::system(10, QFont::Bold);
    if (!made->backdrops.empty() && made->tint == tint.rgba() && made->font == base)
        return made->backdrops;
    made->backdrops.clear();
    made->tint = tint.rgba();
    made->font = base;
    for (int side : MenuBarLabel::trayIconSizes()) {
        int digits = int(std::ceil(side * figureShare));
        // A pixel's gap at the small sizes, more at the large ones.
        int flameSide = side - digits - std::max(1, side / 12);
        QImage flame(side, side, QImage::Format_ARGB32_Premultiplied);
        flame.fill(Qt::transparent);
        QPainter painter(&flame);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawImage(QPointF((side - flameSide) / 2.0, 0), MenuFlameIcon::square(flameSide, tint));
        painter.end();
        made->backdrops.push_back({figureFont(base, digits), std::move(flame), flameSide});
    }
    return made->backdrops;
}

} // namespace

MenuBarLabel::MenuBarLabel(MenuBarLabelStore store, AppUpdater &updater, Environment environment,
                           LaunchPresentation &presentation, QObject *parent)
    : QObject(parent), m_store(store), m_updater(updater), m_environment(std::move(environment)) {
    auto signal = [this] { emit changed(); };
    m_showCPU = m_store.settings.showMenuCPU().observe(signal);
    m_cpu = m_store.monitoring.menuCPU.observe(signal);
    m_findings = m_store.monitoring.menuFindingCount.observe(signal);
    m_version = m_updater.availableVersion.observe(signal);
    // The presentation outlives the label: a request after it is gone opens nothing.
    presentation.registerWindowAction([label = QPointer<MenuBarLabel>(this)] {
        if (label)
            label->openMainWindow();
    });
}

MenuBarLabel::~MenuBarLabel() = default;

void MenuBarLabel::openMainWindow() {
    m_store.windows.setMainVisible(true);
    m_store.pages.publishLatest();
    if (m_environment.setActivationPolicy)
        m_environment.setActivationPolicy(ActivationPolicy::regular);
    if (m_environment.openWindow)
        m_environment.openWindow();
    if (m_environment.activate)
        m_environment.activate();
}

bool MenuBarLabel::showsBadge() const {
    return m_updater.availableVersion.get().has_value();
}

std::optional<QString> MenuBarLabel::cpuText() const {
    if (!m_store.settings.showMenuCPU().get())
        return std::nullopt;
    return lookedUp(Display::cpu(m_store.monitoring.menuCPU.get()));
}

QString MenuBarLabel::accessibilityLabel() const {
    auto count = static_cast<std::size_t>(std::max(m_store.monitoring.menuFindingCount.get(), 0));
    return lookedUp("Caldrix " + countedText(count, "finding", "findings"));
}

const std::vector<int> &MenuBarLabel::trayIconSizes() {
    static const std::vector<int> sizes{16, 22, 24, 32, 48};
    return sizes;
}

std::vector<QImage> MenuBarLabel::trayIcons(ColorScheme scheme) const {
    ++madeImages;
    QColor tint = Palette::primary.resolve(scheme);
    std::vector<QImage> icons;
    for (int side : trayIconSizes()) {
        QImage icon = MenuFlameIcon::square(side, tint);
        if (showsBadge()) {
            double diameter = std::round(side * plainBadgeShare);
            drawBadge(icon, QRectF(side - diameter, side - diameter, diameter, diameter), tint);
        }
        icons.push_back(std::move(icon));
    }
    return icons;
}

QString MenuBarLabel::trayLabel() const {
    return cpuText().value_or(QString());
}

QString MenuBarLabel::trayToolTipText() const {
    QStringList parts;
    if (std::optional<QString> text = cpuText())
        parts << *text;
    if (showsBadge())
        parts << lookedUp("Update available");
    return parts.join(QStringLiteral(" \u00B7 "));
}

std::size_t MenuBarLabel::imagesMade() {
    return madeImages;
}

std::vector<QImage> MenuBarLabel::trayIconsWithFigure(ColorScheme scheme) const {
    ++madeImages;
    QColor tint = Palette::primary.resolve(scheme);
    QString figure = cpuText().value_or(QString());
    std::vector<QImage> icons;
    for (const TrayBackdrop &backdrop : trayBackdrops(tint)) {
        QImage icon = backdrop.flame;
        QPainter painter(&icon);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(tint);
        double side = icon.width();
        // The digits keep their height; a figure wider than the square is
        // narrowed to fit, as a condensed face would draw it.
        double width = Fonts::monospacedDigitsWidth(backdrop.font, figure);
        double narrowing = width > side ? side / width : 1;
        painter.translate((side - width * narrowing) / 2, side);
        painter.scale(narrowing, 1);
        Fonts::drawMonospacedDigits(painter, QPointF(0, 0), backdrop.font, figure);
        painter.end();
        if (showsBadge()) {
            double diameter = std::round(backdrop.flameSide * figureBadgeShare);
            drawBadge(icon, QRectF(side - diameter, 0, diameter, diameter), tint);
        }
        icons.push_back(std::move(icon));
    }
    return icons;
}

QImage MenuBarLabel::image(ColorScheme scheme, double ratio) const {
    ++madeImages;
    QColor tint = Palette::primary.resolve(scheme);
    const QImage &flame = MenuFlameIcon::image();
    QSizeF flameSize = flame.deviceIndependentSize();
    std::optional<QString> text = cpuText();
    QFont font = Fonts::system(textSize, QFont::Medium);
    double width = flameSize.width();
    if (showsBadge())
        width += menuBarLabelSpacing + badgeSize;
    if (text)
        width += menuBarLabelSpacing + Fonts::monospacedDigitsWidth(font, *text);

    QImage image(QSize(int(std::ceil(width * ratio)), int(std::ceil(menuBarLabelRowHeight * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    double x = 0;
    painter.drawImage(QRectF(QPointF(x, (menuBarLabelRowHeight - flameSize.height()) / 2), flameSize),
                      tinted(flame, tint));
    x += flameSize.width();
    if (showsBadge()) {
        x += menuBarLabelSpacing;
        Symbols::draw(painter, QRectF(x, (menuBarLabelRowHeight - badgeSize) / 2, badgeSize, badgeSize),
                      "arrow.down.circle.fill", tint);
        x += badgeSize;
    }
    if (text) {
        x += menuBarLabelSpacing;
        QFontMetricsF metrics(font);
        double baseline = (menuBarLabelRowHeight + metrics.capHeight()) / 2;
        painter.setPen(tint);
        Fonts::drawMonospacedDigits(painter, QPointF(x, baseline), font, *text);
    }
    return image;
}

} // namespace caldrix
