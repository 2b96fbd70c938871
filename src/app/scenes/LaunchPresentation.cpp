/*
 * Decides whether a launch shows the main window and passes launch, action registration and open
 * requests to m_requests, whose answer says whether to open now. An open asked for too early is
 * kept there until launch and action are both reported.
 */
#include "app/scenes/LaunchPresentation.h"

#include <algorithm>

namespace caldrix {

LaunchPresentation &LaunchPresentation::shared() {
    static LaunchPresentation presentation;
    return presentation;
}

bool LaunchPresentation::isLoginItemLaunch(const std::vector<std::string> &arguments) {
    return std::find(arguments.begin(), arguments.end(), "--login-item") != arguments.end();
}

bool LaunchPresentation::showsWindowAtLaunch(bool loginItemLaunch, bool hasOnboarded, bool forceWindow) {
    return forceWindow || !hasOnboarded || !loginItemLaunch;
}

void LaunchPresentation::openIf(bool now) {
    // Calling an empty std::function throws, hence the second test.
    if (now && m_openWindow)
        m_openWindow();
}

void LaunchPresentation::finishedLaunching(bool loginItemLaunch, bool hasOnboarded, bool forceWindow) {
    openIf(m_requests.finishedLaunching(showsWindowAtLaunch(loginItemLaunch, hasOnboarded, forceWindow)));
}

void LaunchPresentation::registerWindowAction(std::function<void()> openWindow) {
    // The action is stored first because a waiting request may open the window within this same
    // call.
    m_openWindow = std::move(openWindow);
    openIf(m_requests.registeredWindowAction());
}

void LaunchPresentation::requestOpen() {
    openIf(m_requests.requestOpen());
}

} // namespace caldrix
