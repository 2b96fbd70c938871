#pragma once

#include "core/launch/WindowPresentationRequests.h"

#include <functional>
#include <string>
#include <vector>

namespace caldrix {

// Menu-bar only (accessory) or with a Dock-style icon and menu (regular).
enum class ActivationPolicy { regular, accessory };

// Whether the main window opens at launch, and the one path every request to
// open it takes. Main thread only.
class LaunchPresentation {
public:
    static LaunchPresentation &shared();

    // A launch counts as a login-item launch when its arguments hold
    // --login-item (the autostart entry's marker).
    static bool isLoginItemLaunch(const std::vector<std::string> &arguments);
    // Only a login-item launch of an onboarded user without --show-window
    // keeps the window closed.
    static bool showsWindowAtLaunch(bool loginItemLaunch, bool hasOnboarded, bool forceWindow);

    void finishedLaunching(bool loginItemLaunch, bool hasOnboarded, bool forceWindow);
    // The open-window action, registered by the menu-bar label.
    void registerWindowAction(std::function<void()> openWindow);
    // The store's openMain and a reopen: opens now, or once launch and the
    // action are both there.
    void requestOpen();

    const WindowPresentationRequests &requests() const { return m_requests; }

private:
    void openIf(bool now);

    WindowPresentationRequests m_requests;
    std::function<void()> m_openWindow;
};

} // namespace caldrix
