#pragma once

#include <QDialog>

namespace caldrix {

// A window-modal sheet on the canvas colour that a running action holds
// open: while busy() Escape, the window's close and reject do nothing;
// otherwise each does what the sheet's Cancel or Done does (dismiss).
class GuardedSheet : public QDialog {
public:
    using QDialog::QDialog;

protected:
    // A running action holds the sheet open.
    virtual bool busy() const = 0;
    // Cancel or Done.
    virtual void dismiss() = 0;

    void reject() override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

} // namespace caldrix
