#pragma once

#include <functional>
#include <QPointer>
#include <QWidget>

class QWindow;

namespace caldrix {

// An invisible widget that watches the window it sits in and reports whether
// motion may run there: true while the window is shown, not minimised and
// exposed and the probe itself isn't hidden; false when the window closes or
// the probe leaves it. changed is called only when that verdict differs from
// the last one reported (which starts as false), from the event loop, and
// once with false when the probe is destroyed after reporting true: a host
// that owns it as a child deletes it before its own members go.
class FlameVisibility : public QWidget {
public:
    // What the window system says about a window.
    struct WindowState {
        bool visible = false;
        bool minimised = false;
        bool exposed = false;
    };
    using StateReader = std::function<WindowState(const QWidget &window)>;

    explicit FlameVisibility(std::function<void(bool)> changed, QWidget *parent = nullptr);
    ~FlameVisibility() override;

    bool verdict() const { return m_verdict; }
    // Finds its window again and checks on the next turn of the event loop;
    // a host calls it after it was moved into another window.
    void recheck();

    // The offscreen platform reports neither minimising nor exposure as a
    // desktop does: tests and benchmarks replace the reader; an empty one
    // returns to the window's own state.
    static void setStateReader(StateReader reader);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow();
    void report(bool verdict);
    bool currentVerdict() const;

    std::function<void(bool)> m_changed;
    QPointer<QWidget> m_window; // Not owned: the top-level window watched.
    QPointer<QWindow> m_handle; // Not owned: its platform window.
    bool m_verdict = false;
    bool m_closed = false;
    bool m_checkQueued = false;
};

} // namespace caldrix
