#pragma once

#include "app/mainwindow/views/MainWindow.h"

#include <functional>
#include <QObject>
#include <QPointer>

namespace caldrix {

class AppCommands;
class CaldrixStore;
struct SceneRegistry;

// The main window's scene: one window at most, made when it opens, deleted
// when it closes and made anew on the next open. Main thread only.
class MainScene {
public:
    MainScene(CaldrixStore &store, const SceneRegistry &scenes, AppCommands &commands);
    ~MainScene();
    MainScene(const MainScene &) = delete;
    MainScene &operator=(const MainScene &) = delete;

    // Makes the window (1040 x 720, the commands in its menu bar) when none
    // is open, then shows and raises it.
    void open();
    // Called each time the open window has closed (not when the scene
    // itself goes).
    void onClosed(std::function<void()> closed) { m_closed = std::move(closed); }
    // Asked at each close by the window manager: true minimises the window
    // instead of closing it.
    void closeMinimises(std::function<bool()> minimises) { m_closeMinimises = std::move(minimises); }
    // Gives the open window the keyboard focus.
    void activate();
    // The open window; null while closed.
    MainWindow *window() const { return m_window; }

private:
    CaldrixStore &m_store;
    const SceneRegistry &m_scenes;
    AppCommands &m_commands;
    QPointer<MainWindow> m_window; // top level, deleted on close
    std::function<void()> m_closed;
    std::function<bool()> m_closeMinimises;
    QObject m_context; // the window's end reaches this scene only while it lives
};

} // namespace caldrix
