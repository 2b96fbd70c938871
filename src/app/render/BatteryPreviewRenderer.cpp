/*
 * Builds made-up battery snapshots and draws them as PNG files, the full set in light and then
 * again in dark. fixture feeds invented readings to a BatteryTracker, oldest first, and adjusts
 * the dashboard that comes back; render then changes single fields of such a snapshot for the
 * special cases. writePage gives a snapshot to a store of its own with a BatteryView over it, and
 * writeView sizes that page, or a help panel, before passing it on. One RenderRun takes all the
 * pictures in turn, and its status is what render returns.
 */
#include "app/render/BatteryPreviewRenderer.h"

#include "app/battery/BatteryHelp.h"
#include "app/battery/views/BatteryArtwork.h"
#include "app/battery/views/BatteryHelpView.h"
#include "app/battery/views/BatteryPageCards.h"
#include "app/battery/views/BatteryView.h"
#include "app/components/Fonts.h"
#include "app/components/Palette.h"
#include "app/components/PaletteLabel.h"
#include "app/render/PreviewRenderer.h"
#include "app/render/RenderOutputFolder.h"
#include "app/render/RenderRun.h"
#include "app/store/CaldrixStore.h"
#include "core/battery/BatteryTracker.h"
#include "platform/Appearance.h"

#include <array>
#include <cmath>
#include <iostream>
#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace caldrix::BatteryPreviewRenderer {

namespace {

constexpr std::array<double, 5> impacts = {42.8, 28.3, 12.1, 5.2, 2.7};
constexpr double pageWidth = 850;
constexpr double narrowWidth = 620;
constexpr double scale = 2;
constexpr QSize sheetSize(510, 350);

// One step of the run-up to the final reading, with k from 0 to 120 and five seconds between
// steps. k = 0 gives base - 600 and a charge of 60; k = 120 gives base and 60 - 2 = 58, the charge
// finalReading uses on battery, so the two join without a jump.
BatteryReading historyReading(Date base, int k) {
    BatteryReading reading;
    reading.date = base + (k - 120) * 5.0;
    reading.availability = BatteryAvailability::available;
    reading.state = BatteryState::onBattery;
    // Dividing by 60.0 keeps the fraction; in integers the charge would drop in two whole steps.
    reading.charge = 60 - k / 60.0;
    reading.health = 89;
    reading.condition = BatteryCondition::unknown;
    reading.cycles = 312;
    reading.watts = -14.8;
    return reading;
}

BatteryReading finalReading(Date base, BatteryState state) {
    BatteryReading reading;
    reading.date = base;
    reading.availability = BatteryAvailability::available;
    reading.state = state;
    reading.charge = state == BatteryState::charged ? 100 : 58;
    reading.health = 89;
    reading.condition = BatteryCondition::normal;
    reading.cycles = 312;
    reading.fullCapacity = 5407;
    reading.designCapacity = 6075;
    reading.temperature = 30.2;
    // The sign of watts gives the direction: negative out of the battery, positive into it. There
    // is no default label, so a state added later would keep the watts and times that
    // BatteryReading starts with.
    switch (state) {
    case BatteryState::onBattery:
        reading.watts = -14.8;
        reading.minutesRemaining = 192;
        break;
    case BatteryState::charging:
        reading.watts = 24.3;
        reading.minutesToFull = 53;
        reading.adapterWatts = 67;
        break;
    case BatteryState::charged:
    case BatteryState::pluggedIn:
        reading.watts = 0;
        reading.adapterWatts = 67;
        break;
    }
    return reading;
}

// The last two hours a minute apart in one segment, twenty days of health.
void addSyntheticHistory(BatteryArchive &archive, Date base) {
    archive.points.clear();
    // Made once, outside the loop: an id for each point would put every point in a segment of its
    // own.
    Uuid segment = Uuid::random();
    for (int i = 0; i <= 120; ++i)
        archive.points.push_back({base + (i - 120) * 60.0, 94 - 0.3 * i, BatteryState::onBattery, -14.8, segment});
    archive.health.clear();
    // d = 19 falls on base and d = 0 nineteen days before it. The sine keeps health within half a
    // point of 89, and d / 2 is an integer division, so the cycles rise by one every second day,
    // from 300 to 309.
    for (int d = 0; d < 20; ++d)
        archive.health.push_back({base + (d - 19) * 86400.0, 89 + 0.5 * std::sin(0.7 * d), 300 + d / 2});
}

// A reading without any figure.
BatteryReading missingValues(BatteryAvailability availability) {
    // Charge, health, cycles, watts and times are not assigned and stay as BatteryReading starts
    // them. The date is the present moment, not the base of a fixture.
    BatteryReading reading;
    reading.date = Date::now();
    reading.availability = availability;
    reading.state = BatteryState::pluggedIn;
    reading.condition = BatteryCondition::unknown;
    return reading;
}

// The background colour is looked up at each paint, not at construction, because artworkExamples
// builds the sheet before writeGlyphSheet gives it a scheme.
class CardSheet : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), Palette::card.in(this));
    }
};

