/*
 * Connects one handler for the application's lifetime that closes modal top-level widgets whose
 * native window is reported lost.
 */
#include "app/components/LostSheets.h"

#include "platform/WindowLoss.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace caldrix {

void closeLostSheets() {
    static bool watching = false;
    if (watching)
        return;
    watching = true;
    QObject::connect(&WindowLoss::shared(), &WindowLoss::lost, qApp, [](QWindow *window) {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->windowHandle() != window || !widget->isVisible() || !widget->isModal())
                continue;
            // A closeEvent may refuse the close, so hide() follows where the widget is still
            // visible.
            widget->close();
            if (widget->isVisible())
                widget->hide();
        }
    });
}

bool lostFromOutside(const QWidget &widget) {
    return WindowLoss::happenedTo(widget.windowHandle());
}

} // namespace caldrix
