#pragma once

#include "app/base/Observed.h"
#include "core/monitor/Project.h"
#include "core/storage/StorageFamily.h"

#include <functional>
#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

class QAbstractButton;
class QBoxLayout;
class QVBoxLayout;

namespace caldrix {

class DiskStorageStore;
class EmptyState;
class FittedRowList;
class MenuPicker;
class MetricFigure;
class PaletteLabel;
class ProjectFamilyRow;
class SearchField;
class SegmentedPicker;
class SheetButton;
class StorageMap;
class StoreMonitoring;
struct ProjectRowFields;

// The "AI & projects" scope of the storage page: the header card with the
// scan's summary (or the introduction), the progress line or the partial
// label, the focused-folder line, the message banner, the map or the list of
// families with the scan's notes, and the status line. Its view state is the
// search, the filter, the layout and the two popovers; everything about
// scans comes from the DiskStorageStore, and which projects are active from
// the shown snapshot. Its first showing without a scan starts one. Both stores
// must outlive it.
class ProjectStorageView : public QWidget {
public:
    // The pieces a sheet needs from the page: the project to show, a way to
    // clear the field it came from when it closes, and the page, whose
    // window the sheet stands over.
    struct Sheets {
        using Make = std::function<QWidget *(const StoreMonitoring &, DiskStorageStore &, const StorageProject &,
                                             std::function<void()> closed, QWidget *page)>;
        Make detail;
        Make review;
    };
    // Set once by the shell before the page shows; empty until the sheets exist.
    static void setSheets(Sheets sheets);

    ProjectStorageView(const StoreMonitoring &monitoring, DiskStorageStore &disk, double availableWidth,
                       std::function<void()> didNavigate, QWidget *parent = nullptr);
    ~ProjectStorageView() override;

    double availableWidth() const { return m_availableWidth; }
    void setAvailableWidth(double width);

    // The view state.
    const std::string &query() const { return m_query; }
    void setQuery(const std::string &query);
    const std::string &filter() const { return m_filter; }
    void setFilter(const std::string &filter);
    const std::string &layoutName() const { return m_layout; }
    void setLayoutName(const std::string &layout);
    bool showLocations() const { return !m_locationsPopover.isNull(); }
    void setShowLocations(bool shown);
    bool showSizeInfo() const { return !m_sizePopover.isNull(); }
    void setShowSizeInfo(bool shown);

    // Derived from the store and the view state.
    std::vector<Project> liveProjects() const;
    const std::vector<StorageFamily> &items() const { return m_items; }
    std::string emptyTitle() const;
    std::string emptyMessage() const;

    // The actions of the header and the banner.
    void scanProjects();
    void stopScan();
    void dismissMessage();

    // The parts, for checks and pictures.
    QWidget *progressLine() const { return m_progressLine; }
    QWidget *partialLabel() const { return m_partialLabel; }
    QWidget *banner() const { return m_banner; }
    SheetButton *showInTrashButton() const { return m_showInTrash; }
    QAbstractButton *dismissButton() const { return m_dismiss; }
    QWidget *results() const { return m_results; } // the results card
    QWidget *statusLine() const { return m_statusLine; }
    QWidget *introduction() const { return m_intro; }
    SheetButton *scanProjectsButton() const { return m_scanProjects; }
    StorageMap *map() const { return m_map; }
    EmptyState *emptyState() const { return m_empty; }
    FittedRowList *list() const { return m_list; }
    ProjectFamilyRow *familyRow(const std::string &id) const;
    SearchField *searchField() const { return m_search; }
    SegmentedPicker *layoutPicker() const { return m_layoutPicker; }
    MenuPicker *filterPicker() const { return m_filterPicker; }
    QAbstractButton *locationsButton() const { return m_locationsButton; }
    QAbstractButton *scanButton() const { return m_scanButton; }
    QAbstractButton *infoButton() const { return m_infoButton; }
    // The flame of the scan's summary; none before the first scan.
    QWidget *summaryMascot() const { return m_summaryMascot; }
    QWidget *locationsPopover() const { return m_locationsPopover; }
    QWidget *sizePopover() const { return m_sizePopover; }
    // Texts as shown now, for checks.
    QString totalText() const;
    QString captionText() const;
    QString progressText() const;
    QString focusText() const;
    QString bannerText() const;
    QString statusText() const;
    QString countsText() const;
    std::vector<QString> noteTexts() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showFilters();
    QWidget *makeControls();
    QWidget *makeBanner();
    void makeResults(QVBoxLayout *column);
    QWidget *makeIntroduction();
    QWidget *makeScanActions();
    // Shows the scan controls for the scan's state in the row of slot.
    void refreshScanActions(QBoxLayout *slot);
    QWidget *makeSummary(QWidget *parent);
    void refreshSummary(const StorageScan &scan);
    QWidget *makeIntroRow(QWidget *parent);
    void refresh();
    void refreshHeader();
    void refreshLines();
    void refreshResults();
    void showMap();
    void showList();
    void retireMap();
    std::vector<std::string> activePaths() const;
    void refreshActivity();
    ProjectRowFields rowFields(const StorageProject &project, bool grouped) const;
    void togglePopover(QPointer<QWidget> &popover, bool shown, QWidget *anchor, QWidget *content, int padding);

