#pragma once

#include <QByteArray>
#include <string>
#include <variant>

namespace caldrix {

// The persistent reference to a project folder the user granted: its
// canonical path as bytes. The error's description when the path cannot be
// resolved or opened as a folder.
std::variant<QByteArray, std::string> folderBookmark(const std::string &folder);

} // namespace caldrix
