#pragma once

#include <memory>
#include <QSize>
#include <QString>
#include <string>

class QWidget;

namespace caldrix {

// The step every picture of a render mode takes: written into the mode's
// folder, or a line that says why not, and counted against the mode's exit
// status. The mode attempts every picture whatever failed before. Main thread.
class RenderRun {
public:
    explicit RenderRun(QString folder);

    // widget at the size it has, at scale pixels a point, through
    // PreviewRenderer::write, whose line on standard output tells a failure.
    void still(QWidget &widget, double scale, const std::string &name);
    // view in a window never shown, size points, through
    // MarketingAssets::writeNative; a failure gets printNotWritten's line.
    void native(std::unique_ptr<QWidget> view, QSize size, const std::string &name);
    // Something besides a picture went wrong that ends the mode with status 1.
    void countFailure() { ++m_failures; }

    // The picture's file in the folder.
    QString path(const std::string &name) const;
    // 1 when anything failed, else 0.
    int status() const { return m_failures > 0 ? 1 : 0; }

private:
    QString m_folder;
    int m_failures = 0;
};

} // namespace caldrix
