#pragma once

#include <string>
#include <vector>

namespace caldrix {

// Shows items selected in the user's file manager through the session bus's
// org.freedesktop.FileManager1.ShowItems with their file URIs. Without that
// service it opens the first item's parent folder through the process's URL
// opener; it never opens an item itself. Whether the request was handed over.
bool revealInFileManager(const std::vector<std::string> &paths);

} // namespace caldrix
