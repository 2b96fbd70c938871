#pragma once

#include <optional>
#include <QString>
#include <string>

namespace caldrix {

// A modal chooser of one existing folder (folders only) with the given title
// and accept-button text, opening in chooserStartFolder(); none when it was
// cancelled or gave no folder.
std::optional<std::string> chooseFolder(const QString &title, const QString &prompt);

} // namespace caldrix
