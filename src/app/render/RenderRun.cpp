/*
 * Builds a picture's path from the folder, passes the widget to one of two writers and counts a
 * failed write instead of stopping, so the caller goes on and reads status() at the end.
 */
#include "app/render/RenderRun.h"

#include "app/render/MarketingAssets.h"
#include "app/render/PreviewRenderer.h"
#include "app/render/RenderOutputFolder.h"

#include <QWidget>
#include <utility>

namespace caldrix {

RenderRun::RenderRun(QString folder) : m_folder(std::move(folder)) {}

QString RenderRun::path(const std::string &name) const {
    return m_folder + '/' + QString::fromStdString(name);
}

void RenderRun::still(QWidget &widget, double scale, const std::string &name) {
    if (!PreviewRenderer::write(widget, path(name), scale))
        countFailure();
}

void RenderRun::native(std::unique_ptr<QWidget> view, QSize size, const std::string &name) {
    QString file = path(name);
    // Ownership of view passes to the writer here, so nothing after this line may use it.
    MarketingAssets::NativeWrite written = MarketingAssets::writeNative(std::move(view), size, file);
    if (written.written)
        return;
    printNotWritten(file, written.reason);
    countFailure();
}

} // namespace caldrix
