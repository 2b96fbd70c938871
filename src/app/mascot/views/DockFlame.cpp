/*
 * Turns monitor snapshots into the Dock icon and decides whether the application counts as a
 * regular or an accessory one. A snapshot goes through the state machine to m_state, and render()
 * then draws that state's tile or takes it from the cache and passes it to the presence. Windows
 * and the keepInDock setting choose the policy in refreshPresence(), which ends in a redraw
 * because render() shows a dynamic tile only under the regular policy. m_displayed remembers the
 * state last sent, so an unchanged icon is not sent again.
 */
#include "app/mascot/views/DockFlame.h"

#include "app/mascot/views/DockFlameArtwork.h"
#include "platform/DockPresence.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTimer>

namespace caldrix {

namespace {

// 256 points at two pixels a point.
constexpr int iconPoints = 256;
constexpr int iconRatio = 2;

// Always the light tile: the taskbar's icon does not follow the window's
// scheme, so one image per state serves the whole run.
std::optional<QImage> drawTile(FlameExpression expression) {
    QImage image(iconPoints * iconRatio, iconPoints * iconRatio, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    // With the ratio set, the painter works in points: the 256-point square below covers all 512
    // pixels.
    image.setDevicePixelRatio(iconRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    if (!painter.isActive())
        return std::nullopt;
    DockFlameArtwork::paint(painter, QRectF(0, 0, iconPoints, iconPoints), expression, ColorScheme::light);
    painter.end();
    return image;
}

} // namespace

DockFlame::DockFlame(UserDefaults &defaults, DockPresence &presence, Draw draw)
    : m_defaults(defaults), m_presence(presence), m_draw(std::move(draw)),
      m_dynamic(defaults.boolean("dynamicDockFlame").value_or(true)),
      m_keepInDock(defaults.boolean("keepInDock").value_or(false)) {
    if (!m_draw)
        m_draw = [](DockFlameState state) { return drawTile(face(state)); };
}

// Callbacks queued by refreshPresenceSoon() hold this flag weakly and test it before they touch
// the object.
DockFlame::~DockFlame() {
    *m_alive = false;
}

DockFlame &DockFlame::shared() {
    // Built before flame, so destroyed after it: flame is given a reference to it.
    static DesktopDockPresence presence(plainIcon);
    static DockFlame flame(UserDefaults::standard(), presence);
    return flame;
}

const std::vector<int> &DockFlame::iconSizes() {
    static const std::vector<int> sizes{16, 22, 24, 32, 48, 64, 128, 256, 512};
    return sizes;
}

QImage DockFlame::plainTile(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    DockFlameArtwork::paint(painter, QRectF(0, 0, side, side), FlameExpression::smug, ColorScheme::light);
    painter.end();
    return image;
}

// Each size drawn at its own pixels: a scaled-down 512 loses the face.
QIcon DockFlame::plainIcon() {
    QIcon icon;
    for (int side : iconSizes())
        if (QImage tile = plainTile(side); !tile.isNull())
            icon.addPixmap(QPixmap::fromImage(tile));
    return icon;
}

void DockFlame::setPolicy(Policy policy) {
    m_policy = std::move(policy);
}

ActivationPolicy DockFlame::policy() const {
    // Without a reader the answer is accessory, so render() shows no dynamic tile until a policy
    // is set.
    return m_policy.read ? m_policy.read() : ActivationPolicy::accessory;
}

void DockFlame::setDynamic(bool on) {
    m_defaults.setBoolean("dynamicDockFlame", on);
    m_dynamic = on;
    render();
}

void DockFlame::setKeepInDock(bool on) {
    m_defaults.setBoolean("keepInDock", on);
    m_keepInDock = on;
    refreshPresence();
}

void DockFlame::setState(DockFlameState state) {
    m_state = state;
}

void DockFlame::update(const MonitorSnapshot &snapshot) {
    DockFlameState next = m_machine.update(snapshot);
    if (next != m_state.get())
        setState(next);
    // Runs even when the state is unchanged: the policy may have become regular since, or the last
    // drawing may have failed.
    render();
}

void DockFlame::redraw() {
    // Defeats the early return in render(), so the same state's icon is sent again; an image
    // already in the cache is not redrawn.
    m_displayed.reset();
    render();
}

void DockFlame::render() {
    // Tested before the policy, so switching the dynamic icon off clears it under an accessory
    // policy too.
    if (!m_dynamic.get()) {
        m_presence.setIcon(std::nullopt);
        m_displayed.reset();
        return;
    }
    if (policy() != ActivationPolicy::regular)
        return;
    DockFlameState shown = m_state.get();
    if (m_displayed == shown)
        return;
    auto cached = m_cache.find(shown);
    if (cached == m_cache.end()) {
        // A failed drawing caches nothing: the next pass tries again.
        std::optional<QImage> image = m_draw(shown);
        if (!image || image->isNull())
            return;
        cached = m_cache.emplace(shown, std::move(*image)).first;
    }
    m_presence.setIcon(cached->second);
    // Recorded only once the icon is handed over. After a failed drawing the old value stays, and
    // the next render() does not take the new state for shown.
    m_displayed = shown;
}

void DockFlame::showPlainIcon() {
    m_presence.setIcon(std::nullopt);
    m_displayed.reset();
}

void DockFlame::refreshPresence() {
    // A window counts only if it is visible and can become main. With just a visible panel that
    // cannot become main, and keepInDock off, the choice is accessory.
    bool windowCounts = false;
    for (const DockPresence::Window &window : m_presence.windows())
        if (window.canBecomeMain && window.visible) {
            windowCounts = true;
            break;
        }
    ActivationPolicy chosen =
        windowCounts || m_keepInDock.get() ? ActivationPolicy::regular : ActivationPolicy::accessory;
    if (m_policy.write)
        m_policy.write(chosen);
    // Must follow the write: render() reads the policy back through policy(), and under the old
    // accessory value it would return without sending an icon.
    redraw();
}

void DockFlame::refreshPresenceSoon() {
    if (QCoreApplication::instance() == nullptr)
        return;
    std::weak_ptr<bool> alive = m_alive;
    // A zero delay runs this on a later pass of the event loop, after the current handler has
    // returned. The application is the timer's context, so the timer does not end with this
    // object; hence the flag.
    QTimer::singleShot(0, QCoreApplication::instance(), [this, alive] {
        if (stillAlive(alive))
            refreshPresence();
    });
}

FlameExpression DockFlame::face(DockFlameState state) {
    switch (state) {
    case DockFlameState::calm:
        return FlameExpression::smug;
    case DockFlameState::focused:
        return FlameExpression::focused;
    case DockFlameState::sweating:
        return FlameExpression::sweating;
    case DockFlameState::melting:
        return FlameExpression::melting;
    case DockFlameState::frazzled:
        return FlameExpression::frazzled;
    case DockFlameState::panic:
        return FlameExpression::panic;
    case DockFlameState::unknown:
        return FlameExpression::confused;
    }
    return FlameExpression::confused;
}

} // namespace caldrix
