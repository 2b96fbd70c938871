#include "platform/DockPresence.h"

#include <QGuiApplication>
#include <QWindow>

namespace caldrix {

namespace {

// What the desktop would let become the main window: an ordinary window,
// never a dialog or sheet, popup (the tray panel is one), tool window,
// tooltip or splash screen.
bool canBecomeMain(const QWindow &window) {
    return window.type() == Qt::Window;
}

// The face at the sizes taskbars and window lists ask for: a lone large
// image reaches them as a blurred 16-pixel one. Nothing larger than 128
// pixels: X11 drops those from the window's icon property, and Qt would still
// copy each of them for every window at every change of face.
QIcon iconAtSizes(const QImage &image) {
    QIcon icon;
    for (int side : {16, 22, 24, 32, 48, 64, 128})
        icon.addPixmap(QPixmap::fromImage(
            image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation).convertToFormat(image.format())));
    return icon;
}

} // namespace

DesktopDockPresence::DesktopDockPresence(std::function<QIcon()> plainIcon) : m_plainIcon(std::move(plainIcon)) {}

void DesktopDockPresence::setIcon(const std::optional<QImage> &image) {
    // An icon needs a graphical application; a plain core one has none.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) == nullptr)
        return;
    bool same = m_set && m_last.has_value() == image.has_value() &&
                (!image || m_last->cacheKey() == image->cacheKey() || *m_last == *image);
    if (same)
        return;
    m_set = true;
    m_last = image;
    if (image)
        QGuiApplication::setWindowIcon(iconAtSizes(*image));
    else
        QGuiApplication::setWindowIcon(m_plainIcon ? m_plainIcon() : QIcon());
}

std::vector<DockPresence::Window> DesktopDockPresence::windows() const {
    std::vector<Window> found;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) == nullptr)
        return found;
    for (const QWindow *window : QGuiApplication::topLevelWindows())
        found.push_back(
            {canBecomeMain(*window), window->isVisible() && !(window->windowStates() & Qt::WindowMinimized)});
    return found;
}

} // namespace caldrix
