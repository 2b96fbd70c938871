#pragma once

#include "app/base/Observed.h"
#include "app/store/StoreTypes.h"
#include "core/text/AppLanguage.h"

#include <map>
#include <optional>
#include <QAbstractButton>
#include <QWidget>
#include <utility>
#include <vector>

class QAction;
class QVBoxLayout;

namespace caldrix {

class CaldrixStore;
class PaletteLabel;
struct SceneRegistry;

// How a page appears in the sidebar.
struct SidebarPage {
    Page page;
    const char *symbol;
    int indent;     // leading, outside the row
    int spaceBelow; // after the row
    bool counted;   // whether the row has a count slot
};
const SidebarPage &sidebarPage(Page page);

// The sidebar column's width in one interface language.
struct SidebarWidths {
    int minimum;
    int ideal;
    int maximum;
};
SidebarWidths sidebarWidths(AppLanguage language);

class AppSidebar;

// One page's row: symbol, title, count. A click brings the page forward in a
// neutral state through the store.
class SidebarRow : public QAbstractButton {
public:
    SidebarRow(AppSidebar &sidebar, Page page, QWidget *parent = nullptr);
    Page page() const { return m_page; }
    bool isSelected() const;
    bool isHovered() const;
    // What the count slot shows: a number, "—" for none, empty without a slot.
    QString countText() const;
    QString titleText() const;
    // The title as drawn at the row's width: its font size in pixels (shrunk
    // to no less than 90 % of 12) and the text, cut with an ellipsis beyond.
    std::pair<int, QString> drawnTitle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Redraws and re-lays out the row when its count text changed.
    void recount();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QRectF titleRect() const;

    AppSidebar &m_sidebar; // Not owned: the parent.
    Page m_page;
    QString m_shownCount;
};

// The footer's settings entry: symbol, "Settings" and its shortcut hint.
class SidebarSettingsButton : public QAbstractButton {
public:
    explicit SidebarSettingsButton(QWidget *parent = nullptr);
    bool isHovered() const { return m_hovered; }
    QString hintText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hovered = false;
};

// The main window's first column: the title art, the eight pages with their
// counts, and at the foot the settings entry. A click on a page makes it
// current and resets the list filters and the selection. The column's width
// is the window's to set (sidebarWidths).
class AppSidebar : public QWidget {
public:
    // openSettings: the application's settings command, triggered by the
    // footer's button; none leaves the button disabled.
    AppSidebar(CaldrixStore &store, const SceneRegistry &scenes, QAction *openSettings, QWidget *parent = nullptr);
    ~AppSidebar() override;

    CaldrixStore &store() const { return m_store; }
    SidebarRow *row(Page page) const { return m_rows.at(page); }
    SidebarSettingsButton *settingsButton() const { return m_settings; }
    QWidget *flameTile() const { return m_tile; }
    // The product's name beside the tile, whole on one line.
    PaletteLabel *nameLabel() const { return m_name; }
    // The footer's captions and pieces as shown, top to bottom: "Design
    // preview", "divider", "Settings", "Private preview".
    std::vector<QString> footer() const;

    const std::optional<Page> &hoveredPage() const { return m_hoveredPage; }
    // Pointer tracking: leaving clears the highlight only while it still
    // names the row left, so a move to the next row keeps the new one.
    void pointerEntered(Page page);
    void pointerLeft(Page page);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *makeTitle(const SceneRegistry &scenes);
    QWidget *makeFooter(QAction *openSettings);
    void showFooter();

    CaldrixStore &m_store; // Not owned.
    std::map<Page, SidebarRow *> m_rows;
    std::optional<Page> m_hoveredPage;
    QWidget *m_tile = nullptr; // Owned, as a child (as are all below).
    PaletteLabel *m_name = nullptr;
    PaletteLabel *m_designPreview = nullptr;
    QWidget *m_divider = nullptr;
    SidebarSettingsButton *m_settings = nullptr;
    PaletteLabel *m_privatePreview = nullptr;
    std::vector<Subscription> m_subscriptions;
};

} // namespace caldrix
