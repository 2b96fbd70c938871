#pragma once

#include "Appearance.h"
#include "TrayHost.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <optional>

namespace caldrix {

class AppCommands;
class CaldrixStore;
class MenuBarLabel;
struct SceneRegistry;

// The tray item: the label's row as its icon, the label's spoken text as its
// tooltip, the application's commands (filled by fillMenu) as its menu. Activating it opens the
// tray panel in a frameless popup at the icon (else at the pointer) when one
// is registered, else the main window. The popup takes the panel's size
// whenever it changes and is placed at the icon again. Without a tray nothing
// shows; the label still opens the window. The row's picture is made only
// while the host shows the item, and only when what it shows changed. Main
// thread only.
class TrayItem : public QObject {
public:
    // commands: handed to the panel, whose menu shows them; host: the
    // session's trays when none is given.
    TrayItem(MenuBarLabel &label, CaldrixStore &store, const SceneRegistry &scenes, AppCommands &commands,
             const std::function<void(QMenu &)> &fillMenu, QObject *parent = nullptr,
             std::unique_ptr<TrayHost> host = {});
    ~TrayItem() override;

    QSystemTrayIcon &icon() { return m_icon; }
    // The panel's popup while it is open.
    QWidget *panel() const { return m_panel; }
    // What activating the item does.
    void activate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What the row's picture shows.
    struct Face {
        ColorScheme scheme;
        bool badge;
        std::optional<QString> cpu;
        friend bool operator==(const Face &, const Face &) = default;
    };

    void refresh();
    void place();
    void showPanel();
    // New content from the registry: a language change rebuilds it.
    void fillPanel();

    MenuBarLabel &m_label;
    CaldrixStore &m_store;
    const SceneRegistry &m_scenes;
    AppCommands &m_commands;
    QMenu m_menu;
    QSystemTrayIcon m_icon;
    QPointer<QWidget> m_panel; // top-level popup, deleted on close
    QPointer<QWidget> m_panelContent; // owned by the popup
    std::unique_ptr<TrayHost> m_host;
    std::optional<Face> m_face; // of the picture the icon has
    QRect m_anchor; // where the popup opened: the icon, else the pointer
};

} // namespace caldrix
