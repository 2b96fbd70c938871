/*
 * Draws a row of fan dials, or one placeholder symbol when there are none to show, and keeps the
 * live rotors turning. FanPainter does the layout and drawing from the values it is given;
 * FanInstruments keeps the fan snapshot and a map of rotors by fan id, and builds a new painter
 * for each size hint, paint and moving region. New fans or a new motion flag go through apply(),
 * which matches the rotors to the snapshot. The painter only borrows the rotor map, so it must not
 * outlive the widget.
 */
#include "FanInstruments.h"

#include "components/Fonts.h"
#include "components/Palette.h"
#include "components/Symbols.h"
#include "monitor/Display.h"
#include "text/AppLocalization.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QWindow>

#include <algorithm>

namespace caldrix {

namespace {

constexpr double readingGap = 6;

double dialSide(bool compact, std::size_t fans) {
    if (compact)
        return fans == 1 ? 48 : 34;
    return fans == 1 ? 76 : 58;
}

double spacing(bool compact) { return compact ? 5 : 10; }
double symbolInset(bool compact) { return compact ? 6 : 9; }
double placeholderSide(bool compact) { return compact ? 26 : 31; }
// Measuring and drawing both use this font; with two different ones the reading would no longer
// sit centred under its dial.
QFont readingFont() { return Fonts::system(9, QFont::Medium); }

// The live rotor's colour, the same in light and dark.
QColor rotorColor() { return QColor::fromRgbF(0.25f, 0.62f, 0.45f, 0.85f); }

QString readingOf(const Fan &fan) {
    return QString::fromStdString(AppLocalization::shared().text(Display::rpm(fan.rpm)));
}

} // namespace

// An available snapshot with an empty fan list counts as having no dials, so code past this check
// can rely on at least one fan.
bool FanPainter::showsDials() const { return fans.availability == FanAvailability::available && !fans.fans.empty(); }

// An available snapshot without fans ends at the same sensor symbol as an unavailable one.
std::string FanPainter::placeholderSymbol() const {
    switch (fans.availability) {
    case FanAvailability::fanless: return "leaf";
    case FanAvailability::stale: return "clock";
    case FanAvailability::available:
    case FanAvailability::unavailable: break;
    }
    return "sensor.tag.radiowaves.forward";
}

// Places the fans from left to right, starting half of size()'s width left of the centre. The
// widths summed here must therefore follow the same rule as in size(). Two compact fans take 34 +
// 5 + 34 = 73, so the first dial starts 36.5 left of the centre and the second 39 further on.
std::vector<FanPainter::Instrument> FanPainter::instruments(const QRectF &bounds) const {
    std::vector<Instrument> placed;
    if (!showsDials())
        return placed;
    double side = dialSide(compact, fans.fans.size());
    QFontMetricsF metrics(readingFont());
    double height = side + (compact ? 0 : readingGap + metrics.height());
    double x = bounds.center().x() - size().width() / 2;
    double top = bounds.center().y() - height / 2;
    for (const Fan &fan : fans.fans) {
        QString reading = compact ? QString() : readingOf(fan);
        double readingWidth = Fonts::monospacedDigitsWidth(readingFont(), reading);
        // The column is as wide as the wider of dial and reading, and both are centred in it: a 70
        // wide reading under a 58 wide dial moves the dial 6 to the right.
        double width = std::max(side, readingWidth);
        QRectF dial(x + (width - side) / 2, top, side, side);
        double inset = symbolInset(compact);
        QRectF readingRect;
        if (!compact)
            readingRect = QRectF(x + (width - readingWidth) / 2, dial.bottom() + readingGap, readingWidth,
                                 metrics.height());
        placed.push_back({fan.id, dial, dial.adjusted(inset, inset, -inset, -inset), reading, readingRect});
        x += width + spacing(compact);
    }
    return placed;
}

QSizeF FanPainter::size() const {
    if (!showsDials())
        return {placeholderSide(compact), placeholderSide(compact)};
    double side = dialSide(compact, fans.fans.size());
    QFontMetricsF metrics(readingFont());
    // The count is unsigned, so the early return above is needed: with no fans, the subtraction
    // would wrap to a huge number.
    double width = spacing(compact) * double(fans.fans.size() - 1);
    for (const Fan &fan : fans.fans)
        width += compact ? side : std::max(side, Fonts::monospacedDigitsWidth(readingFont(), readingOf(fan)));
    return {width, side + (compact ? 0 : readingGap + metrics.height())};
}

void FanPainter::paint(QPainter &painter, const QRectF &bounds, double now) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QColor mint = Palette::mint.resolve(scheme);
    if (!showsDials()) {
        QRectF square(0, 0, placeholderSide(compact), placeholderSide(compact));
        square.moveCenter(bounds.center());
        Symbols::draw(painter, square, placeholderSymbol(), Palette::withOpacity(mint, 0.65));
        painter.restore();
        return;
    }
    for (const Instrument &instrument : instruments(bounds)) {
        QRectF dial = instrument.dial;
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::withOpacity(mint, 0.045));
        painter.drawEllipse(dial);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Palette::withOpacity(mint, 0.24), 1));
        // Half a unit in, the 1 wide stroke ends exactly at the dial's edge instead of spilling
        // over it.
        painter.drawEllipse(dial.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.setPen(QPen(Palette::withOpacity(mint, 0.08), 1));
        painter.drawEllipse(dial.adjusted(4.5, 4.5, -4.5, -4.5));

        // Stays null without a rotor map, as in a render, or when this fan has no rotor; the
        // symbol is then drawn upright in mint.
        const FanRotor *rotor = nullptr;
        if (rotors != nullptr) {
            auto found = rotors->find(instrument.fanId);
            rotor = found == rotors->end() ? nullptr : &found->second;
        }
        if (rotor == nullptr) {
            Symbols::draw(painter, instrument.symbol, "fan.fill", Palette::withOpacity(mint, 0.85));
        } else {
            QImage bitmap = Symbols::image("fan.fill", instrument.symbol.width(), rotorColor(), devicePixelRatio);
            painter.save();
            // With the origin at the symbol's centre the rotation turns it in place, which is why
            // the image is drawn from minus half its size. The inner save and restore keep the
            // turn away from the reading and the next dial.
            painter.translate(instrument.symbol.center());
            painter.rotate(rotor->angle(now));
            QSizeF size = instrument.symbol.size();
            painter.drawImage(QRectF(QPointF(-size.width() / 2, -size.height() / 2), size), bitmap);
            painter.restore();
        }
        if (!instrument.reading.isEmpty()) {
            painter.setPen(Palette::secondary.resolve(scheme));
            QFontMetricsF metrics(readingFont());
            Fonts::drawMonospacedDigits(painter, QPointF(instrument.readingRect.left(),
                                                         instrument.readingRect.top() + metrics.ascent()),
                                        readingFont(), instrument.reading);
        }
    }
    painter.restore();
}

