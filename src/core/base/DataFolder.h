#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace caldrix {

// The application's data folder: $XDG_DATA_HOME when absolute, else
// $HOME/.local/share, else the password entry's home plus .local/share, then
// "Caldrix" ("Caldrix-Preview" while AppData::privatePreview). Never relative
// to the working folder; absent when no home is known.
std::optional<std::string> defaultDataFolder();

// The program's cache folder, where the temporaries it makes outside its data
// folder go: $XDG_CACHE_HOME when absolute, else the home's .cache, then
// "caldrix". When that is a link of this user's to a folder of this user's,
// that folder; another link is not used, said once on standard error. Absent
// then and when no home is known; nothing here creates it.
std::optional<std::string> cacheFolder();

// The user's home: $HOME when absolute, else the password entry's home when
// absolute; absent otherwise. Standardized ("/home/u/" and "/home//u" read
// "/home/u"), so it compares equal with every other standardized path.
std::optional<std::string> homeFolder();

// A private folder for this process run: created exclusively (0700) as
// prefix plus a random suffix under $XDG_RUNTIME_DIR or the temporary
// folder, once per prefix, and removed with its contents when the process
// ends normally. The preview store keeps its files in "CaldrixPreview-".
// Absent when it cannot be made.
std::optional<std::string> previewDataFolder(std::string_view prefix = "CaldrixPreview-");

// path with a leading home folder written "~": "/home/me" gives "~",
// "/home/me/x" gives "~/x"; "/home/meg/x" and "/data/home/me/x" stay as they
// are. Texts are compared as bytes; an empty home or "/" shortens nothing.
std::string homeAbbreviated(const std::string &path, const std::string &home);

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
