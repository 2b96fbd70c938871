/*
 * Turns a battery reading or dashboard into the wording of the charge summary and the tiles, and
 * builds the widgets that show it. The text functions keep no state: they choose by the summary
 * state, the raw state and the sign of the watts, and the order of their tests settles the cases
 * that overlap. The widgets build their labels once, in the constructor, and set() then refills
 * them from a new value. The state pill is the exception: it is deleted and built anew when its
 * text or symbol changes.
 */
#include "app/battery/views/BatteryTiles.h"

#include "app/battery/views/BatteryArtwork.h"
#include "app/components/AccessibleValue.h"
#include "app/components/Cards.h"
#include "app/components/ClickablePointer.h"
#include "app/components/DetailsButton.h"
#include "app/components/Fonts.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SymbolMark.h"
#include "app/text/AppLocalization.h"
#include "core/base/LocaleNumbers.h"
#include "core/battery/BatteryDisplay.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace caldrix {

namespace batteryTexts {

// The charged test comes first, so a full battery gets the checkmark whatever its raw state. After
// that only the raw state counts: a reading that sums up as charging, with a raw state other than
// onBattery, gets "powerplug".
StatePill statePill(const BatteryReading &reading) {
    BatteryState summary = reading.summaryState();
    std::string symbol = summary == BatteryState::charged           ? "checkmark"
                         : reading.state == BatteryState::onBattery ? "battery.75percent"
                                                                    : "powerplug";
    return {std::string(title(summary)), symbol};
}

std::string timeLabel(const BatteryReading &reading) {
    // The switch has no default, so a compiler that checks enum switches can point out a state
    // added later. The empty string below it covers a value outside the enumerators.
    switch (reading.summaryState()) {
    case BatteryState::onBattery:
        return BatteryDisplay::time(reading.minutesRemaining);
    case BatteryState::charging:
        return BatteryDisplay::time(reading.minutesToFull);
    case BatteryState::charged:
        return "Ready to unplug";
    case BatteryState::pluggedIn:
        return "Not charging";
    }
    return "";
}

std::string timeDetail(const BatteryReading &reading) {
    switch (reading.summaryState()) {
    case BatteryState::onBattery:
        return "Estimated time left · changes with use";
    case BatteryState::charging:
        return "Estimated time until full";
    case BatteryState::charged:
        return "Running on external power";
    case BatteryState::pluggedIn:
        return "The system may pause charging to protect the battery";
    }
    return "";
}

// On external power, negative watts mean the battery is giving power although the adapter is
// connected. Charged is tested before the sign, so a full battery at -3 W is titled "Battery
// power". Missing watts fall through to the last title.
std::string powerTitle(const BatteryDashboard &dashboard) {
    const BatteryReading &reading = dashboard.reading;
    if (reading.state == BatteryState::onBattery)
        return "Battery drain";
    if (reading.summaryState() == BatteryState::charged)
        return "Battery power";
    if (reading.watts && *reading.watts < 0)
        return "Battery supplying power";
    return "Battery charging power";
}

std::optional<double> powerValue(const BatteryDashboard &dashboard) {
    if (dashboard.reading.state == BatteryState::onBattery)
        return dashboard.dischargeWatts;
    // The sign is kept here, as powerTitle() and powerDetail() choose their wording by it.
    return dashboard.reading.watts;
}

// Unlike in powerTitle(), the sign is tested before charged: a full battery at -3 W reads "Helping
// the power adapter" here, at 2 W "A little top-up from the charger" and at 0 W "Running on
// external power". The test for missing watts must stay ahead of the lines that dereference them.
std::string powerDetail(const BatteryDashboard &dashboard) {
    const BatteryReading &reading = dashboard.reading;
    if (reading.state == BatteryState::onBattery)
        return "Average over recent readings";
    if (!reading.watts)
        return "Waiting for a reading";
    if (*reading.watts < 0)
        return "Helping the power adapter";
    if (reading.summaryState() == BatteryState::charged)
        return *reading.watts > 0 ? "A little top-up from the charger" : "Running on external power";
    if (reading.state == BatteryState::charging)
        return "Going into the battery";
    return "Battery is not charging";
}

std::string cycles(std::optional<std::int64_t> count) {
    // The optional is tested for presence, not for its value, so a count of 0 is printed as a
    // number.
    return count ? localeNumbers::decimal(static_cast<double>(*count), 0) : std::string("—");
}

std::array<Tile, 3> tiles(const BatteryDashboard &dashboard) {
    const BatteryReading &reading = dashboard.reading;
    bool service = reading.condition == BatteryCondition::service;
    // BatteryView pairs these entries with its tiles, tints and help topics by index, so a change
    // of order here must be made in its build() too.
    return {Tile{BatteryHelp::health, "Battery health", BatteryDisplay::percent(reading.health),
                 service ? "Service recommended" : "Capacity compared with new", "heart", Palette::indigo},
            Tile{BatteryHelp::cycles, "Charge cycles", cycles(reading.cycles), "Full charges used over time",
                 "arrow.trianglehead.2.clockwise.rotate.90", Palette::indigo},
            Tile{BatteryHelp::power, powerTitle(dashboard), BatteryDisplay::watts(powerValue(dashboard)),
                 powerDetail(dashboard), "bolt", Palette::orange}};
}

// Composed in English, then looked up whole.
std::string tooltip(const Tile &tile) {
    std::string english = "Explain " + tile.title;
    return AppLocalization::shared().text(english);
}

std::string accessibleLabel(const Tile &tile) {
    // The parts must still be English at this point, because the finished sentence is what gets
    // looked up.
    std::string english = tile.title + ", " + tile.value + ". " + tile.detail + ". Show explanation";
    return AppLocalization::shared().text(english);
}

} // namespace batteryTexts

