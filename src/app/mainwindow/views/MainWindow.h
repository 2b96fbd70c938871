#pragma once

#include "app/base/Observed.h"
#include "app/store/StoreTypes.h"

#include <functional>
#include <memory>
#include <optional>
#include <QMainWindow>
#include <vector>

class QAbstractButton;
class QAction;
class QHBoxLayout;
class QSplitter;
class QToolBar;
class QVBoxLayout;

namespace caldrix {

class ActionMessageBanner;
class AppSidebar;
class CaldrixStore;
class MeasurementErrorBanner;
class PaletteLabel;
class StopSelection;
class WindowSheets;
struct SceneRegistry;

// The main window: sidebar, the current page, the detail column, toolbar,
// banners, sheets and toast, all following the store. openSettings is the
// application's settings command (the sidebar's footer button triggers it);
// the application fills the menu bar with its commands.
class MainWindow : public QMainWindow {
public:
    MainWindow(CaldrixStore &store, const SceneRegistry &scenes, QAction *openSettings, QWidget *parent = nullptr);
    ~MainWindow() override;

    // What it shows now.
    AppSidebar *sidebar() const { return m_sidebar; }
    QSplitter *splitView() const { return m_split; }
    QWidget *pageView() const { return m_page; }
    // The list pages' selection while a list page is shown.
    StopSelection *listSelection() const { return m_selection.get(); }
    // The detail view beside the page; none without a selection.
    QWidget *detailView() const { return m_detail; }
    QWidget *pageArea() const { return m_pageArea; }
    QWidget *cloudBanner() const { return m_cloudBanner; }
    QWidget *updateBanner() const { return m_updateBanner; }
    MeasurementErrorBanner *errorBanner() const { return m_errorBanner; }
    ActionMessageBanner *messageBanner() const { return m_messageBanner; }
    QToolBar *toolbar() const { return m_toolbar; }
    QString pageTitle() const;
    QAbstractButton *shareButton() const { return m_share; }
    WindowSheets &sheets() const { return *m_sheets; }
    QWidget *toast() const { return m_toast; }
    // Asked at each close by the window manager: true minimises the window
    // instead, so it stays in the taskbar.
    void setCloseMinimises(std::function<bool()> minimises) { m_closeMinimises = std::move(minimises); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QToolBar *makeToolbar();
    // The split view and everything in it, built anew for a language change.
    void buildContent();
    QWidget *makeContent(QWidget *parent);
    void applySidebarWidths();
    void showPage();
    QWidget *makePage(Page page, QWidget *parent);
    void showDetail();
    void takeFocusFrom(QWidget *leaving);
    void showBanners();
    void placeToast();

    CaldrixStore &m_store;         // Not owned.
    const SceneRegistry &m_scenes; // Not owned.
    QAction *m_openSettings;       // Not owned: the application's.
    QToolBar *m_toolbar;           // Owned, as a child (as are all widgets below).
    PaletteLabel *m_title;
    QAbstractButton *m_share;
    QSplitter *m_split = nullptr;
    AppSidebar *m_sidebar = nullptr;
    QHBoxLayout *m_row = nullptr;
    QWidget *m_pageArea = nullptr;
    QVBoxLayout *m_pageStack = nullptr;
    QWidget *m_cloudBanner = nullptr;
    QWidget *m_updateBanner = nullptr;
    MeasurementErrorBanner *m_errorBanner = nullptr;
    ActionMessageBanner *m_messageBanner = nullptr;
    QWidget *m_page = nullptr;
    std::optional<Page> m_shownPage;
    // Shared with the list view, which may outlive its replacement briefly.
    std::shared_ptr<StopSelection> m_selection;
    QWidget *m_detailColumn = nullptr;
    QWidget *m_detail = nullptr;
    WindowSheets *m_sheets;
    QWidget *m_toast = nullptr;
    std::function<bool()> m_closeMinimises;
    QWidget *m_lifecycle = nullptr;
    std::vector<Subscription> m_subscriptions;
};

} // namespace caldrix
