#pragma once

#include "app/base/Observed.h"
#include "app/flame/HallTab.h"
#include "core/flame/FlameArchive.h"
#include "core/flame/FlameBadge.h"
#include "core/flame/FlameWeek.h"

#include <optional>
#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace caldrix {

class BadgeDetail;
class BadgeGrid;
class EmptyState;
class FlameCollectionStore;
class HallRecords;
class HallWeekly;
class WeeklyRoastSheet;
class MenuPicker;
class PaletteLabel;
class SegmentedPicker;

// The Hall of Flame page: title, the tab row with the earned count, the
// collection store's warning, the chosen tab in its own scroll area and the
// footer. It shows the preview archive when given one, else the store's
// collection, resolved on every read and redrawn on each change of it; the
// warning always comes from the store. It never changes the archive. The
// store must outlive it.
class HallOfFlameView : public QWidget {
public:
    HallOfFlameView(const FlameCollectionStore &collection, HallTab initialTab = HallTab::collection,
                    std::optional<FlameArchive> previewArchive = std::nullopt, QWidget *parent = nullptr);
    ~HallOfFlameView() override;

    // The archive every part of the page shows.
    const FlameArchive &archive() const;
    // The badges of the Collection tab under the filter, in catalogue order.
    std::vector<FlameBadge> badges() const;
    // A record's value in English: "app" a CPU share, "fan" a speed,
    // "cleanup" bytes, any other id ("leftover") hours and minutes.
    static std::string recordValue(const FlameRecord &record);

    HallTab tab() const { return m_tab; }
    void setTab(HallTab tab);
    // "All badges", "Earned" or "Locked".
    const std::string &filter() const { return m_filter; }
    void setFilter(const std::string &filter);
    // The badge whose detail is open. An id the catalogue lacks opens
    // nothing and is cleared.
    const std::optional<std::string> &selectedBadge() const { return m_selectedBadge; }
    void setSelectedBadge(std::optional<std::string> id);
    // The week the Weekly Roast tab shows (0 this week, -1 last week) and the
    // week whose share sheet is open.
    int weekOffset() const { return m_weekOffset; }
    void setWeekOffset(int offset);
    const std::optional<FlameWeek> &sharedWeek() const { return m_sharedWeek; }
    // Opens the share sheet for a copy of the week shown now; none closes it.
    void setSharedWeek(std::optional<FlameWeek> week);
    // The week the Weekly Roast tab shows: the archive's calendar week that
    // holds the wall clock's now moved by weekOffset weeks, read anew on each
    // call.
    FlameWeek week() const;

    // The parts, for checks and pictures.
    SegmentedPicker *tabPicker() const { return m_tabPicker; }
    QString earnedCount() const;
    // Empty while the store reports no problem.
    QString warningText() const;
    QString footerText() const;
    QScrollArea *scrollArea() const { return m_scroll; }
    // The Collection tab's parts; none on other tabs.
    MenuPicker *filterPicker() const { return m_filterPicker; }
    PaletteLabel *collectionTitle() const { return m_collectionTitle; }
    EmptyState *emptyState() const { return m_empty; }
    BadgeGrid *grid() const { return m_grid; }
    // The Records tab; none on other tabs.
    HallRecords *records() const { return m_records; }
    // The Weekly Roast tab; none on other tabs.
    HallWeekly *weekly() const { return m_weekly; }
    // The open share sheet.
    WeeklyRoastSheet *weeklySheet() const;
    // The open detail sheet.
    BadgeDetail *detail() const;

private:
    void showTab();
    QWidget *makeCollection();
    void refresh();
    void showWarning();

    const FlameCollectionStore &m_collection; // Not owned.
    std::optional<FlameArchive> m_previewArchive;
    HallTab m_tab;
    std::string m_filter = "All badges";
    std::optional<std::string> m_selectedBadge;
    int m_weekOffset = 0;
    std::optional<FlameWeek> m_sharedWeek;

    Subscription m_collectionChanged;
    Subscription m_warningChanged;
    QVBoxLayout *m_stack;
    SegmentedPicker *m_tabPicker;
    PaletteLabel *m_count;
    QWidget *m_warningRow;
    PaletteLabel *m_warning;
    PaletteLabel *m_footer;
    QScrollArea *m_scroll = nullptr; // Owned, as a child; replaced on each tab change.
    MenuPicker *m_filterPicker = nullptr;
    PaletteLabel *m_collectionTitle = nullptr;
    EmptyState *m_empty = nullptr;
    BadgeGrid *m_grid = nullptr;
    HallRecords *m_records = nullptr;
    HallWeekly *m_weekly = nullptr;
    QPointer<WeeklyRoastSheet> m_weeklySheet; // Owned, as a child, while open.
    QPointer<BadgeDetail> m_detail;           // Owned, as a child, while open.
};

} // namespace caldrix
