#pragma once

#include "app/battery/BatteryHelp.h"
#include "app/components/Palette.h"
#include "core/battery/BatteryDashboard.h"

#include <array>
#include <functional>
#include <optional>
#include <QWidget>
#include <string>

namespace caldrix {

class BatteryArtwork;
class DetailsButton;
class MetricFigure;
class MetricSymbolLabel;
class PaletteLabel;
class Pill;

// The texts of the charge summary and the three tiles, English, from a
// dashboard.
namespace batteryTexts {

struct StatePill {
    std::string text;
    std::string symbol;
};
// By the summary state: "On battery", "Charging", "Fully charged", "Plugged
// in"; "checkmark" when charged, else by the raw state.
StatePill statePill(const BatteryReading &reading);
std::string timeLabel(const BatteryReading &reading);
std::string timeDetail(const BatteryReading &reading);

std::string powerTitle(const BatteryDashboard &dashboard);
// The smoothed drain on battery, else the reading's watts.
std::optional<double> powerValue(const BatteryDashboard &dashboard);
std::string powerDetail(const BatteryDashboard &dashboard);
// With the locale's grouping; "—" when absent.
std::string cycles(std::optional<std::int64_t> cycles);

struct Tile {
    BatteryHelp topic;
    std::string title;
    std::string value;
    std::string detail;
    std::string symbol;
    AdaptiveColor color;
};
// Health, cycles and power, in that order.
std::array<Tile, 3> tiles(const BatteryDashboard &dashboard);

// "Explain Battery health", looked up whole.
std::string tooltip(const Tile &tile);
// "Battery health, 87%. Capacity compared with new. Show explanation",
// looked up whole.
std::string accessibleLabel(const Tile &tile);

} // namespace batteryTexts

// A tile of the row: a card button whose whole face opens its topic's help.
class BatteryTile : public QWidget {
public:
    // color: the tile's tint and title colour, as its slot in the row has it.
    BatteryTile(AdaptiveColor color, std::function<void()> pressed, QWidget *parent = nullptr);
    void set(const batteryTexts::Tile &tile);

    DetailsButton *button() const { return m_button; }
    MetricSymbolLabel *title() const { return m_title; }
    MetricFigure *value() const { return m_value; }
    PaletteLabel *detail() const { return m_detail; }

private:
    DetailsButton *m_button;    // Owned, as a child.
    QWidget *m_card;            // Owned, inside the button.
    MetricSymbolLabel *m_title; // Owned, inside the card.
    MetricFigure *m_value;      // Owned, inside the card.
    PaletteLabel *m_detail;     // Owned, inside the card.
};

// The charge summary card: the glyph, "Battery charge" with its help button
// and the charge, then the state pill and the time texts at the trailing edge.
class BatteryChargeSummary : public QWidget {
public:
    // helpButton: the charge topic's help button, owned from then on.
    BatteryChargeSummary(const BatteryReading &reading, bool rendering, QWidget *helpButton, QWidget *parent = nullptr);
    void set(const BatteryReading &reading);

    BatteryArtwork *artwork() const { return m_artwork; }
    MetricFigure *percent() const { return m_percent; }
    Pill *pill() const { return m_pill; }
    PaletteLabel *timeLabel() const { return m_timeLabel; }
    PaletteLabel *timeDetail() const { return m_timeDetail; }
    QString pillText() const;
    std::string pillSymbol() const { return m_pillSymbol; }

private:
    BatteryArtwork *m_artwork; // Owned, inside the card.
    PaletteLabel *m_heading;   // Owned, inside the card.
    MetricFigure *m_percent;   // Owned, inside the card.
    QWidget *m_pillSlot;       // Owned, inside the card.
    Pill *m_pill = nullptr;    // Owned, inside the pill slot.
    std::string m_pillText;
    std::string m_pillSymbol;
    PaletteLabel *m_timeLabel;  // Owned, inside the card.
    PaletteLabel *m_timeDetail; // Owned, inside the card.
};

} // namespace caldrix
