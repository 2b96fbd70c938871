#include "app/render/MarketingAssets.h"

#include "app/components/ImageExport.h"
#include "core/base/SystemText.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLayout>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace caldrix::MarketingAssets {

namespace {

constexpr int settleMilliseconds = 150;

// Lets queued layout, polish and paint events run for the settling time on
// the monotonic clock, without a nested exec().
void settle() {
    QDeadlineTimer deadline(settleMilliseconds, Qt::PreciseTimer);
    // Wakes the wait below when nothing else arrives before the deadline.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(settleMilliseconds);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

} // namespace

NativeWrite writeNative(std::unique_ptr<QWidget> view, QSize size, const QString &path) {
    auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
    // Never mapped, not even on a real display.
    window->setAttribute(Qt::WA_DontShowOnScreen);
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view.release());
    window->setGeometry(-10000, -10000, size.width(), size.height());
    window->setFixedSize(size);
    window->show();
    layout->activate();
    settle();

    QImage image = window->grab().toImage();
    window->close();
    window.reset();

    ImageExport::PngSave save = ImageExport::savePng(image, path);
    switch (save.outcome) {
    case ImageExport::PngSave::Outcome::saved:
        return {true, {}};
    case ImageExport::PngSave::Outcome::notEncoded:
        return {false, "no image of the view"};
    case ImageExport::PngSave::Outcome::notWritten:
        break;
    }
    return {false, errorText(save.error)};
}

} // namespace caldrix::MarketingAssets
