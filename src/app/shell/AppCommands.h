#pragma once

#include "store/StoreTypes.h"

#include <QObject>

#include <map>

class QAction;
class QMenu;
class QMenuBar;

namespace caldrix {

class CaldrixStore;
struct SceneRegistry;

// The application's commands, owned by the application rather than by a
// window, so they work while the main window is closed. The main window's
// menu bar and the tray item's menu show these same action objects.
class AppCommands : public QObject {
public:
    AppCommands(CaldrixStore &store, const SceneRegistry &scenes, QObject *parent = nullptr);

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
};

} // namespace caldrix
