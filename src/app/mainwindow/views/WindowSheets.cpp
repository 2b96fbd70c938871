#include "app/mainwindow/views/WindowSheets.h"

#include "app/components/GuardedSheet.h"
#include "app/components/LostSheets.h"
#include "app/scenes/SceneRegistry.h"
#include "app/store/CaldrixStore.h"

#include <array>
#include <QDialog>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace caldrix {

namespace {

constexpr std::array<WindowSheets::Role, 4> order = {WindowSheets::Role::report, WindowSheets::Role::stop,
                                                     WindowSheets::Role::batchStop, WindowSheets::Role::welcome};

} // namespace

WindowSheets::WindowSheets(CaldrixStore &store, const SceneRegistry &scenes, QWidget *window)
    : QObject(window), m_store(store), m_scenes(scenes), m_window(window) {
    auto follow = [this] { update(); };
    m_subscriptions.push_back(m_store.showRoast.observe(follow));
    m_subscriptions.push_back(m_store.stopPlan.observe(follow));
    m_subscriptions.push_back(m_store.batchStopPlan.observe(follow));
    m_subscriptions.push_back(m_store.hasOnboarded().observe(follow));
}

WindowSheets::~WindowSheets() {
    QObject::disconnect(m_finished);
}

bool WindowSheets::wanted(Role role) const {
    switch (role) {
    case Role::report:
        return m_store.showRoast.get() && m_scenes.reportSheet;
    case Role::stop:
        return m_store.stopPlan.get() && m_scenes.stopSheet;
    case Role::batchStop:
        return m_store.batchStopPlan.get() && m_scenes.batchStopSheet;
    case Role::welcome:
        return !m_store.hasOnboarded().get() && m_scenes.welcomeSheet;
    }
    return false;
}

std::optional<Uuid> WindowSheets::planId(Role role) const {
    if (role == Role::stop && m_store.stopPlan.get())
        return m_store.stopPlan.get()->id;
    if (role == Role::batchStop && m_store.batchStopPlan.get())
        return m_store.batchStopPlan.get()->id;
    return std::nullopt;
}

void WindowSheets::update() {
    if (m_sheet) {
        if (wanted(*m_role) && planId(*m_role) == m_plan)
            return;
        close();
    }
    if (!m_window->isVisible())
        return;
    // A sheet centres on its window: wait until the window manager has
    // placed and mapped it.
    QWindow *handle = m_window->windowHandle();
    if (handle == nullptr || !handle->isExposed()) {
        if (handle != nullptr && handle != m_waitingOn) {
            m_waitingOn = handle;
            handle->installEventFilter(this);
        }
        return;
    }
    for (Role role : order) {
        if (wanted(role)) {
            present(role);
            return;
        }
    }
}

void WindowSheets::present(Role role) {
    QWidget *view = nullptr;
    switch (role) {
    case Role::report:
        view = m_scenes.reportSheet(m_store, m_window);
        break;
    case Role::stop:
        view = m_scenes.stopSheet(m_store, *m_store.stopPlan.get(), m_window);
        break;
    case Role::batchStop:
        view = m_scenes.batchStopSheet(m_store, *m_store.batchStopPlan.get(), m_window);
        break;
    case Role::welcome:
        view = m_scenes.welcomeSheet(m_store, m_window);
        break;
    }
    if (view == nullptr)
        return;
    auto *dialog = qobject_cast<QDialog *>(view);
    if (dialog == nullptr) {
        // A plain view gets a dialog of its own to sit in.
        dialog = new QDialog(m_window);
        auto *layout = new QVBoxLayout(dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        view->setParent(dialog);
        layout->addWidget(view);
        view->show();
    }
    dressAsSheet(*dialog, role == Role::welcome ? SheetClose::none : SheetClose::button);
    dialog->setWindowModality(Qt::WindowModal);
    if (role == Role::welcome)
        dialog->installEventFilter(this);
    m_sheet = dialog;
    m_role = role;
    m_plan = planId(role);
    m_finished =
        QObject::connect(dialog, &QDialog::finished, this, [this, role, plan = m_plan] { dismissed(role, plan); });
    // Centred on the window, not where Qt guesses a frame would put it; again
    // once both frames are known.
    dialog->adjustSize();
    centre(*dialog, dialog->size());
    dialog->open();
    QMetaObject::invokeMethod(
        dialog, [this, dialog] { centre(*dialog, dialog->frameGeometry().size()); }, Qt::QueuedConnection);
}

void WindowSheets::centre(QDialog &dialog, QSize frame) const {
    QPoint middle = m_window->frameGeometry().center();
    QPoint frameOrigin(middle.x() - frame.width() / 2, middle.y() - frame.height() / 2);
    if (frameOrigin != dialog.frameGeometry().topLeft())
        dialog.move(frameOrigin);
}

void WindowSheets::close() {
    QObject::disconnect(m_finished);
    QPointer<QDialog> sheet = m_sheet;
    m_sheet = nullptr;
    m_role.reset();
    m_plan.reset();
    if (sheet) {
        sheet->removeEventFilter(this);
        sheet->hide();
        sheet->deleteLater();
    }
}

void WindowSheets::dismissed(Role role, std::optional<Uuid> plan) {
    bool lost = m_sheet && lostFromOutside(*m_sheet);
    close();
    // The state that drove the sheet, unless something replaced it meanwhile.
    switch (role) {
    case Role::report:
        m_store.setShowRoast(false);
        break;
    case Role::stop:
        if (m_store.stopPlan.get() && m_store.stopPlan.get()->id == plan)
            m_store.setStopPlan(std::nullopt);
        break;
    case Role::batchStop:
        if (m_store.batchStopPlan.get() && m_store.batchStopPlan.get()->id == plan)
            m_store.setBatchStopPlan(std::nullopt);
        break;
    case Role::welcome:
        // Its own buttons finish onboarding, and so does the platform's
        // dismissal (its window destroyed from outside); closed by the
        // program (a quit), it shows again the next time the window opens.
        if (lost)
            m_store.setHasOnboarded(true);
        return;
    }
    update();
}

bool WindowSheets::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_waitingOn && event->type() == QEvent::Expose && m_waitingOn->isExposed()) {
        m_waitingOn->removeEventFilter(this);
        m_waitingOn = nullptr;
        // After the expose has been handled: the frame's place is known by then.
        QMetaObject::invokeMethod(
            this, [this] { update(); }, Qt::QueuedConnection);
        return false;
    }
    // The welcome sheet stays until its own buttons finish onboarding:
    // neither Escape nor the window manager's close (a spontaneous close;
    // the program's own, when it quits, still closes it).
    if (watched == m_sheet && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
        return true;
    if (watched == m_sheet && event->type() == QEvent::Close && event->spontaneous()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace caldrix
