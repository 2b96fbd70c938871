#pragma once

#include "app/components/PaletteLabel.h"

#include <QDialog>

class QVBoxLayout;

namespace caldrix {

enum class SheetClose { button, none };

// A sheet's window: a dialog with no minimise or maximise hint, titled with
// the program's name only; with a close button unless close says none.
void dressAsSheet(QDialog &dialog, SheetClose close = SheetClose::button);

// A window-modal sheet on the canvas colour that a running action holds
// open: while busy() Escape, the window's close and reject do nothing;
// otherwise each does what the sheet's Cancel or Done does (dismiss).
class GuardedSheet : public QDialog {
public:
    using QDialog::QDialog;

protected:
    // The sheet's column, window-modal, opening with its header: symbol
    // beside the title over the subtitle, both fitted as fit says.
    QVBoxLayout *stackWithHeader(QWidget *symbol, PaletteLabel::Fit fit, PaletteLabel *&title, PaletteLabel *&subtitle);

    // A running action holds the sheet open.
    virtual bool busy() const = 0;
    // Cancel or Done.
    virtual void dismiss() = 0;

    void reject() override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

} // namespace caldrix
