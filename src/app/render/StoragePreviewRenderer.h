#pragma once

#include <memory>
#include <QString>

class QWidget;

namespace caldrix {

// --render-storage: the storage page and the folder icon sheet as ten PNG
// files, drawn from a preview store's sample scans without a scan, a
// cleanup or a look at the user's settings. For light, then dark: the
// whole-disk scope and the projects scope at 800 and at 600 points wide,
// 640 high, then the icon sheet at 800 x 200.
namespace StoragePreviewRenderer {

// The names of the icon sheet, in the order it shows them.
inline constexpr const char *iconNames[] = {"Users",        "Applications", "Downloads", "Documents",   "Desktop",
                                            "Pictures",     "Music",        "Movies",    "Library",     "System",
                                            "node_modules", ".git",         ".cursor",   "other-folder"};

// Each name's folder symbol over the name, seven to a row, on the card
// colour; its scheme is the caller's to set.
std::unique_ptr<QWidget> iconSheet();

// folder as given on the command line, made as renderOutputFolder makes it.
// Every file is attempted whatever fails and a failed one gets its line on
// standard error; nothing else is printed. 1 when any file was not written,
// else 0. Main thread, on the headless application.
int render(const QString &folder);

} // namespace StoragePreviewRenderer

} // namespace caldrix
