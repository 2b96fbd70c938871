#pragma once

#include "app/base/Observed.h"
#include "app/base/SortOrder.h"
#include "app/components/StopSelectionCheck.h"
#include "core/monitor/ApplicationGroup.h"
#include "core/monitor/MonitorSnapshot.h"
#include "core/monitor/Service.h"

#include <functional>
#include <QWidget>
#include <string>
#include <vector>

class QAbstractButton;
class QHBoxLayout;

namespace caldrix {

class DetailsButton;
class GroupRow;
class SourceRowContent;

// Whether a row is the one open in the detail column, as its view keeps it.
struct InspectedLink {
    std::function<bool(const std::string &id)> inspected;
    // Calls back after every change, until the handle goes.
    std::function<Subscription(std::function<void()>)> observe;
};

// What the rows with stop actions share, left to right 3 pt apart and 8 pt
// short of the right edge: the selection check (with a selection), the row's
// content as a button that opens its details, and a fixed-width cell at the
// trailing edge with "Quit", "Stop", a lock or nothing. The rows keep no state
// but their widgets; update() shows a newer state of the same item in place.
// The view that shows them hands in what they show and what their buttons do.
class ActionRow : public QWidget {
public:
    enum class Action { quit, stop, lock, none };

    StopSelectionCheck *check() const { return m_check; } // none without a selection
    DetailsButton *detailsButton() const { return m_details; }
    Action action() const { return m_action; }
    QWidget *actionCell() const { return m_cell; }
    // "Quit" or "Stop"; none for the other actions.
    QAbstractButton *actionButton() const;
    // The cell's lock; none for the other actions.
    QWidget *lock() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // Without ticks the row has no box.
    ActionRow(TickLinks ticks, InspectedLink inspected, QWidget *content, QWidget *parent);

    // Builds the check again only when what it shows changed.
    void showCheck(const std::string &id, std::vector<BatchStopRequest> requests, const std::string &name,
                   const std::string &reason);
    // The cell's action and the help of it and of the details button: English,
    // each looked up whole when shown.
    void showActions(Action action, std::string help, std::string detailsHelp);
    // The cell's width in the interface language.
    virtual int cellWidth() const = 0;
    virtual void act() = 0;
    virtual void openDetails() = 0;

    bool inspected(const std::string &id) const { return m_inspected.inspected && m_inspected.inspected(id); }
    // Keeps the row's subscription to the inspected item.
    void followInspected(std::function<void()> changed);

    TickLinks m_ticks;
    InspectedLink m_inspected;

private:
    void retranslate();

    QHBoxLayout *m_layout;
    StopSelectionCheck *m_check = nullptr; // Owned, as a child; replaced when it changes.
    std::vector<BatchStopRequest> m_checkRequests;
    std::string m_checkName;
    std::string m_checkReason;
    DetailsButton *m_details;         // Owned, as a child.
    QWidget *m_cell;                  // Owned, as a child.
    QWidget *m_cellContent = nullptr; // Owned by m_cell.
    Action m_action = Action::none;
    std::string m_actionHelp;
    std::string m_detailsHelp;
    Subscription m_inspectedChanged;
};

// A group's row: the check with its batch requests, its GroupRow (highlighted
// while it is the inspected group, not while only ticked), and "Quit" for an
// application, "Stop" for others with requests, else the lock (without a
// selection) or nothing (the check shows the lock then).
class ActionGroupRow : public ActionRow {
public:
    // What the row shows beside its group, from the snapshot it came with.
    struct State {
        int cores = 1;
        // What the check ticks and the action stops; none: the row is locked.
        std::vector<BatchStopRequest> requests;
        // English: why the row can't be stopped.
        std::string unavailableReason;
    };
    // What the row's buttons do, each with the group as the row shows it.
    struct Actions {
        std::function<void(const ApplicationGroup &)> quit;
        std::function<void(const ApplicationGroup &)> stop;
        std::function<void(const ApplicationGroup &)> openDetails;
        InspectedLink inspected;
        TickLinks ticks; // none: no box
    };

    ActionGroupRow(ApplicationGroup group, State state, bool compact, SortOrder metricOrder, Actions actions,
                   QWidget *parent = nullptr);

    using QWidget::update;
    // The same group (same id) in a newer snapshot.
    void update(ApplicationGroup group, State state, SortOrder metricOrder);

    const ApplicationGroup &group() const { return m_group; }
    GroupRow *content() const { return m_content; }

    static int rowHeight(bool compact);
    // 78 in Czech; else 48 compact and 58 regular.
    static int actionWidth(bool compact);

protected:
    int cellWidth() const override { return actionWidth(m_compact); }
    void act() override;
    void openDetails() override;

private:
    void refresh();
    bool selected() const;

    ApplicationGroup m_group;
    State m_state;
    bool m_compact;
    SortOrder m_metricOrder;
    Actions m_actions;
    GroupRow *m_content; // Owned, by the details button.
};

// A development server's row: the check with its root as the one request,
// the server's name, project, ports and age with its CPU over the whole
// machine, and "Stop" where its root may be stopped.
class ActionServiceRow : public ActionRow {
public:
    // What the row shows beside its server, from the snapshot it came with.
    struct State {
        // The CPU over the whole machine, formatted (cpu()).
        std::string cpu;
        // English: why the root can't be stopped.
        std::string unavailableReason;
    };
    // What the row's buttons do, each with the server as the row shows it.
    struct Actions {
        std::function<void(const Service &)> stop;
        std::function<void(const Service &)> openDetails;
        InspectedLink inspected;
        TickLinks ticks;
    };

    ActionServiceRow(Service service, State state, SortOrder metricOrder, Actions actions, QWidget *parent = nullptr);

    using QWidget::update;
    // The same server (same id) in a newer snapshot.
    void update(Service service, State state, SortOrder metricOrder);

    const Service &service() const { return m_service; }
    SourceRowContent *content() const { return m_content; }

    // The root alone, when this user may stop it; else none.
    static std::vector<BatchStopRequest> requests(const Service &service);
    // "project · :port … · Running 1h 5m", in English.
    static std::string subtitle(const Service &service, Date now);
    // The CPU over the whole machine of shown, formatted.
    static std::string cpu(const Service &service, const MonitorSnapshot &shown);
    static int rowHeight();
    // 78 in Czech, else 58.
    static int actionWidth();

protected:
    int cellWidth() const override { return actionWidth(); }
    void act() override;
    void openDetails() override;

private:
    void refresh();
    bool selected() const;

    Service m_service;
    State m_state;
    SortOrder m_metricOrder;
    Actions m_actions;
    SourceRowContent *m_content; // Owned, by the details button.
};

} // namespace caldrix