// Returned without a parent, so the caller must put it in a layout that ends up on a widget. An
// empty charge means an unknown level, which is not the same as 0, an empty battery; the last row
// of artworkExamples has both.
QWidget *glyph(std::optional<double> charge, BatteryState state) {
    auto *artwork = new BatteryArtwork(charge, state, true, false);
    artwork->setFixedSize(82, 45);
    return artwork;
}

void writeGlyphSheet(RenderRun &run, ColorScheme scheme, const std::string &name) {
    std::unique_ptr<QWidget> sheet = artworkExamples();
    // Has to come before the next line, which moves the sheet away and leaves the pointer null.
    Palette::setScheme(sheet.get(), scheme);
    run.native(std::move(sheet), sheetSize, name);
}

// view on the canvas at its natural height (at width when given).
void writeView(RenderRun &run, QWidget &view, ColorScheme scheme, const std::string &name,
               std::optional<double> width) {
    Palette::setScheme(&view, scheme);
    view.setAutoFillBackground(true);
    // The width is settled first because the height can depend on it, as with wrapped text.
    int wide = width ? static_cast<int>(*width) : view.sizeHint().width();
    // The 100 is provisional: the layout is activated at the right width, and the real height
    // replaces it below.
    view.resize(wide, 100);
    // A widget that has not been shown may still have its layout pending, so it is carried out
    // here.
    if (QLayout *layout = view.layout())
        layout->activate();
    // A widget without a layout or a hint of its own reports a height of -1, so the resize below
    // allows no less than one pixel.
    int high = view.hasHeightForWidth() ? view.heightForWidth(wide) : view.sizeHint().height();
    view.resize(wide, std::max(1, high));
    run.still(view, scale, name);
}

void writePage(RenderRun &run, MonitorSnapshot snapshot, ColorScheme scheme, const std::string &name,
               double width = pageWidth, bool session = false) {
    // Declared before the view and therefore destroyed after it, since the view is built over this
    // store.
    CaldrixStore store(std::move(snapshot));
    BatteryView view(store, store, BatteryView::Options{true, width, session, batteryCards});
    writeView(run, view, scheme, name, width);
}

void writeHelp(RenderRun &run, BatteryHelp topic, const BatteryReading &reading, ColorScheme scheme,
               const std::string &name) {
    BatteryHelpView view(topic, reading, true);
    writeView(run, view, scheme, name, std::nullopt);
}

const char *schemeName(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? "dark" : "light";
}

// The stem battery-artwork in dark becomes battery-artwork-dark.png. Without the scheme in the
// name, the second pass would write over the files of the first.
std::string fileName(const std::string &stem, ColorScheme scheme) {
    return stem + "-" + schemeName(scheme) + ".png";
}

} // namespace

MonitorSnapshot fixture(BatteryState state, bool history) {
    MonitorSnapshot snapshot = PreviewRenderer::snapshot(false);
    Date base = snapshot.date;
    // Must be done before the tracker runs, as every observe call below is given these groups. The
    // value is not shared out within a group: two processes in group 0 carry 42.8 each.
    for (std::size_t index = 0; index < snapshot.groups.size(); ++index)
        for (ProcessSample &process : snapshot.groups[index].processes) {
            process.energyImpact = impacts[index % impacts.size()];
            process.instantaneousEnergyImpact = impacts[index % impacts.size()];
        }
    BatteryTracker tracker{BatteryArchive{}};
    // Each reading's own date also serves as the time of observation, so the tracker is told of
    // ten minutes passing although the loop runs at once.
    if (history)
        for (int k = 0; k <= 120; ++k) {
            BatteryReading reading = historyReading(base, k);
            tracker.observe(reading, snapshot.groups, reading.date);
        }
    // Observed at base + 1, one second after the last history step. Without history this is the
    // only reading the tracker gets.
    BatteryDashboard dashboard = tracker.observe(finalReading(base, state), snapshot.groups, base + 1);
    // Overwrites whatever the tracker worked out, so the figure is the same with and without
    // history.
    dashboard.dischargeWatts = state == BatteryState::onBattery ? std::optional<double>(14.8) : std::nullopt;
    // Done after the last observe, so the tracker has no part in the synthetic points. The archive
    // is edited as a local object and then put back.
    if (history) {
        BatteryArchive archive = dashboard.archive();
        addSyntheticHistory(archive, base);
        dashboard.setArchive(std::move(archive));
    }
    snapshot.battery = std::move(dashboard);
    return snapshot;
}

