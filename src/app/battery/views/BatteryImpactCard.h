#pragma once

#include "app/base/Observed.h"
#include "core/base/Uuid.h"
#include "core/battery/BatteryHistory.h"
#include "core/monitor/ApplicationGroup.h"

#include <functional>
#include <map>
#include <optional>
#include <QWidget>
#include <string>
#include <vector>

class QAbstractButton;
class QVBoxLayout;

namespace caldrix {

class BatteryView;
class BatteryDashboard;
class LazyRowList;
class PaletteLabel;
class RenderedSegments;
class SegmentedPicker;
struct MonitorSnapshot;

// What "Using the most energy" shows, from a snapshot and the page's state.
namespace batteryImpact {

// One application's line.
struct Row {
    std::string id;
    std::string name;
    std::optional<double> score;
    double maximum = 1; // the score a full bar stands for
    bool partial = false;
    std::optional<ApplicationGroup> group; // running now
};

// The groups with an estimate, highest first, equal ones by id; an estimate
// that is not a finite number after every finite one. None while the
// snapshot has an error.
std::vector<const ApplicationGroup *> currentGroups(const MonitorSnapshot &snapshot);

// The session shown: the selected one while stored, else the open one while
// stored, else the newest; with whether it is the open one and whether the
// selection is what chose it (the back control).
struct SessionChoice {
    std::optional<BatterySession> session;
    bool open = false;
    bool selected = false;
    bool openStored = false; // the dashboard's open session is in the archive
};
SessionChoice session(const BatteryDashboard &dashboard, const std::optional<Uuid> &selectedSession);

std::vector<Row> nowRows(const MonitorSnapshot &snapshot);
// The ranked records of session, each with the running group of the same id.
std::vector<Row> sessionRows(const BatterySession &session, const MonitorSnapshot &snapshot);
// The share of the bar a row fills, 0 to 1: the score over the maximum (at
// least 1); a score that is absent or not a number fills none.
double fraction(const Row &row);
// "12.1", "12.1*" when partial, "—" without a score; looked up.
QString scoreText(const Row &row);

} // namespace batteryImpact

// One application: its icon (a dashed app symbol when it is not running), its
// name and score over a bar relative to the first row, and for a running
// group an inspect control.
class BatteryImpactRow : public QWidget {
public:
    explicit BatteryImpactRow(std::function<void(const ApplicationGroup &)> inspect, QWidget *parent = nullptr);

    void set(const batteryImpact::Row &row);
    const batteryImpact::Row &row() const { return m_row; }
    QString shownScore() const;
    std::string iconSymbol() const; // "app.dashed" without a group, else empty
    QAbstractButton *inspectButton() const { return m_inspect; }

    // Every row's height.
    static int rowHeight();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    std::function<void(const ApplicationGroup &)> m_inspectGroup;
    batteryImpact::Row m_row;
    QWidget *m_icon = nullptr; // Owned, as a child (as is the button).
    QAbstractButton *m_inspect;
};

// "Using the most energy": the groups now or the applications of one session
// on battery, at most five until expanded, then all in a 280 pt box that
// builds only the rows in view.
class BatteryImpactCard : public QWidget {
public:
    explicit BatteryImpactCard(BatteryView &page, QWidget *parent = nullptr);

    static constexpr int shownRows = 5;
    static constexpr int expandedHeight = 280;

    bool showsSession() const;
    SegmentedPicker *picker() const { return m_picker; }
    RenderedSegments *strip() const { return m_strip; }
    // The texts shown now, top to bottom, rows left out.
    std::vector<QString> shownTexts() const;
    // The collapsed rows; empty while expanded.
    std::vector<BatteryImpactRow *> rows() const;
    LazyRowList *expandedList() const { return m_expanded; }
    QAbstractButton *toggle() const { return m_toggle; }
    QAbstractButton *backButton() const { return m_back; }
    PaletteLabel *caption() const { return m_caption; }

private:
    void refresh();
    void setRows(std::vector<batteryImpact::Row> rows, std::size_t count);

    BatteryView &m_page;                 // Not owned.
    SegmentedPicker *m_picker = nullptr; // Owned, as children (as all below); none in a render.
    RenderedSegments *m_strip = nullptr; // only in a render
    PaletteLabel *m_lead;                // "Estimated impact · 30-second average"
    QAbstractButton *m_back;
    QWidget *m_captionRow;
    PaletteLabel *m_caption;
    PaletteLabel *m_captionTime;
    QWidget *m_waitingBox;
    PaletteLabel *m_waiting; // "Collecting…", "Unplug…", "Use your computer…"
    QWidget *m_collapsed;
    QVBoxLayout *m_collapsedRows;
    std::map<std::string, BatteryImpactRow *> m_kept; // the collapsed rows by id
    LazyRowList *m_expanded;
    std::vector<batteryImpact::Row> m_rows; // what the expanded list shows
    QAbstractButton *m_toggle;
    PaletteLabel *m_note; // the partial-readings line or the session footnote
    Subscription m_snapshotChanged;
    Subscription m_periodChanged;
    Subscription m_allChanged;
    Subscription m_sessionChanged;
};

} // namespace caldrix
