/*
 * Builds the main window on the first open, shows the same one while it lives, and builds another
 * once it has been closed. The scene follows the window through a QPointer, which turns null when
 * Qt deletes it.
 */
#include "app/shell/MainScene.h"

#include "app/components/LostSheets.h"
#include "app/components/ProgramWindows.h"
#include "app/mainwindow/views/MainWindow.h"
#include "app/shell/AppCommands.h"

#include <QMenuBar>

namespace caldrix {

MainScene::MainScene(CaldrixStore &store, const SceneRegistry &scenes, AppCommands &commands)
    : m_store(store), m_scenes(scenes), m_commands(commands) {
    // A sheet gone from the screen must not leave the window it blocks deaf.
    closeLostSheets();
}

MainScene::~MainScene() {
    // Disconnected first, so the delete below does not run the closed handler from a scene that is
    // going away.
    if (m_window)
        QObject::disconnect(m_window, nullptr, &m_context, nullptr);
    delete m_window.data();
}

void MainScene::open() {
    if (!m_window) {
        m_window = new MainWindow(m_store, m_scenes, m_commands.settings());
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        m_commands.fillMenuBar(*m_window->menuBar());
        joinProgramWindows(*m_window);
        m_window->resize(1040, 720);
        m_window->setCloseMinimises(m_closeMinimises);
        // m_closed is read when the window dies, so a handler set after open() still counts.
        QObject::connect(m_window, &QObject::destroyed, &m_context, [this] {
            if (m_closed)
                m_closed();
        });
    }
    if (m_window->isMinimized())
        m_window->showNormal();
    else
        m_window->show();
    m_window->raise();
}

void MainScene::activate() {
    if (m_window)
        m_window->activateWindow();
}

} // namespace caldrix
