#pragma once

#include "app/base/Observed.h"
#include "app/overview/views/OverviewContributors.h"
#include "core/monitor/MonitorSnapshot.h"

#include <memory>
#include <optional>
#include <QWidget>
#include <string>

class QBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace caldrix {

class OverviewAttention;
class OverviewHero;
class OverviewMetrics;
class PaletteLabel;
class ReadingsFooter;
class StatusBadge;
class StopSelection;

// The main window's "Overview" page: the hero with the roast and the flame,
// the three metric tiles, the "Using the most CPU" card beside (or above)
// the attention and timeline column, and the readings footer. A pure view
// over the store's snapshot, roast and preview flag; a render (rendering)
// draws it whole, without scrolling, motion or stop controls.
class OverviewView : public QWidget {
public:
    // The main window's page: live.
    explicit OverviewView(RowStore store, QWidget *parent = nullptr);
    OverviewView(RowStore store, bool rendering, QWidget *parent = nullptr);
    ~OverviewView() override;

    // The page's layout: compact unless the tiles' preview switch says not.
    ObservedValue<bool> compactOverview{true};

    bool rendering() const { return m_rendering; }
    StopSelection &selection() const { return *m_selection; }

    // The width observer's figure: the padded content's width, 850 until
    // measured. From 700 the two cards sit side by side.
    double contentWidth() const { return m_contentWidth; }
    void measure(double width);
    bool twoColumns() const { return m_contentWidth >= 700; }
    // The attention column's fixed width; none where it takes a share.
    std::optional<double> attentionWidth() const;
    int padding() const;
    int spacing() const;

    // "PREVIEW", "LIMITED", "STARTING" or "LIVE" for the store as it is.
    static std::string statusText(const StoreMonitoring &monitoring);
    // "CPU readings: 2/3 processes." and "Updated 2:05 PM", in English.
    static std::string readingsText(const MonitorSnapshot &snapshot);
    static std::string updatedText(const MonitorSnapshot &snapshot);

    // The parts, for tests and renders.
    QWidget *content() const { return m_content; }
    QScrollArea *scrollArea() const { return m_scroll; }
    OverviewHero *hero() const { return m_hero; }
    // The full layout's row of "What's keeping your computer busy?" and the
    // badge; none in the compact one.
    QWidget *headlineRow() const { return m_headlineRow; }
    PaletteLabel *headline() const { return m_headline; }
    // The badge shown now: the compact hero's or the headline row's.
    StatusBadge *badge() const;
    OverviewMetrics *metrics() const { return m_metrics; }
    OverviewContributors *contributors() const { return m_contributors; }
    OverviewAttention *attention() const { return m_attention; }
    QWidget *workingArea() const { return m_working; }
    ReadingsFooter *footer() const { return m_footer; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildContent();
    void showLayout();
    void placeHero();
    void placeColumns();
    void refresh();
    void showRoast();

    RowStore m_store; // Its parts not owned.
    bool m_rendering;
    std::unique_ptr<StopSelection> m_selection; // before everything that refers to it
    double m_contentWidth = 850;
    QScrollArea *m_scroll = nullptr; // Owned, as a child; none in a render.
    QWidget *m_content;              // Owned, by this or the scroll area (as are all below).
    QVBoxLayout *m_stack;
    QWidget *m_headlineRow = nullptr; // none while compact
    PaletteLabel *m_headline = nullptr;
    StatusBadge *m_rowBadge = nullptr;
    OverviewHero *m_hero = nullptr;
    OverviewMetrics *m_metrics;
    QWidget *m_working;
    QBoxLayout *m_columns;
    OverviewContributors *m_contributors;
    OverviewAttention *m_attention;
    ReadingsFooter *m_footer;
    Subscription m_snapshotChanged;
    Subscription m_roastChanged;
    Subscription m_previewChanged;
    Subscription m_compactChanged;
};

// The line under the page: a lock, how many processes have a CPU reading,
// and when the snapshot was taken. Texts are English, looked up whole.
class ReadingsFooter : public QWidget {
public:
    explicit ReadingsFooter(QWidget *parent = nullptr);
    void setTexts(std::string readings, std::string updated);
    QString readings() const;
    QString updated() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::string m_readings;
    std::string m_updated;
};

} // namespace caldrix
