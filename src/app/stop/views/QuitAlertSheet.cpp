/*
 * Converts a QuitAlert's texts and button labels to Qt strings, keeping the buttons in their
 * order, and passes back the answer of AlertSheet::ask unchanged.
 */
#include "app/stop/views/QuitAlertSheet.h"

#include "app/components/AlertSheet.h"

#include <QStringList>

namespace caldrix {

std::optional<int> showQuitAlert(const QuitAlert &alert, QWidget *host) {
    QStringList buttons;
    for (const std::string &button : alert.buttons)
        buttons << QString::fromStdString(button);
    return AlertSheet::ask({QString::fromStdString(alert.message), QString::fromStdString(alert.informative),
                            alert.critical, buttons, alert.cancelIsDefault},
                           host);
}

} // namespace caldrix
