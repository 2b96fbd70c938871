#pragma once

#include "app/base/Observed.h"
#include "core/base/Uuid.h"
#include "core/battery/BatteryHistory.h"

#include <map>
#include <optional>
#include <QAbstractButton>
#include <QWidget>
#include <string>

class QVBoxLayout;

namespace caldrix {

class BatteryView;
class MetricDisclosureStyle;
class PaletteLabel;

// The texts of one session row.
namespace sessionTexts {
// "Recording now" while open, else the whole monitored minutes and
// " min monitored" ("—" for minutes that are not a finite number in range);
// looked up.
QString status(const BatterySession &session, const std::optional<Uuid> &currentSessionID);
// The start and end charge, "80% → 58%", a missing one as "—"; looked up.
QString charge(const BatterySession &session);
// The start as month, day and time in the interface locale.
QString start(const BatterySession &session);
} // namespace sessionTexts

// One session: start and status on the leading side, the charge and a mint
// chevron (a checkmark while it is the chosen one) on the trailing side, on
// mint at 0.08 when chosen and 0.025 otherwise. The whole rectangle takes
// the click.
class BatterySessionRow : public QAbstractButton {
public:
    explicit BatterySessionRow(QWidget *parent = nullptr);

    void set(const BatterySession &session, const std::optional<Uuid> &currentSessionID, bool selected);
    const Uuid &session() const { return m_session; }
    QString statusText() const { return m_status; }
    QString chargeText() const { return m_charge; }
    bool selected() const { return m_selected; }
    std::string symbol() const { return m_selected ? "checkmark.circle.fill" : "chevron.right"; }
    double fillOpacity() const { return m_selected ? 0.08 : 0.025; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Uuid m_session;
    QString m_start, m_status, m_charge;
    bool m_selected = false;
};

// "Recent battery sessions": a disclosure headed by the count of stored
// sessions, holding one row per session, newest first, and a footnote.
// Choosing a row picks its session for the impact card above.
class BatterySessionsCard : public QWidget {
public:
    explicit BatterySessionsCard(BatteryView &page, QWidget *parent = nullptr);

    MetricDisclosureStyle *disclosure() const { return m_disclosure; }
    PaletteLabel *count() const { return m_count; }
    PaletteLabel *firstSession() const { return m_first; }
    PaletteLabel *footnote() const { return m_footnote; }
    // The rows, top to bottom.
    std::vector<BatterySessionRow *> rows() const;

    // A row's action: the session for the impact card, its period on
    // battery, its list collapsed.
    static void choose(BatteryView &page, const Uuid &session);

private:
    void refresh();
    void retranslate();

    BatteryView &m_page;                 // Not owned.
    MetricDisclosureStyle *m_disclosure; // Owned, as a child (with all below).
    PaletteLabel *m_count;
    PaletteLabel *m_first;
    QVBoxLayout *m_rowStack;
    PaletteLabel *m_footnote;
    std::map<Uuid, BatterySessionRow *> m_rows; // kept by session id
    Subscription m_snapshotChanged;
    Subscription m_selectionChanged;
    Subscription m_shownChanged;
};

} // namespace caldrix
