// A missing reading is a state: the memory tile's dashed placeholders and the
// fan tile's symbol stand at 3:1 on the card in both schemes, read from the
// pixels drawn.

#include "app/overview/views/FanInstruments.h"
#include "app/overview/views/MemoryLayers.h"
#include "ArtworkProbes.h"
#include "PixelChecks.h"

#include <functional>
#include <optional>

namespace caldrix {
namespace {

using namespace artwork;

// The strongest contrast with ground among the pixels that pass keep.
double strongest(const QImage &image, const QColor &ground, const std::function<bool(const QColor &)> &keep) {
    double best = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (keep(pixel))
                best = std::max(best, pixelContrast(pixel, ground));
        }
    return best;
}

const char *nameOf(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? "dark" : "light";
}

TEST(StateContrast, MissingMemoryReadingsShowDashedOutlinesThatRead) {
    renderingApplication();
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const QColor ground = Palette::card.resolve(scheme);
        MemoryPlates plates(MemoryStack::of(std::nullopt, std::nullopt));
        const QRectF bounds(0, 0, 100, 91);
        QImage image =
            drawn(bounds.size(), 2, ground, [&](QPainter &painter) { plates.paint(painter, bounds, 0, scheme); });
        // The "?" marks are grey: the hue tells the outlines apart.
        auto indigo = [](const QColor &c) { return c.blue() - std::max(c.red(), c.green()) > 30; };
        auto orange = [](const QColor &c) { return c.red() - std::max(c.green(), c.blue()) > 30; };
        EXPECT_GE(strongest(image, ground, indigo), 3.0) << nameOf(scheme) << ": memory placeholder";
        EXPECT_GE(strongest(image, ground, orange), 3.0) << nameOf(scheme) << ": swap placeholder";
    }
}

TEST(StateContrast, TheFanSymbolOfAMissingReadingReads) {
    renderingApplication();
    for (FanAvailability availability :
         {FanAvailability::fanless, FanAvailability::stale, FanAvailability::unavailable})
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            const QColor ground = Palette::card.resolve(scheme);
            FanSnapshot fans;
            fans.availability = availability;
            FanPainter painter{fans, false, scheme};
            const QRectF bounds(0, 0, 120, 105);
            QImage image = drawn(bounds.size(), 2, ground,
                                 [&](QPainter &on) { painter.paintStill(on, painter.instruments(bounds), bounds); });
            EXPECT_GE(strongest(image, ground, [](const QColor &) { return true; }), 3.0)
                << nameOf(scheme) << ", " << static_cast<int>(availability);
        }
}

} // namespace
} // namespace caldrix
