#pragma once

#include "monitor/ApplicationGroup.h"
#include "monitor/MonitorSnapshot.h"
#include "monitor/Service.h"
#include "store/Observed.h"
#include "store/StoreTypes.h"

#include <QWidget>
#include <string>
#include <vector>

class QAbstractButton;
class QHBoxLayout;

namespace caldrix {

class CaldrixStore;
class DetailsButton;
class GroupRow;
class SourceRowContent;
class StopSelection;
class StopSelectionCheck;
struct BatchStopRequest;

// What the rows with stop actions share, left to right 3 pt apart and 8 pt
// short of the right edge: the selection check (with a selection), the row's
// content as a button that opens its details, and a fixed-width cell at the
// trailing edge with "Quit", "Stop", a lock or nothing. The rows keep no state
// but their widgets; update() shows a newer state of the same item in place.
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
    ActionRow(CaldrixStore &store, StopSelection *selection, QWidget *content, QWidget *parent);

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

    CaldrixStore &m_store;      // Not owned.
    StopSelection *m_selection; // Not owned; none without check.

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
};

// A group's row: the check with its batch requests, its GroupRow (highlighted
// while it is the store's selected group, not while only ticked), and "Quit" for an
// application, "Stop" for others with requests, else the lock (without a
// selection) or nothing (the check shows the lock then).
class ActionGroupRow : public ActionRow {
public:
    ActionGroupRow(CaldrixStore &store, ApplicationGroup group, bool compact, SortOrder metricOrder,
                   StopSelection *selection = nullptr, QWidget *parent = nullptr);

    using QWidget::update;
    // The same group (same id) in a newer snapshot.
    void update(ApplicationGroup group, SortOrder metricOrder);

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
    bool m_compact;
    SortOrder m_metricOrder;
    GroupRow *m_content; // Owned, by the details button.
    Subscription m_selectedGroupChanged;
};

// A development server's row: the check with its root as the one request,
// the server's name, project, ports and age with its CPU over the whole
// machine, and "Stop" where its root may be stopped.
class ActionServiceRow : public ActionRow {
public:
    ActionServiceRow(CaldrixStore &store, Service service, StopSelection &selection, SortOrder metricOrder,
                     QWidget *parent = nullptr);

    using QWidget::update;
    // The same server (same id) in a newer snapshot.
    void update(Service service, SortOrder metricOrder);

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
    SortOrder m_metricOrder;
    SourceRowContent *m_content; // Owned, by the details button.
    Subscription m_selectedServiceChanged;
};

} // namespace caldrix
