#pragma once

#include "app/components/MotionWidget.h"
#include "platform/Appearance.h"

#include <array>
#include <cstdint>
#include <optional>

namespace caldrix {

// One pile of plates, slot 0 at the bottom, as drawn.
struct MemoryPile {
    static constexpr int slotCount = 8;
    std::array<double, slotCount> fills{};     // share of each plate's width filled
    std::array<double, slotCount> opacities{}; // 1 for a plate, 0 for an empty slot
    double placeholder = 0;                    // opacity of the dashed "?" plate at the base

    friend bool operator==(const MemoryPile &, const MemoryPile &) = default;
};

// Both piles as drawn: RAM from the base, swap lifted above the RAM plates.
struct MemoryStack {
    MemoryPile ram;
    MemoryPile swap;
    double swapLift = 0; // points from the base to the swap pile's first slot

    // The still layout of ram and swap bytes.
    static MemoryStack of(std::optional<std::uint64_t> ram, std::optional<std::uint64_t> swap);
    // Every value share of the way from from to to.
    static MemoryStack between(const MemoryStack &from, const MemoryStack &to, double share);

    friend bool operator==(const MemoryStack &, const MemoryStack &) = default;
};

// The piles at an instant: with motion, a new layout is reached from the one
// drawn over changeSeconds, eased in and out; without, at once.
class MemoryPlates {
public:
    static constexpr double changeSeconds = 0.75;
    // Frames a second of a change: a settle of 0.75 s, eased, looks smooth
    // at this rate.
    static constexpr int framesPerSecond = 12;

    explicit MemoryPlates(MemoryStack stack = {}) : m_to(stack) {}

    void moveTo(const MemoryStack &stack, bool animated, double now);
    // Ends a running change where it was going.
    void settle() { m_since.reset(); }
    MemoryStack at(double now) const;
    bool moving(double now) const { return m_since && now < *m_since + changeSeconds; }

    // The piles centred in bounds (smaller where bounds are too small), RAM
    // in indigo and swap in orange.
    void paint(QPainter &painter, const QRectF &bounds, double now, ColorScheme scheme) const;
    // Where any plate of bounds can be, slant included.
    static QRectF platesRect(const QRectF &bounds);

private:
    MemoryStack m_from;
    MemoryStack m_to;
    std::optional<double> m_since;
};

// The artwork of the memory tile: the installed RAM and the swap in use as
// two piles of slanted plates, each plate the same number of GB.
class MemoryLayers : public MotionWidget {
public:
    MemoryLayers(std::optional<std::uint64_t> ram, std::optional<std::uint64_t> swap, bool animated,
                 QWidget *parent = nullptr, MotionClock &clock = MotionClock::shared());

    // GB (2^30 bytes) per plate: 8, doubled until both piles fit in eight
    // plates together; an absent figure counts as one plate.
    static std::uint64_t unitGB(std::optional<std::uint64_t> ram, std::optional<std::uint64_t> swap);

    void setMemory(std::optional<std::uint64_t> ram, std::optional<std::uint64_t> swap);
    void setAnimated(bool animated);
    const MemoryPlates &plates() const { return m_plates; }

    QSize sizeHint() const override;

protected:
    QRegion movingRegion(double now) const override;
    int framesPerSecond(double) const override { return MemoryPlates::framesPerSecond; }
    void onScreenChanged() override { settleWithoutMotion(); }
    void paintEvent(QPaintEvent *event) override;

private:
    void settleWithoutMotion();

    std::optional<std::uint64_t> m_ram;
    std::optional<std::uint64_t> m_swap;
    bool m_animated;
    MemoryPlates m_plates;
};

} // namespace caldrix
