#pragma once

#include "app/scenes/LaunchPresentation.h"

#include <functional>
#include <QObject>
#include <string>
#include <vector>

class QGuiApplication;

namespace caldrix {

class CaldrixStore;

// What the delegate starts at launch and stops at termination.
struct DelegateHooks {
    std::function<void(std::function<void()>)> installOpenMain;
    std::function<void()> startCloud;
    // The usage-statistics schedule; a second start keeps the one schedule.
    std::function<void()> startUsage;
    std::function<bool()> keepInDock;
    std::function<void(ActivationPolicy)> setActivationPolicy;
    std::function<void()> startStore;
    std::function<bool()> hasOnboarded;
    std::function<void()> refreshLoginStatus;
    // Whether a tray host shows the tray item; none counts as shown.
    std::function<bool()> trayShown;
    std::function<void()> saveCollection; // returns once the collection is on disk
    std::function<void()> cancelWholeDisk;
    // Deletes the whole-disk inventory's folder and drops the index, when
    // there is one.
    std::function<void()> discardIndex;

    // The shared store, cloud store and Dock flame.
    static DelegateHooks live(CaldrixStore &store);
};

// The application's edges: what happens when launching finishes, when it
// becomes active, when the icon is activated again and when it quits. Main
// thread only.
class ApplicationDelegate {
public:
    // arguments exclude the program name.
    ApplicationDelegate(std::vector<std::string> arguments, DelegateHooks hooks,
                        LaunchPresentation &presentation = LaunchPresentation::shared());

    void willFinishLaunching();
    void didFinishLaunching();
    void didBecomeActive();
    // A second activation (the icon clicked again): a request to open the
    // main window. False: nothing more is to be done.
    bool shouldHandleReopen();
    // The application keeps running in the menu bar.
    static bool shouldTerminateAfterLastWindowClosed() { return false; }
    // Once, however often the application is asked to quit.
    void willTerminate();

    ActivationPolicy activationPolicy() const { return m_policy; }
    // The one application-wide policy: stores it and hands it to the hook.
    void setActivationPolicy(ActivationPolicy policy);

    // Follows the application: keeps it running without windows, reports
    // activation and runs the termination steps on aboutToQuit.
    void attach(QGuiApplication &application);

private:
    std::vector<std::string> m_arguments;
    DelegateHooks m_hooks;
    LaunchPresentation &m_presentation;
    ActivationPolicy m_policy = ActivationPolicy::accessory;
    bool m_terminated = false;
    QObject m_context; // the application's signals reach this delegate only while it lives
};

// The application row of the entry: the display check, the single instance,
// the application object, the delegate, the signal bridge (SIGTERM and SIGINT
// quit in order), the commands, the tray label, the launch sequence and the
// event loop. Without a display it refuses and suggests --diagnose. Returns
// the process's exit status.
int runApplication(const std::vector<std::string> &arguments);

} // namespace caldrix
