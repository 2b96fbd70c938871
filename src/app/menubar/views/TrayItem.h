#pragma once

#include "app/menubar/TrayHost.h"
#include "platform/Appearance.h"
#include "platform/StatusNotifierItem.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <vector>

namespace caldrix {

class MenuBarLabel;
class StoreWindows;

// The tray item, a StatusNotifierItem: the square flame glyph as its icon,
// the CPU figure as the text beside it (XAyatanaLabel), or drawn under the
// flame for hosts that draw no label, and in its tooltip under the label's
// spoken text, the application's commands (filled by
// fillMenu) as its menu. Activating it opens the tray panel in a frameless
// popup at the point the host gives (else at the pointer) when there is one,
// else the main window. The popup takes the panel's size
// whenever it changes and is placed there again. Without a host nothing
// shows; the program then ends when its window closes. The icon is drawn
// only while a host shows the item, in the panel's colour scheme where the
// host tells it, else the desktop's, with the update badge while an update
// is available, and again only when that scheme, the figure drawn into it or
// the badge changed to one not drawn lately. Hosts hear of a new
// label only when they draw labels. Main thread only.
class TrayItem : public QObject {
public:
    // The panel's content in the popup given as its parent, made at each
    // opening and again when the language changes.
    using PanelMaker = std::function<QWidget *(QWidget *parent)>;

    // windows: how the main window comes forward; makePanel: none without a
    // panel; host: the session's trays when none is given.
    TrayItem(MenuBarLabel &label, const StoreWindows &windows, PanelMaker makePanel,
             const std::function<void(QMenu &)> &fillMenu, QObject *parent = nullptr,
             std::unique_ptr<TrayHost> host = {});
    ~TrayItem() override;

    StatusNotifierItem &item() { return m_item; }
    // Whether a tray host shows the item now.
    bool hostShows() const { return m_host->shows(); }
    // Follows hostShows.
    TrayHost &host() { return *m_host; }
    // The panel's popup while it is open.
    QWidget *panel() const { return m_panel; }
    // What activating the item does; at: where the host says it was clicked.
    void activate(std::optional<QPoint> at = std::nullopt);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    // The icon at every size for scheme with figure under the flame (none
    // when empty) and the update badge or not, drawn when not among the last
    // ones drawn.
    const StatusNotifierItem::Icon &icons(ColorScheme scheme, const QString &figure, bool badge);
    void place();
    void showPanel(QPoint at);
    // New content from the registry: a language change rebuilds it.
    void fillPanel();

    MenuBarLabel &m_label;
    const StoreWindows &m_windows; // Not owned.
    PanelMaker m_makePanel;
    QMenu m_menu;
    StatusNotifierItem m_item;
    QPointer<QWidget> m_panel;        // top-level popup, deleted on close
    QPointer<QWidget> m_panelContent; // owned by the popup
    std::unique_ptr<TrayHost> m_host;
    std::optional<ColorScheme> m_scheme; // of the icon the item has
    QString m_iconFigure;                // the figure drawn into it, if any
    bool m_iconBadge = false;            // whether it carries the update badge
    struct DrawnIcons {
        ColorScheme scheme;
        QString figure;
        bool badge;
        StatusNotifierItem::Icon icon;
    };
    // An idle machine's figure wanders over a few dozen values (one decimal
    // below 10 %); ~18 KB each.
    static constexpr std::size_t keptIcons = 64;
    std::deque<DrawnIcons> m_drawn; // the last used first
    QRect m_anchor;                 // where the popup opened: the host's point, else the pointer
};

} // namespace caldrix
