#pragma once

#include "app/base/Observed.h"
#include "core/monitor/ApplicationGroup.h"
#include "core/monitor/MonitorSnapshot.h"

#include <concepts>
#include <optional>
#include <QWidget>
#include <string>
#include <vector>

class QAbstractButton;
class QAction;
class QMenu;
class QScrollArea;

namespace caldrix {

class PageActions;
class PaletteLabel;
class PanelContent;
class StoreMonitoring;
class StoreNavigation;
class StoreWindows;

// What the panel reads of the store and asks of it. Of the navigation it sets
// only the page, and of the windows its own visibility.
struct MenuPanelStore {
    const StoreMonitoring &monitoring;
    StoreNavigation &navigation;
    StoreWindows &windows;
    PageActions &pages;

    template <class Store>
    requires std::derived_from<Store, StoreNavigation> MenuPanelStore(Store &store)
        : monitoring(store), navigation(store), windows(store), pages(store) {}
    MenuPanelStore(const StoreMonitoring &monitoring, StoreNavigation &navigation, StoreWindows &windows,
                   PageActions &pages)
        : monitoring(monitoring), navigation(navigation), windows(windows), pages(pages) {}
};

// The tray item's panel, 400 pt wide: the title row with the more-menu, the
// panel content (PanelContent) in a scrolling body, a divider, and the footer
// with "Share report" and "Open overview". The body is as tall as the content
// up to a limit set by the screen; the content reports its height after every
// layout. The three busiest groups are pinned while the panel is open, so the
// rows keep their order as figures move. Showing it marks the panel visible,
// publishes the newest sample, pins and starts the store; hiding it clears
// the mark and the pin. With rendering the parts are still: the ellipsis
// without a menu, the content at its full height with no scroll area, a
// still mascot. Main thread only.
class MenuPanel : public QWidget {
public:
    // The application's own actions, which the more-menu shows as they are.
    struct Commands {
        QAction *checkForUpdates = nullptr;
        QAction *settings = nullptr;
        QAction *openOverview = nullptr;
        QAction *quit = nullptr;
        // The footer's share button follows whether this one is enabled.
        QAction *shareReport = nullptr;
    };

    MenuPanel(MenuPanelStore store, Commands commands, bool rendering, QWidget *parent = nullptr);
    ~MenuPanel() override;

    static constexpr int panelWidth = 400;
    static constexpr double initialContentHeight = 440;
    static constexpr std::size_t pinnedCount = 3;

    // The tallest the body gets with a screen whose visible frame is
    // visibleHeight high (none: no screen): that less 150, at least 180
    // (also for not a number), at most 535.
    static double heightLimit(std::optional<double> visibleHeight);
    // The ids of the pinnedCount groups that lead the CPU sort, by the
    // figures their rows show.
    static std::vector<std::string> leadingIds(const MonitorSnapshot &snapshot);

    bool rendering() const { return m_rendering; }
    // The rows of "Using the most CPU": the pinned ids (else the leading
    // three of the snapshot) that the snapshot still holds, with their
    // current figures, in pinned order.
    std::vector<ApplicationGroup> topGroups() const;
    const std::vector<std::string> &pinnedOrder() const { return m_pinned; }
    // The content's last height taken (margins included).
    double contentHeight() const { return m_contentHeight; }
    // The content's report of its height: taken when above 0 and more than
    // 1 pt from the one held.
    void reportContentHeight(double height);
    // The scroll area's height: contentHeight up to the limit.
    int bodyHeight() const;

    // Puts banner (the compact update banner) at the top of the panel, below
    // the title; the panel owns it.
    void setBanner(QWidget *banner);

    // Through the store's openMain, which brings the main window forward.
    void openMain();

    PanelContent *content() const { return m_content; }
    // The title's flame mark, 15 x 17.
    QWidget *flameMark() const { return m_flameMark; }
    // The more-menu's button and menu; none while rendering.
    QAbstractButton *moreButton() const { return m_moreButton; }
    QMenu *moreMenu() const { return m_moreMenu; }
    // The ellipsis as drawn: the button, or the still image while rendering.
    QWidget *moreImage() const { return m_moreImage; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QAbstractButton *shareButton() const { return m_share; }
    QAbstractButton *overviewButton() const { return m_overview; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *makeTitle();
    QWidget *makeFooter();
    void pin();
    void followSnapshot();
    void refresh();
    void retranslate();
    void applyHeight();
    // Closes the popup the panel sits in once another window takes over.
    void leave();

    MenuPanelStore m_store; // Its parts not owned.
    Commands m_commands;    // Not owned: the application's.
    bool m_rendering;
    bool m_open = false;
    bool m_hadGroups = false;
    std::vector<std::string> m_pinned;
    double m_contentHeight = initialContentHeight;
    // Owned, as children (directly or further down).
    QWidget *m_flameMark;
    QAbstractButton *m_moreButton = nullptr;
    QMenu *m_moreMenu = nullptr;
    QWidget *m_moreImage;
    QScrollArea *m_scroll = nullptr;
    PanelContent *m_content;
    QAbstractButton *m_share;
    QAbstractButton *m_overview;
    PaletteLabel *m_overviewText;
    std::vector<Subscription> m_subscriptions;
};

} // namespace caldrix
