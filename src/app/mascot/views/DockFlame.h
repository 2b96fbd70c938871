#pragma once

#include "app/base/Observed.h"
#include "app/components/mascot/FlameExpression.h"
#include "app/scenes/LaunchPresentation.h"
#include "core/flame/DockFlameState.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <QIcon>
#include <QImage>
#include <vector>

namespace caldrix {

class DockPresence;
class UserDefaults;

// The flame on the taskbar: shows the face of the steady state of the
// monitoring passes as the program's icon while dynamic is on, and decides
// whether the program keeps its taskbar entry (the activation policy) from
// its windows and keepInDock. Both switches are settings. Main thread only.
class DockFlame {
public:
    // The icon of a state at 512 x 512 pixels; none when drawing failed.
    using Draw = std::function<std::optional<QImage>(DockFlameState state)>;
    // The application's one policy state, read and written through its owner.
    struct Policy {
        std::function<ActivationPolicy()> read;
        std::function<void(ActivationPolicy)> write;
    };

    // Reads "dynamicDockFlame" (true unless a boolean says otherwise) and
    // "keepInDock" (false when absent); changes neither icon nor policy.
    // draw: DockFlameArtwork by default.
    DockFlame(UserDefaults &defaults, DockPresence &presence, Draw draw = {});
    ~DockFlame();
    DockFlame(const DockFlame &) = delete;
    DockFlame &operator=(const DockFlame &) = delete;

    // Over the standard settings and the desktop's taskbar, made at the first
    // use.
    static DockFlame &shared();

    // Until a policy is handed over the program counts as having no taskbar
    // entry: renders draw nothing and presence changes go nowhere.
    void setPolicy(Policy policy);

    // Each assignment, even of the current value, writes the setting and
    // acts (render, refreshPresence); observers hear only of a change.
    const Observed<bool> &dynamic() const { return m_dynamic; }
    void setDynamic(bool on);
    const Observed<bool> &keepInDock() const { return m_keepInDock; }
    void setKeepInDock(bool on);

    // The state whose face the taskbar should show. Assigning does not draw.
    const Observed<DockFlameState> &state() const { return m_state; }
    void setState(DockFlameState state);
    // The state whose face is the icon now; none forces the next render to
    // set it again.
    std::optional<DockFlameState> displayed() const { return m_displayed; }
    std::size_t cachedIcons() const { return m_cache.size(); }

    // One step per monitoring pass: the steady state, then render.
    void update(const MonitorSnapshot &snapshot);
    // Forgets what is displayed and renders (the main window came up).
    void redraw();
    // Shows the face of state as the icon, when dynamic is on and the
    // program has a taskbar entry; each state is drawn once.
    void render();
    // The program's plain icon on the taskbar and its windows, until a face
    // replaces it.
    void showPlainIcon();
    // Regular while a window that can become main is visible or keepInDock
    // is on, else accessory; then redraws.
    void refreshPresence();
    // refreshPresence on a later turn of the event loop (a window that is
    // closing still counts now), unless this flame is gone by then.
    void refreshPresenceSoon();

    // The face the icon shows for a state; unknown looks confused.
    static FlameExpression face(DockFlameState state);
    // The program's plain icon: the smug tile at each of iconSizes pixels
    // (the installed icon's sizes too).
    static QIcon plainIcon();
    static const std::vector<int> &iconSizes();
    static QImage plainTile(int side);

private:
    ActivationPolicy policy() const;

    UserDefaults &m_defaults; // Not owned.
    DockPresence &m_presence; // Not owned.
    Draw m_draw;
    Policy m_policy;
    ObservedValue<bool> m_dynamic;
    ObservedValue<bool> m_keepInDock;
    ObservedValue<DockFlameState> m_state{DockFlameState::unknown};
    DockFlameStateMachine m_machine;
    std::map<DockFlameState::Value, QImage> m_cache;
    std::optional<DockFlameState> m_displayed;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace caldrix
