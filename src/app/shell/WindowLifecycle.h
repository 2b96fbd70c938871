#pragma once

#include <functional>
#include <QPointer>
#include <QWidget>

namespace caldrix {

class UserDefaults;

// What the main window's lifecycle drives; each empty member takes the real one.
struct WindowLifecycleServices {
    std::function<void()> redraw;          // DockFlame::shared().redraw()
    std::function<void()> refreshPresence; // DockFlame::shared().refreshPresence()
    UserDefaults *defaults = nullptr;      // UserDefaults::standard(); not owned
};

// Follows the life of the main window it is a hidden child of: at the
// window's first show it restores the frame saved under "CaldrixMainWindow"
// and redraws the taskbar flame; the frame is saved as the window hides;
// after an accepted close it has the flame decide the program's taskbar
// presence again. Only that one window is watched. The window itself keeps
// the store's mainVisible and the policy it opens with. Main thread only.
class WindowLifecycle : public QWidget {
    Q_OBJECT

public:
    using Services = WindowLifecycleServices;

    static constexpr const char *frameKey = "CaldrixMainWindow";

    // parent: a widget of the main window; it watches parent's window.
    explicit WindowLifecycle(QWidget *parent, Services services = {});

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void firstShow();
    void closing();

    Services m_services;
    QPointer<QWidget> m_window; // Not owned: the window it lives in.
    bool m_shown = false;
};

} // namespace caldrix
