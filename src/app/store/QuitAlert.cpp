/*
 * Shows a QuitAlert as a modal box, blocks until it closes and returns the index in alert.buttons
 * of the clicked button. The first button is the refusing one, so it is both the default and what
 * Escape picks.
 */
#include "CaldrixStore.h"

#include <QMessageBox>
#include <QPushButton>

namespace caldrix {

std::optional<int> showQuitAlert(const QuitAlert &alert) {
    QMessageBox box(alert.critical ? QMessageBox::Critical : QMessageBox::Warning, QString(),
                    QString::fromStdString(alert.message));
    // Application names come from outside: never rich text.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(QString::fromStdString(alert.informative));
    // Kept in alert order, because Qt places buttons by role and their order on screen need not
    // match the index.
    std::vector<QAbstractButton *> buttons;
    for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
        QPushButton *button = box.addButton(QString::fromStdString(alert.buttons[i]),
                                            i == 0 ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        buttons.push_back(button);
        if (i == 0) {
            box.setDefaultButton(button);
            box.setEscapeButton(button);
        }
    }
    box.exec();
    auto clicked = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    // With an empty alert.buttons Qt adds its own OK button, which is not in this list and so
    // yields no index.
    if (clicked == buttons.end())
        return std::nullopt;
    return static_cast<int>(clicked - buttons.begin());
}

} // namespace caldrix
