#pragma once

#include <optional>
#include <string>

namespace caldrix {

// The application's data folder: $XDG_DATA_HOME when absolute, else
// $HOME/.local/share, else the password entry's home plus .local/share, then
// "Caldrix" ("Caldrix-Preview" while AppData::privatePreview). Never relative
// to the working folder; absent when no home is known.
std::optional<std::string> defaultDataFolder();

// The user's home: $HOME when absolute, else the password entry's home when
// absolute; absent otherwise.
std::optional<std::string> homeFolder();

namespace AppData {

// Whether this is a private preview build (CALDRIX_PRIVATE_PREVIEW), or what a
// test set.
bool privatePreview();
// Tests and renders set it; nullopt returns to the build's own answer.
void overridePrivatePreview(std::optional<bool> on);
// The data folder (defaultDataFolder), computed on every call; nothing here
// creates it. Absent when no home is known.
std::optional<std::string> root();

} // namespace AppData

} // namespace caldrix
