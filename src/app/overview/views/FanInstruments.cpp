/*
 * Places and paints one round dial per fan, or a single symbol when there is none to show, and
 * turns the dial symbols as the fans' speeds ask. FanPainter does geometry and drawing from the
 * values handed to it; FanInstruments holds the fans, the rotors and two caches, m_layout and
 * m_face. apply() brings the rotors in line with fans, motion setting and screen state; a paint
 * then draws the still part through m_face and the rotors over it at the clock's instant. Changes
 * to the fans or to compact must go through forgetLayout(), or old geometry and pictures stay in
 * use.
 */
#include "app/overview/views/FanInstruments.h"

#include "app/components/Fonts.h"
#include "app/components/Palette.h"
#include "app/components/StillLayer.h"
#include "app/components/Symbols.h"
#include "app/text/AppLocalization.h"
#include "core/monitor/Display.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <QFontMetricsF>
#include <QPainter>
#include <QWindow>

namespace caldrix {

namespace {

// Counted in both instruments() and size(); the two must agree, or the dials no longer sit centred
// in their bounds.
constexpr double readingGap = 6;

// A lone fan gets the larger dial. A count of 0 is not told apart here: both callers ask
// showsDials() first.
double dialSide(bool compact, std::size_t fans) {
    if (compact)
        return fans == 1 ? 48 : 34;
    return fans == 1 ? 76 : 58;
}

double fanInstrumentsSpacing(bool compact) {
    return compact ? 5 : 10;
}
// Taken off each side of the dial, so a lone full-size dial of 76 holds a symbol of 76 - 2 * 9 =
// 58, and a compact one of 48 a symbol of 48 - 2 * 6 = 36.
double symbolInset(bool compact) {
    return compact ? 6 : 9;
}
double placeholderSide(bool compact) {
    return compact ? 26 : 31;
}
QFont readingFont() {
    return Fonts::system(9, QFont::Medium);
}

// The live rotor's colour, the same in light and dark.
QColor rotorColor() {
    return QColor::fromRgbF(0.25f, 0.62f, 0.45f, 0.85f);
}

QString readingOf(const Fan &fan) {
    return QString::fromStdString(AppLocalization::shared().text(Display::rpm(fan.rpm)));
}

// source (square) drawn side device pixels wide, centred on centre and turned
// clockwise by degrees, sampled bilinearly; origin gets the device pixel of
// the result's top-left corner.
QImage turnedImage(const QImage &source, double side, double degrees, QPointF centre, QPoint &origin) {
    // Half the diagonal, the farthest a corner reaches at any angle, plus a pixel for the blended
    // edge. The box is then rounded outward to whole device pixels, so side 116 gives a half of
    // about 83.
    double half = side * std::sqrt(0.5) + 1;
    origin = QPoint(int(std::floor(centre.x() - half)), int(std::floor(centre.y() - half)));
    QPoint end(int(std::ceil(centre.x() + half)), int(std::ceil(centre.y() + half)));
    QImage turned(end.x() - origin.x(), end.y() - origin.y(), QImage::Format_ARGB32_Premultiplied);
    turned.fill(Qt::transparent);
    // Nothing to sample, or a side that the step below could not be divided by: the result stays
    // transparent.
    if (source.isNull() || !(side > 0))
        return turned;
    // The loops below read 32-bit pixels and mix each channel by itself, which is right only for
    // colours already multiplied by their alpha.
    QImage image = source.format() == QImage::Format_ARGB32_Premultiplied
                       ? source
                       : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int width = image.width();
    int height = image.height();
    double radians = degrees * std::numbers::pi / 180;
    double step = width / side; // source pixels per device pixel
    // Source position of each device pixel's centre in 16.16 fixed point,
    // stepped along a row.
    constexpr double one = 65536;
    auto fixed = [](double value) { return std::int64_t(std::llround(value * one)); };
    // One device pixel to the right moves the source position by cos and -sin times step. At 90
    // degrees and step 1 that is (0, -1): an output row reads a source column from the bottom up.
    std::int64_t stepX = fixed(std::cos(radians) * step);
    std::int64_t stepY = fixed(-std::sin(radians) * step);
    // Outside the source counts as transparent, so the edges fade out instead of repeating the
    // border pixels.
    auto pixel = [&](std::int64_t x, std::int64_t y) -> QRgb {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0;
        return reinterpret_cast<const QRgb *>(image.constScanLine(int(y)))[x];
    };
    for (int y = 0; y < turned.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(turned.scanLine(y));
        // Only a row's first pixel is worked out in full; starting afresh on each row keeps the
        // rounding of the steps from adding up over the image. With side and source 4 wide, no
        // turn and centre 10, device pixel 8 has dx = 8.5 - 10 = -1.5 and lands on source -1.5 + 2
        // - 0.5 = 0.
        double dx = origin.x() + 0.5 - centre.x();
        double dy = origin.y() + y + 0.5 - centre.y();
        // Back through the turn into the source.
        std::int64_t sx = fixed((dx * std::cos(radians) + dy * std::sin(radians)) * step + width / 2.0 - 0.5);
        std::int64_t sy = fixed((dy * std::cos(radians) - dx * std::sin(radians)) * step + height / 2.0 - 0.5);
        for (int x = 0; x < turned.width(); ++x, sx += stepX, sy += stepY) {
            // The shift rounds down for negative positions too: -0.25 is -16384 in fixed point and
            // gives pixel -1 with a fraction of 192/256, which is what the weights below expect.
            std::int64_t x0 = sx >> 16;
            std::int64_t y0 = sy >> 16;
            // Position -1 is let through because its right or lower neighbour may still be inside;
            // beyond that all four neighbours are outside.
            if (x0 < -1 || y0 < -1 || x0 >= width || y0 >= height)
                continue;
            auto fx = std::uint32_t((sx >> 8) & 0xff);
            auto fy = std::uint32_t((sy >> 8) & 0xff);
            QRgb a = pixel(x0, y0), b = pixel(x0 + 1, y0), c = pixel(x0, y0 + 1), d = pixel(x0 + 1, y0 + 1);
            if ((a | b | c | d) == 0)
                continue;
            QRgb mixed = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                // The weights of the four pixels add up to 256 * 256 = 65536, so adding 32768 and
                // shifting by 16 rounds to the nearest. All channels share the weights, so no
                // colour ends up above its alpha. With fx 192, fy 0, a at 0 and b at 255, the
                // result is 191.
                std::uint32_t top = ((a >> shift) & 0xff) * (256 - fx) + ((b >> shift) & 0xff) * fx;
                std::uint32_t bottom = ((c >> shift) & 0xff) * (256 - fx) + ((d >> shift) & 0xff) * fx;
                mixed |= (((top * (256 - fy) + bottom * fy) + 32768) >> 16) << shift;
            }
            line[x] = mixed;
        }
    }
    return turned;
}

} // namespace

