#pragma once

#include "app/base/Observed.h"
#include "core/base/Uuid.h"

#include <optional>
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QWindow>
#include <vector>

class QWidget;

namespace caldrix {

class CaldrixStore;
struct SceneRegistry;

// The main window's sheets: one at a time, window-modal, in the order
// report, stop, batch stop, welcome; the next shows when the shown one
// closes. Each follows the store state that drives it: clearing the state
// closes the sheet, a plan replaced while shown rebuilds it, and closing it
// by the window manager or Escape clears the state. The welcome sheet has
// no close button and ignores Escape and the window manager's close: only
// its own buttons onboard, or its window destroyed from outside, the
// platform's own dismissal. Sheets wait until the window is mapped, so they
// open centred on it where the window manager placed it. A role without a
// factory shows nothing.
class WindowSheets : public QObject {
public:
    enum class Role { report, stop, batchStop, welcome };

    WindowSheets(CaldrixStore &store, const SceneRegistry &scenes, QWidget *window);
    ~WindowSheets() override;

    std::optional<Role> shownRole() const { return m_role; }
    // The shown sheet's window: the registered view when it is a dialog, else
    // the dialog that holds it.
    QDialog *shown() const { return m_sheet; }
    // Shows what the store asks for, now that the window can carry a sheet.
    void update();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool wanted(Role role) const;
    std::optional<Uuid> planId(Role role) const;
    void present(Role role);
    // Moves dialog so that its frame, frame large, centres on the window's.
    void centre(QDialog &dialog, QSize frame) const;
    void close();
    void dismissed(Role role, std::optional<Uuid> plan);

    CaldrixStore &m_store;         // Not owned.
    const SceneRegistry &m_scenes; // Not owned.
    QWidget *m_window;             // Not owned: the parent.
    QPointer<QDialog> m_sheet;     // Owned while shown; deleted later once closed.
    QPointer<QWindow> m_waitingOn; // The window's handle while a sheet waits for it to be mapped.
    std::optional<Role> m_role;
    std::optional<Uuid> m_plan;
    QMetaObject::Connection m_finished;
    std::vector<Subscription> m_subscriptions;
};

} // namespace caldrix
