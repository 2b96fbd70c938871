#pragma once

#include "app/base/Observed.h"
#include "app/storage/DiskMapNode.h"
#include "app/storage/views/WholeDiskItems.h"
#include "core/diskmap/DiskUsage.h"

#include <functional>
#include <memory>
#include <optional>
#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

class QBoxLayout;
class QVBoxLayout;

namespace caldrix {

class DiskStorageStore;
class DiskTreemap;
class EmptyState;
class LazyRowList;
class PaletteLabel;
class SearchField;
class SegmentedPicker;
class StorageHover;
class TextButton;
class WholeDiskCapacityCard;
class WholeDiskCrumbs;
class WholeDiskEntryRow;
class WholeDiskStore;
struct WholeDiskRowFields;

// The "Whole disk" scope of the storage page: the capacity card, the failure
// line, the explorer (breadcrumbs, search, the map or list layout picker and
// the shown folder as a treemap with its legend, a paged list, or an empty
// state) and the footer. It holds presentation state only; everything about
// the disk comes from the store's whole-disk store, which it redraws from on
// every change. The storage store must outlive it.
class WholeDiskContent : public QWidget {
public:
    // availableWidth: what the page grants the scope; didNavigate: asks the
    // page to bring the scope's content into view.
    WholeDiskContent(DiskStorageStore &storage, double availableWidth, std::function<void()> didNavigate,
                     QWidget *parent = nullptr);
    ~WholeDiskContent() override;

    // The list layout shows this many rows at first and after each change
    // of the search or the folder; "Show more" adds a page.
    static constexpr int firstPage = 40;
    static constexpr int morePage = 100;
    // From this width on the legend stands beside the map.
    static constexpr double besideWidth = 680;

    double availableWidth() const { return m_availableWidth; }
    void setAvailableWidth(double width);

    // The view state: the search, "Map" or "List", the rows of the list.
    const std::string &query() const { return m_query; }
    void setQuery(const std::string &query);
    const std::string &layoutName() const { return m_layout; }
    void setLayoutName(const std::string &layout);
    int visibleCount() const { return m_visibleCount; }

    // The folder as the views derive it from the store, on every read.
    std::vector<DiskUsageEntry> entries() const;
    std::vector<DiskUsageEntry> positive() const;
    std::vector<DiskMapNode> nodes() const;
    bool isProject(const DiskUsageEntry &entry) const;
    std::string subtitle(const DiskUsageEntry &entry) const;

    // Opens a folder (none: the top level): the search, the paging and the
    // hover start again, then the page scrolls to the scope's content.
    void navigate(const std::optional<std::string> &folder);
    // One folder up: from a first-level folder of either volume, or from
    // "/", to the top level. Nothing at the top level.
    void goUp();
    // A folder opens; a file shows in the file manager.
    void select(const DiskUsageEntry &entry);
    // A tile chosen on the map: the "more" tile switches to the list.
    void chartSelected(const std::string &id);

    // The item under the pointer, shared by the tiles and the rows.
    std::optional<std::string> hoveredID() const;
    // The help popovers: the disk-space help by the card's information
    // button, the access help by the breadcrumbs' warning. Closing a
    // popover clears its flag.
    bool showHelp() const { return !m_helpPopover.isNull(); }
    void setShowHelp(bool shown);
    bool showAccess() const { return !m_accessPopover.isNull(); }
    void setShowAccess(bool shown);
    QWidget *helpPopover() const { return m_helpPopover; }
    QWidget *accessPopover() const { return m_accessPopover; }

    // The parts, for checks and pictures.
    WholeDiskCapacityCard *capacityCard() const { return m_card; }
    WholeDiskCrumbs *crumbs() const { return m_crumbs; }
    QWidget *capacitySurface() const { return m_capacitySurface; }
    QWidget *failureRow() const { return m_failureRow; }
    QString failureText() const;
    QWidget *explorer() const { return m_explorer; }
    SearchField *searchField() const { return m_search; }
    SegmentedPicker *layoutPicker() const { return m_layoutPicker; }
    EmptyState *emptyState() const { return m_empty; }
    QWidget *mapArea() const { return m_map; }
    DiskTreemap *chart() const { return m_chart; }
    QWidget *legend() const { return m_legend; }
    TextButton *emptyItemsButton() const { return m_showEmpty; }
    LazyRowList *list() const { return m_list; }
    TextButton *showMoreButton() const { return m_showMore; }
    PaletteLabel *scannedLabel() const { return m_scanned; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeExplorer();
    QWidget *makeMap();
    QWidget *makeList();
    QWidget *makeFooter();
    void refresh();
    void showFolder(const std::vector<DiskUsageEntry> &shown);
    void showMap(const std::vector<DiskUsageEntry> &shown, std::vector<DiskMapNode> tiles);
    void showList(const std::vector<DiskUsageEntry> &shown);
    void arrangeMap();
    WholeDiskItems::ProjectTest projectTest() const;

    QWidget *makeCapacityCard();
    QWidget *breadcrumbs();
    WholeDiskRowFields rowFields(const DiskUsageEntry &entry, bool list) const;
    QWidget *entryRow(const DiskUsageEntry &entry);
    void updateEntryRow(QWidget *row, const DiskUsageEntry &entry);
    QWidget *legendRow(const DiskMapNode &node);
    void togglePopover(QPointer<QWidget> &popover, bool shown, QWidget *anchor, QWidget *content);

    const DiskStorageStore &m_projects; // Not owned: its scan marks the project items.
    WholeDiskStore &m_disk;             // Not owned: the storage store's.
    double m_availableWidth;
    std::function<void()> m_didNavigate;
    std::string m_query;
    std::string m_layout = "Map";
    int m_visibleCount = firstPage;
    std::shared_ptr<StorageHover> m_hover;
    std::vector<DiskUsageEntry> m_listed; // the list's rows, in order

    std::vector<Subscription> m_subscriptions;
    WholeDiskCapacityCard *m_card = nullptr;
    WholeDiskCrumbs *m_crumbs = nullptr;
    QPointer<QWidget> m_helpPopover;   // Owns itself; deleted once closed.
    QPointer<QWidget> m_accessPopover; // Owns itself; deleted once closed.
    QWidget *m_capacitySurface;
    QWidget *m_failureRow;
    PaletteLabel *m_failure;
    QWidget *m_explorer;
    SearchField *m_search;
    SegmentedPicker *m_layoutPicker;
    EmptyState *m_empty;
    QWidget *m_map;
    QBoxLayout *m_mapRow;
    DiskTreemap *m_chart;
    QWidget *m_legend;
    QVBoxLayout *m_legendRows;
    TextButton *m_showEmpty;
    QWidget *m_listArea;
    LazyRowList *m_list;
    TextButton *m_showMore;
    PaletteLabel *m_scanned;
};

} // namespace caldrix
