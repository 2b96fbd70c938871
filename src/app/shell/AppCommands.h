#pragma once

#include "app/store/StoreTypes.h"

#include <map>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <string>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace caldrix {

class CaldrixStore;
struct SceneRegistry;

// The application's commands, owned by the application rather than by a
// window, so they work while the main window is closed. The main window's
// menu bar and the tray item's menu show these same action objects, and
// every program window (joinProgramWindows) carries those with a shortcut,
// so each key works in Settings and the other windows too, once.
class AppCommands : public QObject {
public:
    AppCommands(CaldrixStore &store, const SceneRegistry &scenes, QObject *parent = nullptr);
    ~AppCommands() override;

    // Navigate: one per page, Ctrl+1 … Ctrl+8.
    QAction *page(Page shown) const;
    QAction *search() const;
    // Application menu.
    QAction *sendFeedback() const;
    QAction *checkForUpdates() const;
    QAction *openOverview() const;
    QAction *shareReport() const;
    QAction *settings() const;
    QAction *quit() const;

    // Adds the "Caldrix" and "Navigate" menus to a window's menu bar.
    void fillMenuBar(QMenuBar &bar) const;
    // The tray item's context menu.
    void fillTrayMenu(QMenu &menu) const;

    // The settings window while it is open.
    QWidget *settingsWindow() const { return m_settingsWindow; }

private:
    QAction *make(const char *english, QKeySequence shortcut = {});
    void bringForward();
    void openSettings();
    // New content from the registry: a language change rebuilds it.
    void fillSettings();
    void retranslate();

    CaldrixStore &m_store;
    const SceneRegistry &m_scenes;
    // Each action with the English text it shows through the lookup; all
    // owned by this object.
    std::map<QAction *, std::string> m_titles;
    std::map<Page, QAction *> m_pages;
    QAction *m_search = nullptr;
    QAction *m_sendFeedback = nullptr;
    QAction *m_checkForUpdates = nullptr;
    QAction *m_openOverview = nullptr;
    QAction *m_shareReport = nullptr;
    QAction *m_settings = nullptr;
    QAction *m_quit = nullptr;
    QPointer<QWidget> m_settingsWindow;  // top level, deleted on close
    QPointer<QWidget> m_settingsContent; // owned by the window
};

} // namespace caldrix