bool FanPainter::showsDials() const {
    return fans.availability == FanAvailability::available && !fans.fans.empty();
}

// paintStill() asks for this only when showsDials() is false, so available here means an empty
// list and shares the symbol of unavailable.
std::string FanPainter::placeholderSymbol() const {
    switch (fans.availability) {
    case FanAvailability::fanless:
        return "leaf";
    case FanAvailability::stale:
        return "clock";
    case FanAvailability::available:
    case FanAvailability::unavailable:
        break;
    }
    return "sensor.tag.radiowaves.forward";
}

std::vector<FanPainter::Instrument> FanPainter::instruments(const QRectF &bounds) const {
    std::vector<Instrument> placed;
    if (!showsDials())
        return placed;
    double side = dialSide(compact, fans.fans.size());
    QFontMetricsF metrics(readingFont());
    double height = side + (compact ? 0 : readingGap + metrics.height());
    // size() adds up the same column widths and gaps as the loop below, so starting half of it
    // left of the centre centres the whole row.
    double x = bounds.center().x() - size().width() / 2;
    double top = bounds.center().y() - height / 2;
    for (const Fan &fan : fans.fans) {
        QString reading = compact ? QString() : readingOf(fan);
        double readingWidth = Fonts::monospacedDigitsWidth(readingFont(), reading);
        // A reading wider than its dial widens the column, and dial and reading are each centred
        // in it, so neighbouring readings cannot overlap.
        double width = std::max(side, readingWidth);
        QRectF dial(x + (width - side) / 2, top, side, side);
        double inset = symbolInset(compact);
        QRectF readingRect;
        if (!compact)
            readingRect =
                QRectF(x + (width - readingWidth) / 2, dial.bottom() + readingGap, readingWidth, metrics.height());
        placed.push_back({fan.id, dial, dial.adjusted(inset, inset, -inset, -inset), reading, readingRect});
        x += width + fanInstrumentsSpacing(compact);
    }
    return placed;
}

QSizeF FanPainter::size() const {
    if (!showsDials())
        return {placeholderSide(compact), placeholderSide(compact)};
    double side = dialSide(compact, fans.fans.size());
    QFontMetricsF metrics(readingFont());
    // One gap fewer than fans. The unsigned subtraction relies on the early return above: with no
    // fans it would wrap round to a huge number. Three compact dials take 2 * 5 + 3 * 34 = 112.
    double width = fanInstrumentsSpacing(compact) * double(fans.fans.size() - 1);
    for (const Fan &fan : fans.fans)
        width += compact ? side : std::max(side, Fonts::monospacedDigitsWidth(readingFont(), readingOf(fan)));
    return {width, side + (compact ? 0 : readingGap + metrics.height())};
}

