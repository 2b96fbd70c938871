#pragma once

#include <functional>
#include <optional>
#include <QIcon>
#include <QImage>
#include <vector>

namespace caldrix {

// The program's presence on the desktop's taskbar: the icon it shows there and
// the windows that decide whether it has an entry at all. Main thread only,
// while an application object exists.
class DockPresence {
public:
    // One top-level window, in the desktop's order.
    struct Window {
        bool canBecomeMain = false; // an ordinary document window (no dialog, popup, tool window …)
        bool visible = false;       // shown and not minimised
    };

    virtual ~DockPresence() = default;

    // image: the icon to show; none: the program's plain icon.
    virtual void setIcon(const std::optional<QImage> &image) = 0;
    virtual std::vector<Window> windows() const = 0;
};

// The running application's: the icon through QGuiApplication::setWindowIcon,
// the windows from its top-level windows. X11 and Wayland report no
// occlusion, so a shown window counts as visible unless it is minimised.
class DesktopDockPresence : public DockPresence {
public:
    // plainIcon: the program's own icon, drawn at the first need.
    explicit DesktopDockPresence(std::function<QIcon()> plainIcon);

    // An icon equal to the one set last is not set again: the taskbar would
    // redraw it on every monitoring pass.
    void setIcon(const std::optional<QImage> &image) override;
    std::vector<Window> windows() const override;

private:
    std::function<QIcon()> m_plainIcon;
    bool m_set = false;           // whether setIcon has set anything yet
    std::optional<QImage> m_last; // what it set last; none: the plain icon
};

} // namespace caldrix
