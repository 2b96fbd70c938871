/*
 * Keeps one feedback window for the process, built at the first request and held in a single
 * static pointer. Later requests bring the same window forward, so the form inside keeps its
 * state, and the two accessors read that pointer and give null before the first request.
 */
#include "app/cloud/views/CloudWindows.h"

#include "app/cloud/views/FeedbackView.h"
#include "app/components/EscapeCloses.h"
#include "app/components/ProgramWindows.h"
#include "app/text/AppLocalization.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace caldrix {

namespace {

// The window lives as long as the process; closing only hides it.
QPointer<QWidget> &held() {
    // A QPointer turns null if the widget is ever destroyed, so the next feedback() would build a
    // new window instead of using a dangling one.
    static QPointer<QWidget> window;
    return window;
}

QWidget *made() {
    auto *window = new QWidget(nullptr, Qt::Window);
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                           Qt::WindowCloseButtonHint);
    window->setWindowTitle(lookedUp("Send feedback"));
    closeOnEscape(*window);
    joinProgramWindows(*window);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new FeedbackView({}, window));
    window->resize(520, 580);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), window->size());
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    return window;
}

} // namespace

void CloudWindows::feedback() {
    QPointer<QWidget> &window = held();
    if (!window)
        window = made();
    window->show();
    // Brings a minimized window back, which raise() alone would not do.
    window->showNormal();
    window->raise();
    window->activateWindow();
}

QWidget *CloudWindows::window() {
    return held();
}

FeedbackView *CloudWindows::form() {
    // The search stays at direct children because made() gives the form the window as its parent.
    return held() ? held()->findChild<FeedbackView *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace caldrix