const FanRotor *FanPainter::rotorOf(int fanId) const {
    if (rotors == nullptr)
        return nullptr;
    auto found = rotors->find(fanId);
    return found == rotors->end() ? nullptr : &found->second;
}

void FanPainter::paintStill(QPainter &painter, const std::vector<Instrument> &placed, const QRectF &bounds) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QColor mint = Palette::mint.resolve(scheme);
    if (!showsDials()) {
        QRectF square(0, 0, placeholderSide(compact), placeholderSide(compact));
        square.moveCenter(bounds.center());
        // It tells why no fan shows (fanless, stale, unavailable): at full
        // strength, as a faded one reads under 3:1 on the light card.
        Symbols::draw(painter, square, placeholderSymbol(), Palette::mint.graphic().resolve(scheme));
        painter.restore();
        return;
    }
    for (const Instrument &instrument : placed) {
        QRectF dial = instrument.dial;
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::withOpacity(mint, 0.045));
        painter.drawEllipse(dial);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Palette::withOpacity(mint, 0.24), 1));
        // A pen 1 wide straddles its path, so the inset of 0.5 keeps the ring inside the dial; the
        // 4.5 below puts the inner ring between 4 and 5 from the edge.
        painter.drawEllipse(dial.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.setPen(QPen(Palette::withOpacity(mint, 0.08), 1));
        painter.drawEllipse(dial.adjusted(4.5, 4.5, -4.5, -4.5));
        // A symbol with a rotor is left to paintRotors(); drawn here as well, it would show
        // through, unturned, behind the moving one.
        if (rotorOf(instrument.fanId) == nullptr)
            Symbols::draw(painter, instrument.symbol, "fan.fill", Palette::withOpacity(mint, 0.85));
        if (!instrument.reading.isEmpty()) {
            painter.setPen(Palette::secondary.resolve(scheme));
            QFontMetricsF metrics(readingFont());
            // The ascent takes the point from the top of the reading's rectangle down to the
            // text's baseline.
            Fonts::drawMonospacedDigits(
                painter, QPointF(instrument.readingRect.left(), instrument.readingRect.top() + metrics.ascent()),
                readingFont(), instrument.reading);
        }
    }
    painter.restore();
}

void FanPainter::paintRotors(QPainter &painter, const std::vector<Instrument> &placed, double now) const {
    if (!showsDials())
        return;
    double aligned = StillLayer::alignedScale(painter);
    for (const Instrument &instrument : placed) {
        const FanRotor *rotor = rotorOf(instrument.fanId);
        if (rotor == nullptr)
            continue;
        QSizeF size = instrument.symbol.size();
        if (aligned > 0) {
            // Turned here rather than by the painter, whose transformed
            // drawing hands small images to worker threads on every frame.
            QImage bitmap = Symbols::image("fan.fill", size.width(), rotorColor(), aligned);
            QPointF centre = painter.deviceTransform().map(instrument.symbol.center());
            QPoint origin;
            QImage turned = turnedImage(bitmap, size.width() * aligned, rotor->angle(now), centre, origin);
            turned.setDevicePixelRatio(aligned);
            // origin is a device pixel, while drawImage takes the painter's coordinates, so it is
            // mapped back. With the pixel ratio set above, each pixel of the image falls on
            // exactly one device pixel and is not resampled.
            painter.drawImage(painter.deviceTransform().inverted().map(QPointF(origin)), turned);
            continue;
        }
        QImage bitmap = Symbols::image("fan.fill", size.width(), rotorColor(), devicePixelRatio);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The origin moves to the symbol's centre before the turn, so the symbol spins in place;
        // the image is then drawn around (0, 0).
        painter.translate(instrument.symbol.center());
        painter.rotate(rotor->angle(now));
        painter.drawImage(QRectF(QPointF(-size.width() / 2, -size.height() / 2), size), bitmap);
        painter.restore();
    }
}

FanInstruments::FanInstruments(FanSnapshot fans, bool animated, bool rendering, bool compact, QWidget *parent,
                               MotionClock &clock)
    : MotionWidget(parent, clock), m_fans(std::move(fans)), m_animated(animated), m_rendering(rendering),
      m_compact(compact) {
    followLanguage(this);
    apply();
}

// The same fans again (a new measuring date) change nothing drawn.
void FanInstruments::setFans(FanSnapshot fans) {
    // Compared before the move below empties the argument. The new snapshot is stored even when
    // the fans are the same, so what else it carries stays current.
    bool same = fans.availability == m_fans.availability && fans.fans == m_fans.fans;
    m_fans = std::move(fans);
    if (same)
        return;
    forgetLayout();
    updateGeometry();
    apply();
}