std::unique_ptr<QWidget> artworkExamples() {
    auto sheet = std::make_unique<CardSheet>();
    auto *stack = new QVBoxLayout(sheet.get());
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(20);
    const std::array<std::pair<BatteryState, const char *>, 4> states{{{BatteryState::charging, "Charging"},
                                                                       {BatteryState::onBattery, "On battery"},
                                                                       {BatteryState::charged, "Fully charged"},
                                                                       {BatteryState::pluggedIn, "Plugged in"}}};
    for (const auto &[state, title] : states) {
        auto *row = new QHBoxLayout;
        row->setSpacing(20);
        row->addWidget(glyph(state == BatteryState::charged ? 100 : 58, state), 0, Qt::AlignVCenter);
        auto *label = new PaletteLabel(Fonts::rounded(15, QFont::DemiBold), Palette::primary, PaletteLabel::Fit::line);
        label->setText(QString::fromUtf8(title));
        row->addWidget(label, 0, Qt::AlignVCenter);
        row->addStretch(1);
        // The row's widgets have no parent until this call, which places them on the sheet and so
        // gives it ownership of them.
        stack->addLayout(row);
    }
    auto *last = new QHBoxLayout;
    last->setSpacing(20);
    last->addWidget(glyph(12, BatteryState::onBattery), 0, Qt::AlignVCenter);
    last->addWidget(glyph(0, BatteryState::onBattery), 0, Qt::AlignVCenter);
    last->addWidget(glyph(std::nullopt, BatteryState::pluggedIn), 0, Qt::AlignVCenter);
    last->addStretch(1);
    stack->addLayout(last);
    stack->addStretch(1);
    return sheet;
}

int render(const std::string &folder) {
    RenderOutputFolder output = renderOutputFolder(QString::fromStdString(folder));
    RenderRun run(output.path);
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        // The application-wide choice is set along with the scheme handed to each view, so the two
        // agree during a pass.
        Appearance::shared().setChoice(scheme == ColorScheme::dark ? Appearance::Choice::dark
                                                                   : Appearance::Choice::light);
        writeGlyphSheet(run, scheme, fileName("battery-artwork", scheme));
        for (BatteryState state :
             {BatteryState::onBattery, BatteryState::charging, BatteryState::pluggedIn, BatteryState::charged})
            writePage(run, fixture(state, true), scheme, fileName("battery-" + std::string(rawValue(state)), scheme));
        MonitorSnapshot fresh = fixture(BatteryState::onBattery, false);

        MonitorSnapshot toppingUp = fixture(BatteryState::charging, true);
        // A full battery that is still charging. finalReading pairs 100 only with the charged
        // state and gives 58 here, so this case is made by hand.
        toppingUp.battery.reading.charge = 100;
        toppingUp.battery.reading.minutesToFull = 8;
        toppingUp.battery.reading.watts = 3;
        writePage(run, std::move(toppingUp), scheme, fileName("battery-full-topping-up", scheme));
        writePage(run, fixture(BatteryState::onBattery, true), scheme, fileName("battery-session", scheme), pageWidth,
                  true);
        writePage(run, std::move(fresh), scheme, fileName("battery-new-narrow", scheme), narrowWidth);
        for (BatteryAvailability availability :
             {BatteryAvailability::available, BatteryAvailability::absent, BatteryAvailability::unavailable}) {
            MonitorSnapshot missing = fixture(BatteryState::onBattery, false);
            missing.battery.reading = missingValues(availability);
            std::string stem = availability == BatteryAvailability::available
                                   ? std::string("battery-missing-values")
                                   : "battery-" + std::string(rawValue(availability));
            writePage(run, std::move(missing), scheme, fileName(stem, scheme));
        }
        // The temporary snapshot lives until writeHelp has returned, so the reference to its
        // reading stays valid while the panel is drawn.
        for (BatteryHelp topic : allBatteryHelp)
            writeHelp(run, topic, fixture(BatteryState::onBattery, true).battery.reading, scheme,
                      fileName("help-" + std::string(rawValue(topic)), scheme));
    }
    std::cout << "Rendered battery previews to " << output.path.toStdString() << std::endl;
    return run.status();
}

} // namespace caldrix::BatteryPreviewRenderer
