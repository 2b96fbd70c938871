/*
 * Asks for one folder with a modal QFileDialog, whose exec returns only when the dialog closes, so
 * the caller gets the answer as a plain return value.
 */
#include "app/storage/FolderChooser.h"

#include "app/components/ChooserStart.h"

#include <QFileDialog>

namespace caldrix {

std::optional<std::string> chooseFolder(const QString &title, const QString &prompt) {
    // What QFileDialog::getExistingDirectory builds, plus the accept button's text.
    QFileDialog dialog(nullptr, title, chooserStartFolder());
    dialog.setFileMode(QFileDialog::Directory);
    // Qt applies this option only in the Directory file mode set above.
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return std::nullopt;
    return files.first().toStdString();
}

} // namespace caldrix
