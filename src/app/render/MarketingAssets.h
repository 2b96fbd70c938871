#pragma once

#include "core/monitor/MonitorSnapshot.h"

#include <memory>
#include <QSize>
#include <QString>
#include <string>

class QWidget;

namespace caldrix {

namespace MarketingAssets {

// What writeNative did: whether the file was written, and if not, why (the
// C-locale text of the error, or why no image was made).
struct NativeWrite {
    bool written = false;
    std::string reason;
};

// Writes view as a PNG at path through a real top-level window that is never
// shown on a screen: sized to size points, laid out and given 0.15 s of event
// processing to settle, then grabbed at the window's device pixel ratio, so
// the image is size times that ratio in pixels. The file is written as
// ImageExport::savePng does (atomically, 0644 minus the umask). The view
// and its window are deleted before the call returns. Prints nothing: the
// caller reports a failure. Colours come from the view (Palette::setScheme)
// and the application's appearance, which the caller sets. Main thread.
NativeWrite writeNative(std::unique_ptr<QWidget> view, QSize size, const QString &path);

// The machine the marketing pictures show, also the sample of the collection,
// localization and storage renders: the calm preview machine whose "node"
// processes an agent started that exited 45 minutes ago, each at 128 percent
// of a core, regrouped from there; the whole machine at 24 percent, one
// stopped fan, and a forgotten-server notice on the first server. A new value
// on every call; dates and identities follow the calm machine's. Main thread.
MonitorSnapshot sample();
// The same steps over another calm machine.
MonitorSnapshot sample(MonitorSnapshot calm);

// --render-marketing: the 49 marketing pictures of the sample machine into
// folder (made as renderOutputFolder makes it): the tray strip and panel,
// the window's pages, fan panel, source list and detail panels in light and
// dark, the flame marks and faces, the installer background and the social
// card. Every file is attempted; one not written gets its line (standard
// error, or PreviewRenderer::write's own), and "Exported native app views and
// character expressions to " and the folder ends the run whatever happened.
// The appearance choice in force before is back afterwards. 1 when a file was
// not written, else 0. Main thread, on the headless application.
int render(const QString &folder);

} // namespace MarketingAssets

} // namespace caldrix
