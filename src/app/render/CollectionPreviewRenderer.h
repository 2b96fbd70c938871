#pragma once

#include <QString>

namespace caldrix {

// --render-collection: fourteen still images of the flame collection into a
// folder, with no window on screen. The Hall of Flame page in each tab,
// light and dark at 820 x 660 points over the sample collection, and at its
// 590 x 560 minimum over the sample and over a preview store's own
// (empty) collection; the sheet of all badges as earned, the seven taskbar
// faces and the sample week's card at two pixels a point.
namespace CollectionPreviewRenderer {

// folder as given on the command line, made absolute against the working
// folder. Every image is attempted whatever fails; the closing line
// "Rendered collection previews to FOLDER" is always printed. 1 when any
// image was not written, else 0. Main thread, on the headless application.
int render(const QString &folder);

} // namespace CollectionPreviewRenderer

} // namespace caldrix
