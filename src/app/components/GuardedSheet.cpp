/*
 * Gives dialogs a plain window frame and a headed column, and sends the ways of closing a guarded
 * sheet through one hook. reject() and closeEvent() ask busy() first and then call dismiss(),
 * which the subclass supplies. paintEvent() fills the sheet with the canvas colour beneath its
 * children.
 */
#include "app/components/GuardedSheet.h"

#include "app/components/Fonts.h"
#include "app/components/LostSheets.h"
#include "app/components/Palette.h"

#include <QCloseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace caldrix {

void dressAsSheet(QDialog &dialog, SheetClose close) {
    // CustomizeWindowHint drops the default title bar hints, so the window asks for those named
    // here. setWindowFlags also hides a visible window, so call this before showing the dialog.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (close == SheetClose::button)
        flags |= Qt::WindowCloseButtonHint;
    dialog.setWindowFlags(flags);
    dialog.setWindowTitle(QStringLiteral("Caldrix"));
}

QVBoxLayout *GuardedSheet::stackWithHeader(QWidget *symbol, PaletteLabel::Fit fit, PaletteLabel *&title,
                                           PaletteLabel *&subtitle) {
    setWindowModality(Qt::WindowModal);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(26, 26, 26, 26);
    stack->setSpacing(18);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(symbol, 0, Qt::AlignVCenter);
    auto *headings = new QVBoxLayout;
    headings->setSpacing(5);
    title = new PaletteLabel(Fonts::rounded(21, QFont::DemiBold), Palette::primary, fit, this);
    subtitle = new PaletteLabel(Fonts::system(12), Palette::secondary, fit, this);
    headings->addWidget(title);
    headings->addWidget(subtitle);
    header->addLayout(headings, 1);
    stack->addLayout(header);
    return stack;
}

// QDialog::reject() is not called, so dismiss() has to close the sheet itself; calling reject()
// from it would recurse.
void GuardedSheet::reject() {
    // Escape presses Cancel or Done, which a running action disables.
    if (!busy())
        dismiss();
}

void GuardedSheet::closeEvent(QCloseEvent *event) {
    // A window destroyed from outside cannot be held open.
    if (busy() && !lostFromOutside(*this)) {
        event->ignore();
        return;
    }
    event->accept();
    // Also reached while busy() when the window was lost.
    dismiss();
}

void GuardedSheet::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::canvas.in(this));
}

} // namespace caldrix
