#pragma once

#include <QMainWindow>

class QAction;

namespace caldrix {

class CaldrixStore;
class CloudStore;
struct SceneRegistry;

// The main window: sidebar, the current page, the detail column, toolbar,
// banners, sheets and toast, all following the store. openSettings is the
// application's settings command (the sidebar's footer button triggers it);
// the application fills the menu bar with its commands.
class MainWindow : public QMainWindow {
public:
    MainWindow(CaldrixStore &store, const SceneRegistry &scenes, QAction *openSettings, CloudStore &cloud,
               QWidget *parent = nullptr);
    ~MainWindow() override;
};

} // namespace caldrix
