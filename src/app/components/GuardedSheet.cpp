#include "GuardedSheet.h"

#include "Palette.h"

#include <QCloseEvent>
#include <QPainter>

namespace caldrix {

void GuardedSheet::reject() {
    // Escape presses Cancel or Done, which a running action disables.
    if (!busy())
        dismiss();
}

void GuardedSheet::closeEvent(QCloseEvent *event) {
    if (busy()) {
        event->ignore();
        return;
    }
    event->accept();
    dismiss();
}

void GuardedSheet::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::canvas.in(this));
}

} // namespace caldrix