// The nesting is button, card, content: a click anywhere on the face reaches the button, and each
// layer becomes the owner of the one inside it.
BatteryTile::BatteryTile(AdaptiveColor color, std::function<void()> pressed, QWidget *parent) : QWidget(parent) {
    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(9);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    m_title = new MetricSymbolLabel("heart", "", Fonts::system(11, QFont::DemiBold), color);
    row->addWidget(m_title, 1);
    row->addWidget(new SymbolMark("info.circle", 11, Palette::tertiaryGlyph), 0, Qt::AlignVCenter);
    stack->addLayout(row);
    m_value = new MetricFigure(Fonts::rounded(24, QFont::DemiBold), Palette::primary, 0.9);
    stack->addWidget(m_value);
    m_detail = new PaletteLabel(Fonts::system(10), Palette::secondary, PaletteLabel::Fit::wrap);
    m_detail->setMaximumLines(2);
    // The height is fixed so that a detail of one line takes as much room as one of two, which
    // keeps the tiles level.
    m_detail->setFixedHeight(25);
    stack->addWidget(m_detail);
    m_card = new Surface(content, 15, color);
    m_button = new DetailsButton(m_card, this);
    clickablePointer(m_button);
    setAccessibleChildrenHidden(m_button);
    // The callback is called without a test, so it must hold a function: an empty std::function
    // would throw. With this as the context, the connection ends with the tile.
    connect(m_button, &QAbstractButton::clicked, this, [pressed = std::move(pressed)] { pressed(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
}

void BatteryTile::set(const batteryTexts::Tile &tile) {
    // The title takes its colour from the tile on each call, while the card keeps the tint given
    // to the constructor.
    m_title->set(tile.symbol, tile.title, tile.color);
    m_value->setText(lookedUp(tile.value));
    m_detail->setText(lookedUp(tile.detail));
    m_button->setToolTip(QString::fromStdString(batteryTexts::tooltip(tile)));
    m_button->setAccessibleName(QString::fromStdString(batteryTexts::accessibleLabel(tile)));
}

BatteryChargeSummary::BatteryChargeSummary(const BatteryReading &reading, bool rendering, QWidget *helpButton,
                                           QWidget *parent)
    : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);
    m_artwork = new BatteryArtwork(reading.charge, reading.summaryState(), rendering, reading.lowPowerMode);
    m_artwork->setFixedSize(82, 45);
    row->addWidget(m_artwork, 0, Qt::AlignVCenter);

    auto *charge = new QVBoxLayout;
    charge->setSpacing(4);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(6);
    m_heading = new PaletteLabel(Fonts::system(11, QFont::DemiBold), Palette::mint.text(), PaletteLabel::Fit::line);
    heading->addWidget(m_heading);
    heading->addWidget(helpButton, 0, Qt::AlignVCenter);
    heading->addStretch(1);
    charge->addLayout(heading);
    m_percent = new MetricFigure(Fonts::rounded(32, QFont::DemiBold), Palette::primary);
    charge->addWidget(m_percent);
    row->addLayout(charge);
    row->addStretch(1);

    auto *state = new QVBoxLayout;
    state->setSpacing(5);
    // The slot keeps the pill's place in the column while the pill itself is replaced. Its stretch
    // pushes the pill to the trailing edge.
    m_pillSlot = new QWidget;
    auto *pillRow = new QHBoxLayout(m_pillSlot);
    pillRow->setContentsMargins(0, 0, 0, 0);
    pillRow->addStretch(1);
    state->addWidget(m_pillSlot);
    m_timeLabel = new PaletteLabel(Fonts::rounded(16, QFont::DemiBold), Palette::primary, PaletteLabel::Fit::line);
    m_timeLabel->setAlignment(Qt::AlignRight);
    state->addWidget(m_timeLabel);
    m_timeDetail = new PaletteLabel(Fonts::system(10), Palette::secondary, PaletteLabel::Fit::line);
    m_timeDetail->setAlignment(Qt::AlignRight);
    state->addWidget(m_timeDetail);
    row->addLayout(state);
    set(reading);
}

QString BatteryChargeSummary::pillText() const {
    return lookedUp(m_pillText);
}

void BatteryChargeSummary::set(const BatteryReading &reading) {
    m_artwork->set(reading.charge, reading.summaryState(), reading.lowPowerMode);
    m_heading->setText(lookedUp("Battery charge"));
    m_percent->setText(lookedUp(BatteryDisplay::percent(reading.charge)));
    batteryTexts::StatePill pill = batteryTexts::statePill(reading);
    // English texts are compared, so readings that differ only in charge or time keep the pill. A
    // pointer got from pill() is valid only until the text or symbol changes.
    if (m_pill == nullptr || pill.text != m_pillText || pill.symbol != m_pillSymbol) {
        delete m_pill;
        m_pillText = pill.text;
        m_pillSymbol = pill.symbol;
        m_pill = new Pill(m_pillText, m_pillSymbol, Palette::mint);
        // The cast relies on the QHBoxLayout the constructor gave the slot. Deleting the old pill
        // has already taken it out of that layout.
        static_cast<QHBoxLayout *>(m_pillSlot->layout())->addWidget(m_pill);
    }
    m_timeLabel->setText(lookedUp(batteryTexts::timeLabel(reading)));
    m_timeDetail->setText(lookedUp(batteryTexts::timeDetail(reading)));
}

} // namespace caldrix