void FanInstruments::setAnimated(bool animated) {
    // Motion changes no geometry and nothing in the still picture, so the layout is kept.
    m_animated = animated;
    apply();
}

void FanInstruments::setCompact(bool compact) {
    // The set of rotors and their speeds do not depend on compact, so they keep turning; only
    // their places and sizes are worked out again.
    m_compact = compact;
    forgetLayout();
    updateGeometry();
    update();
}

// The result refers to m_fans and m_rotors rather than holding them, so use it at once and not
// beyond the widget's life. Without a native window yet, the pixel ratio is taken as 2.
FanPainter FanInstruments::fanPainter() const {
    QWindow *window = this->window()->windowHandle();
    return FanPainter{m_fans, m_compact, Palette::scheme(this), m_rendering ? nullptr : &m_rotors,
                      window != nullptr ? window->devicePixelRatio() : 2};
}

// The pointer stays good while other fans come and go, as map nodes do not move, but ends when
// apply() drops this fan.
const FanRotor *FanInstruments::rotor(int fanId) const {
    auto found = m_rotors.find(fanId);
    return found == m_rotors.end() ? nullptr : &found->second;
}

void FanInstruments::forgetLayout() {
    m_layout.reset();
    m_face.clear();
    ++m_generation;
}

// Measuring the readings shapes text: done once per fans, size and language.
const FanInstruments::Layout &FanInstruments::layout() const {
    AppLanguage language = AppLocalization::shared().language();
    // Language and size are checked here because they can change without a call to forgetLayout().
    // The reference returned is overwritten by the next layout, so it must not be kept.
    if (!m_layout || m_layout->language != language || m_layout->size != size()) {
        FanPainter painter = fanPainter();
        m_layout = Layout{language, size(), painter.size(), painter.instruments(QRectF(rect()))};
    }
    return *m_layout;
}

QSize FanInstruments::sizeHint() const {
    return layout().content.toSize();
}

// The dials and readings come from a bitmap; only the rotors are drawn anew.
void FanInstruments::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    FanPainter fans = fanPainter();
    const Layout &placed = layout();
    // Holds what the still picture depends on. The number of rotors belongs to it because
    // paintStill() leaves out the symbol of a fan that has one.
    std::size_t key =
        qHashMulti(0, m_generation, width(), height(), int(fans.scheme), int(placed.language), m_rotors.size());
    m_face.draw(painter, QSizeF(size()), key,
                [&](QPainter &face) { fans.paintStill(face, placed.instruments, QRectF(rect())); });
    fans.paintRotors(painter, placed.instruments, clock().now());
}

// One rotor per shown fan; off screen each gets speed 0 without motion,
// which stops it where it stands.
void FanInstruments::apply() {
    update();
    if (m_rendering)
        return;
    double now = clock().now();
    bool dials = fanPainter().showsDials();
    // Rotors of fans that left go first; without dials all of them go.
    std::erase_if(m_rotors, [&](const auto &entry) {
        return !dials || std::none_of(m_fans.fans.begin(), m_fans.fans.end(),
                                      [&](const Fan &fan) { return fan.id == entry.first; });
    });
    if (dials) {
        for (const Fan &fan : m_fans.fans) {
            // A rotor already there is kept as it is, so a new speed eases in from the present
            // one; only a new fan starts a rotor at now.
            FanRotor &rotor = m_rotors.try_emplace(fan.id, now).first->second;
            rotor.update(onScreen() ? FanRotor::speed(fan.rpm) : 0, m_animated && onScreen(), now);
        }
    }
    // Comes last, when the rotors that movingRegion() and framesPerSecond() read are up to date.
    followMotion();
}

QRegion FanInstruments::movingRegion(double now) const {
    QRegion moving;
    for (const FanPainter::Instrument &instrument : layout().instruments) {
        auto found = m_rotors.find(instrument.fanId);
        // The rectangle is rounded outward, so a dial at a fractional position has its edge pixels
        // repainted too.
        if (found != m_rotors.end() && found->second.moving(now))
            moving += instrument.dial.toAlignedRect();
    }
    return moving;
}

// The fastest turning rotor's rate: the clock calls the widget once for all.
int FanInstruments::framesPerSecond(double now) const {
    int frames = FanRotor::fewestFrames;
    for (const FanPainter::Instrument &instrument : layout().instruments) {
        auto found = m_rotors.find(instrument.fanId);
        // The rate is asked for with the symbol's half width as radius, so the size drawn counts
        // as well as the speed. Rotors at rest do not raise it.
        if (found != m_rotors.end() && found->second.moving(now))
            frames = std::max(frames, found->second.framesPerSecond(now, instrument.symbol.width() / 2));
    }
    return frames;
}

} // namespace caldrix
