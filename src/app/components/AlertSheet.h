#pragma once

#include "app/components/GuardedSheet.h"

#include <optional>
#include <QStringList>
#include <vector>

class QWidget;

namespace caldrix {

class SheetButton;

// A confirmation drawn as the sheets are: a warning symbol (red when
// critical, else orange) beside the message over the informative text, on
// the canvas, with sheet buttons in a row at the trailing edge. The first
// button is Cancel (Escape), and has the focus; drawn prominent when it is
// the default, else bordered. The second is the action, destructive when
// critical, else bordered; any further one is destructive. The actions
// answer a click or Space, never Return. Texts are shown as plain text.
class AlertSheet : public GuardedSheet {
public:
    struct Content {
        QString message;
        QString informative;
        bool critical = false;
        QStringList buttons;
        // Return presses Cancel wherever the focus is on no button.
        bool cancelIsDefault = false;
    };

    AlertSheet(Content content, QWidget *parent = nullptr);

    // The index of the pressed button; none while none was, or when it was
    // closed another way.
    std::optional<int> chosen() const { return m_chosen; }
    const std::vector<SheetButton *> &buttons() const { return m_buttons; }

    // Window-modal over host's window (the active window when none), waits
    // for the answer and returns it.
    static std::optional<int> ask(Content content, QWidget *host = nullptr);

protected:
    bool busy() const override { return false; }
    void dismiss() override { done(QDialog::Rejected); }

private:
    std::vector<SheetButton *> m_buttons; // children of this sheet
    std::optional<int> m_chosen;
};

} // namespace caldrix
