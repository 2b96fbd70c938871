#pragma once

#include <memory>
#include <QObject>

class QAbstractNativeEventFilter;
class QWindow;

namespace caldrix {

// Top-level windows whose X window another program destroyed (xdotool
// windowclose, a session tool's kill) while the application still showed
// them. Qt does not notice: it keeps such a window shown and, when it is
// modal, leaves every window it blocks deaf to input. Watches the
// application's X connection from the first call of shared(); elsewhere
// (Wayland, offscreen) nothing is ever lost. Main thread only.
class WindowLoss : public QObject {
    Q_OBJECT

public:
    static WindowLoss &shared();

    // Whether window's X window was destroyed from outside.
    static bool happenedTo(const QWindow *window);
    // As the X server would report it: tests on platforms without X.
    void report(QWindow *window);

signals:
    // After window's X window was destroyed from outside; window still
    // counts as shown.
    void lost(QWindow *window);

private:
    WindowLoss();
    ~WindowLoss() override;

    // Held here so that it lives as long as the watch (the instance is never destroyed).
    std::unique_ptr<QAbstractNativeEventFilter> m_filter;
};

} // namespace caldrix
