#pragma once

#include "app/components/MotionWidget.h"
#include "app/components/StillLayer.h"
#include "app/overview/views/FanRotor.h"
#include "core/monitor/MachineRecords.h"
#include "core/text/AppLanguage.h"
#include "platform/Appearance.h"

#include <map>
#include <optional>
#include <QString>
#include <string>
#include <vector>

namespace caldrix {

// The fan dials, or the one symbol that says why there are none. Rotors
// turn the symbols when given, else they stand still.
struct FanPainter {
    // One fan's place.
    struct Instrument {
        int fanId;
        QRectF dial;
        QRectF symbol;
        QString reading; // empty when compact
        QRectF readingRect;
    };

    const FanSnapshot &fans;
    bool compact = false;
    ColorScheme scheme = ColorScheme::light;
    const std::map<int, FanRotor> *rotors = nullptr; // Not owned; null for still symbols.
    double devicePixelRatio = 2;                     // of the rotors' bitmaps where the painter is not pixel-aligned

    // What stands still: the dials, the symbols no rotor turns and the
    // readings, or the placeholder.
    void paintStill(QPainter &painter, const std::vector<Instrument> &placed, const QRectF &bounds) const;
    // The symbols the rotors turn, at now.
    void paintRotors(QPainter &painter, const std::vector<Instrument> &placed, double now) const;
    // The rotor turning fan id's symbol; null for still symbols.
    const FanRotor *rotorOf(int fanId) const;

    // Whether the fans are shown as dials.
    bool showsDials() const;
    // The symbol shown instead of dials.
    std::string placeholderSymbol() const;
    // The dials centred in bounds, in the fans' order.
    std::vector<Instrument> instruments(const QRectF &bounds) const;
    // Room the content takes.
    QSizeF size() const;
};

// The artwork of the fans tile: one round dial per fan whose symbol turns at
// a pace that follows the fan's speed, with the speed under it unless
// compact; with no fan to show, one symbol that says why. A speed change
// eases the rotor from the speed on screen to the new one. Off screen the
// rotors stop where they stand; back on screen they spin up from rest. A
// render draws still symbols and makes no rotor.
class FanInstruments : public MotionWidget {
public:
    FanInstruments(FanSnapshot fans, bool animated, bool rendering, bool compact, QWidget *parent = nullptr,
                   MotionClock &clock = MotionClock::shared());

    void setFans(FanSnapshot fans);
    void setAnimated(bool animated);
    void setCompact(bool compact);

    // What is drawn where, in the widget.
    FanPainter fanPainter() const;
    // The rotor turning fan id's symbol; null in a render.
    const FanRotor *rotor(int fanId) const;
    std::size_t rotorCount() const { return m_rotors.size(); }

    QSize sizeHint() const override;

protected:
    QRegion movingRegion(double now) const override;
    int framesPerSecond(double now) const override;
    void onScreenChanged() override { apply(); }
    void paintEvent(QPaintEvent *event) override;

private:
    struct Layout {
        AppLanguage language;
        QSize size;
        QSizeF content;
        std::vector<FanPainter::Instrument> instruments;
    };
    void apply();
    void forgetLayout();
    const Layout &layout() const;

    FanSnapshot m_fans;
    bool m_animated;
    bool m_rendering;
    bool m_compact;
    std::map<int, FanRotor> m_rotors; // by fan id
    mutable std::optional<Layout> m_layout;
    std::size_t m_generation = 0; // of fans and compact
    StillLayer m_face;
};

} // namespace caldrix