    const StoreMonitoring &m_monitoring; // Not owned.
    DiskStorageStore &m_disk;            // Not owned.
    double m_availableWidth;
    std::function<void()> m_didNavigate;
    std::string m_query;
    std::string m_filter;
    std::string m_layout = "Map";
    std::vector<StorageFamily> m_items; // computed once per scan, filter and search
    std::vector<std::string> m_activePaths;

    QWidget *m_headerCard;
    QVBoxLayout *m_headerStack;
    // The header's two rows, each made when first wanted and then kept:
    // scan updates change their texts in place.
    QWidget *m_summaryRow = nullptr;        // Owned, as a child.
    QWidget *m_introRow = nullptr;          // Owned, as a child.
    QBoxLayout *m_summaryActions = nullptr; // Owned by m_summaryRow.
    QBoxLayout *m_introActions = nullptr;   // Owned by m_introRow.
    QWidget *m_scanActions;                 // Owned: by the row that shows it.
    SheetButton *m_stopButton;              // Owned, in m_scanActions.
    SheetButton *m_rescanButton;            // Owned, in m_scanActions.
    PaletteLabel *m_invite = nullptr;       // In the introduction row.
    PaletteLabel *m_reviewCaption = nullptr;
    MetricFigure *m_reviewFigure = nullptr;
    QWidget *m_summaryMascot = nullptr; // In the summary.
    QWidget *m_progressLine;
    PaletteLabel *m_progress;
    QWidget *m_partialLabel;
    QWidget *m_focusLine;
    PaletteLabel *m_focus;
    QWidget *m_banner;
    PaletteLabel *m_message;
    SheetButton *m_showInTrash;
    QAbstractButton *m_dismiss;
    QWidget *m_results;
    QVBoxLayout *m_resultsStack;
    QWidget *m_controls; // Owned: by the map while it shows, else by the list area.
    SearchField *m_search;
    SegmentedPicker *m_layoutPicker;
    MenuPicker *m_filterPicker;
    StorageMap *m_map = nullptr; // Owned, as a child; new each time the map layout shows.
    QWidget *m_listArea;
    QVBoxLayout *m_listStack;
    PaletteLabel *m_listHeading;
    EmptyState *m_empty;
    FittedRowList *m_list;
    QWidget *m_notes;
    QVBoxLayout *m_notesStack;
    QWidget *m_statusLine;
    PaletteLabel *m_status;
    PaletteLabel *m_counts;
    QWidget *m_intro;
    SheetButton *m_scanProjects;
    QAbstractButton *m_locationsButton = nullptr; // In m_scanActions.
    QAbstractButton *m_scanButton = nullptr;      // The shown one of m_stopButton and m_rescanButton.
    QAbstractButton *m_infoButton = nullptr;      // In the summary.
    MetricFigure *m_total = nullptr;
    PaletteLabel *m_caption = nullptr;
    QPointer<QWidget> m_locationsPopover;
    QPointer<QWidget> m_sizePopover;
    QPointer<QWidget> m_detailSheet;
    QPointer<QWidget> m_reviewSheet;
    std::vector<Subscription> m_subscriptions;
};

} // namespace caldrix
