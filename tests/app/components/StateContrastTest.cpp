// An off switch is a state a person reads: its track stands at 3:1 on the
// grounds switches sit on, in both schemes.

#include "app/components/Palette.h"
#include "app/components/Switch.h"
#include "PixelChecks.h"
#include "RenderingApplication.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>

namespace caldrix {
namespace {

TEST(StateContrast, AnOffSwitchTrackReadsOnTheCardAndTheCanvas) {
    renderingApplication();
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        for (const AdaptiveColor &ground : {Palette::card, Palette::canvas}) {
            Switch toggle(QStringLiteral("Automatically check for updates"));
            toggle.resize(toggle.sizeHint());
            Palette::setScheme(&toggle, scheme);
            QImage image(toggle.size() * 2, QImage::Format_RGB32);
            image.setDevicePixelRatio(2);
            const QColor under = ground.resolve(scheme);
            image.fill(under);
            {
                QPainter painter(&image);
                toggle.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
            }
            // The middle of the track right of the knob, which sits at the left when off.
            const QPoint track(2 * (toggle.width() - 5), toggle.height());
            const QColor shown = image.pixelColor(track);
            EXPECT_GE(pixelContrast(shown, under), 3.0)
                << (scheme == ColorScheme::dark ? "dark" : "light") << " on " << under.name().toStdString()
                << ": track " << shown.name().toStdString();
        }
    }
}

} // namespace
} // namespace caldrix