FanInstruments::FanInstruments(FanSnapshot fans, bool animated, bool rendering, bool compact, QWidget *parent,
                               MotionClock &clock)
    : MotionWidget(parent, clock), m_fans(std::move(fans)), m_animated(animated), m_rendering(rendering),
      m_compact(compact) {
    followLanguage(this);
    apply();
}

// The number of fans and the width of their readings both enter sizeHint(), so the layout has to
// be told as well.
void FanInstruments::setFans(FanSnapshot fans) {
    m_fans = std::move(fans);
    updateGeometry();
    apply();
}

void FanInstruments::setAnimated(bool animated) {
    m_animated = animated;
    apply();
}

// Affects size and drawing but no rotor's speed, so apply() isn't needed.
void FanInstruments::setCompact(bool compact) {
    m_compact = compact;
    updateGeometry();
    update();
}

// A render gets no rotor map and so draws still symbols. Before the top-level window has a native
// handle, a pixel ratio of 2 is assumed.
FanPainter FanInstruments::fanPainter() const {
    QWindow *window = this->window()->windowHandle();
    return FanPainter{m_fans, m_compact, Palette::scheme(this), m_rendering ? nullptr : &m_rotors,
                      window != nullptr ? window->devicePixelRatio() : 2};
}

// Null for an unknown fan. The pointer leads into m_rotors, so don't keep it across setFans(),
// which may erase the entry.
const FanRotor *FanInstruments::rotor(int fanId) const {
    auto found = m_rotors.find(fanId);
    return found == m_rotors.end() ? nullptr : &found->second;
}

QSize FanInstruments::sizeHint() const { return fanPainter().size().toSize(); }

void FanInstruments::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    this->fanPainter().paint(painter, QRectF(rect()), clock().now());
}

// One rotor per shown fan; off screen each gets speed 0 without motion,
// which stops it where it stands.
void FanInstruments::apply() {
    update();
    if (m_rendering)
        return;
    double now = clock().now();
    bool dials = fanPainter().showsDials();
    // Drops the rotors of fans that are gone, and all of them once no dials show; a fan that comes
    // back later starts with a new rotor.
    std::erase_if(m_rotors, [&](const auto &entry) {
        return !dials || std::none_of(m_fans.fans.begin(), m_fans.fans.end(),
                                      [&](const Fan &fan) { return fan.id == entry.first; });
    });
    if (dials) {
        for (const Fan &fan : m_fans.fans) {
            // try_emplace leaves an existing rotor as it is, so a new reading changes its speed
            // without starting it over.
            FanRotor &rotor = m_rotors.try_emplace(fan.id, now).first->second;
            rotor.update(onScreen() ? FanRotor::speed(fan.rpm) : 0, m_animated && onScreen(), now);
        }
    }
    followMotion();
}

// Joins the dials whose rotors are moving at now, each rounded outward to whole pixels; the result
// is empty when all stand still.
QRegion FanInstruments::movingRegion(double now) const {
    QRegion moving;
    for (const FanPainter::Instrument &instrument : fanPainter().instruments(QRectF(rect()))) {
        auto found = m_rotors.find(instrument.fanId);
        if (found != m_rotors.end() && found->second.moving(now))
            moving += instrument.dial.toAlignedRect();
    }
    return moving;
}

} // namespace caldrix
