#pragma once

#include "app/base/Observed.h"
#include "app/battery/BatteryHelp.h"
#include "core/base/Uuid.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

class QAbstractButton;
class QScrollArea;
class QVBoxLayout;

namespace caldrix {

class BatteryChargeSummary;
class BatteryColumns;
class BatteryHelpView;
class BatteryTile;
class BatteryView;
class EmptyState;
class MetricSymbolLabel;
class PaletteLabel;
class PageActions;
class Pill;
class SheetButton;
class StoreMonitoring;

// The cards under the tiles, each made by whoever builds it and owned by the
// page from then on; any may be missing, and the page leaves it out. The
// impact card is the target of the page's scroll on a session pick.
struct BatteryCards {
    QWidget *impact = nullptr;
    QWidget *charge = nullptr;
    QWidget *health = nullptr;
    QWidget *sessions = nullptr;
};

// The main window's Battery page over the store's published snapshot: the
// header, then by the reading's availability the no-battery card with "Open
// Overview", the waiting card, or the charge summary, the three tiles, the
// warning and service lines, the cards (impact and charge side by side from
// 780 pt) and the footer. It keeps only presentation state, in the fields
// below, which its sections read and write. A render (rendering) draws it
// whole at renderingWidth, without scrolling, motion or popovers.
class BatteryView : public QWidget {
public:
    // Makes the cards once, for the page they will read.
    using CardMaker = std::function<BatteryCards(BatteryView &page)>;
    struct Options {
        bool rendering = false;
        double renderingWidth = 850;
        bool renderingSession = false;
        CardMaker cards;
    };

    // monitoring: the store's snapshot and preview flag; pages: where "Open
    // Overview" and a picked app lead. Both must outlive the page.
    BatteryView(const StoreMonitoring &monitoring, PageActions &pages, QWidget *parent = nullptr);
    BatteryView(const StoreMonitoring &monitoring, PageActions &pages, Options options, QWidget *parent = nullptr);
    ~BatteryView() override;

    // View state.
    ObservedValue<std::optional<BatteryHelp>> help;
    ObservedValue<double> width{850}; // the scroll view's, as last measured
    ObservedValue<std::string> impactPeriod{"Now"};
    ObservedValue<int> chargeHours{24};
    ObservedValue<bool> allApps{false};
    ObservedValue<std::optional<Uuid>> selectedSession;
    ObservedValue<bool> showSessions{false};

    static constexpr double twoColumnWidth = 780;
    static constexpr double columnSpacing = 16;
    // Whether the impact and charge cards sit side by side at a layout width.
    static bool twoColumns(double layoutWidth) { return layoutWidth >= twoColumnWidth; }
    // renderingWidth in a render, else width.
    double layoutWidth() const;

    enum class State { absent, unavailable, available };
    State state() const;

    const StoreMonitoring &monitoring() const { return m_monitoring; }
    PageActions &pages() const { return m_pages; }
    bool rendering() const { return m_options.rendering; }
    bool renderingSession() const { return m_options.renderingSession; }

    // A small help button of topic: "info.circle", with label (English) as
    // tooltip and accessible name. Its press opens the topic's panel beside it.
    QAbstractButton *helpButton(BatteryHelp topic, const std::string &label, QWidget *parent = nullptr);
    // The panel of topic was dismissed: closes it only while it is still the
    // one open, so a late dismissal never closes another topic's panel.
    void dismissHelp(BatteryHelp topic);
    // The open panel's popover and panel; none when closed.
    QWidget *helpPopover() const { return m_popover; }
    BatteryHelpView *helpPanel() const;

    // "Open Overview": the overview in a neutral state, no window raised.
    void openOverview();

    // The parts, for tests and renders.
    QScrollArea *scrollArea() const { return m_scroll; }
    QWidget *content() const { return m_content; }
    PaletteLabel *title() const { return m_title; }
    // The header's pills, leading first.
    std::vector<Pill *> pills() const;
    std::vector<std::string> pillTexts() const { return m_pillTexts; }
    EmptyState *emptyState() const; // the shown card's, none while available
    QAbstractButton *openOverviewButton() const;
    BatteryChargeSummary *chargeSummary() const { return m_summary; }
    const std::array<BatteryTile *, 3> &tiles() const { return m_tiles; }
    MetricSymbolLabel *warningLine() const { return m_warning; }
    MetricSymbolLabel *serviceLine() const { return m_service; }
    QWidget *footer() const { return m_footer; }
    const BatteryCards &cards() const { return m_cards; }
    // The row that holds the impact and charge cards side by side.
    QWidget *columnsRow() const { return m_columns; }
    // Whether the impact and charge cards sit in the columns now.
    bool columnsShown() const { return m_columnsShown; }
    // What the page's stack shows, top to bottom (rows hold their widget).
    std::vector<QWidget *> shownSections() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    QWidget *row(QWidget *inner);
    void refresh();
    void refreshHeader();
    void place();
    void syncHelp();
    void scrollToImpact();

    const StoreMonitoring &m_monitoring; // Not owned.
    PageActions &m_pages;                // Not owned.
    Options m_options;
    QScrollArea *m_scroll = nullptr; // Owned, as a child; none in a render.
    QWidget *m_content;              // Owned, by this or the scroll area (as are all below).
    QVBoxLayout *m_stack;
    QWidget *m_header;
    PaletteLabel *m_title;
    QWidget *m_pillRow;
    std::vector<std::string> m_pillTexts;
    std::vector<Pill *> m_pills; // inside the pill row
    QWidget *m_absentCard;
    EmptyState *m_absentState;
    QWidget *m_openOverviewRow;
    SheetButton *m_openOverview;
    QWidget *m_waitingCard;
    EmptyState *m_waitingState;
    QWidget *m_summaryCard;
    BatteryChargeSummary *m_summary;
    QWidget *m_tileRow;
    std::array<BatteryTile *, 3> m_tiles{};
    QWidget *m_warningRow;
    MetricSymbolLabel *m_warning;
    QWidget *m_serviceRow;
    MetricSymbolLabel *m_service;
    BatteryCards m_cards;
    QWidget *m_columns;             // holds impact and charge while side by side
    BatteryColumns *m_columnLayout; // Owned by m_columns.
    QWidget *m_footer;
    PaletteLabel *m_footerNote;
    std::optional<State> m_placedState;
    bool m_columnsShown = false;
    std::map<BatteryHelp, QPointer<QWidget>> m_anchors; // Not owned: the controls that open each topic.
    QPointer<QWidget> m_popover;                        // Owned: deletes itself on close.
    QPointer<BatteryHelpView> m_panel;                  // Owned by the popover.
    std::optional<BatteryHelp> m_popoverTopic;
    Subscription m_snapshotChanged;
    Subscription m_previewChanged;
    Subscription m_helpChanged;
    Subscription m_widthChanged;
    Subscription m_sessionChanged;
};

} // namespace caldrix
