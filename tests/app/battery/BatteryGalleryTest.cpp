// Pictures of the Battery page, its glyphs and help panels, light and dark,
// under battery/ for a person to look at.

#include "../lists/ListFixtures.h"
#include "app/battery/views/BatteryArtwork.h"
#include "app/battery/views/BatteryHelpView.h"
#include "app/battery/views/BatteryView.h"
#include "app/components/Fonts.h"
#include "app/components/PaletteLabel.h"
#include "BatteryFixtures.h"
#include "DesktopLocale.h"
#include "WidgetEvents.h"

#include <QGridLayout>

namespace caldrix {
namespace {

using namespace batterytest;

BatteryDashboard chargingDashboard() {
    BatteryReading reading = readingOf(BatteryState::charging, 64);
    reading.minutesToFull = 48;
    reading.watts = 27.4;
    return dashboardOf(reading);
}

BatteryDashboard chargedDashboard() {
    BatteryReading reading = readingOf(BatteryState::charging, 99.7);
    reading.watts = 0.4;
    return dashboardOf(reading);
}

BatteryDashboard pluggedInDashboard() {
    BatteryReading reading = readingOf(BatteryState::pluggedIn, 80);
    reading.watts = 0;
    reading.lowPowerMode = true;
    return dashboardOf(reading);
}

// A render of the page over a preview store at width.
void writePage(const BatteryDashboard &dashboard, const std::string &name, double width = 850) {
    lists::StoreHarness preview(snapshotOf(dashboard));
    BatteryView page(*preview.store, {true, width, false, {}});
    int side = static_cast<int>(width);
    page.resize(side, 600);
    settle(page);
    page.resize(side, std::max(200, page.heightForWidth(side)));
    settle(page);
    artwork::writePictures(page, name, "battery");
}

TEST(BatteryGallery, Pages) {
    InterfaceDefaults interface;
    BatteryDashboard warned = onBatteryDashboard();
    writePage(onBatteryDashboard(), "page-onBattery");
    writePage(chargingDashboard(), "page-charging");
    writePage(chargedDashboard(), "page-charged");
    writePage(pluggedInDashboard(), "page-pluggedIn");
    writePage(absentDashboard(), "page-absent");
    writePage(unavailableDashboard(true), "page-unavailable");
    warned.warning = "Battery history could not be saved. Live readings still work.";
    warned.reading.condition = BatteryCondition::service;
    writePage(warned, "page-narrow", 620);
}

TEST(BatteryGallery, PageInCzech) {
    lists::StoreHarness preview(snapshotOf(onBatteryDashboard())); // English until Czech is chosen
    CzechDesktop czech;
    BatteryView page(*preview.store, {true, 850, false, {}});
    page.resize(850, 600);
    settle(page);
    page.resize(850, page.heightForWidth(850));
    settle(page);
    Palette::setScheme(&page, ColorScheme::light);
    page.setAutoFillBackground(true);
    if (QWidget *focused = page.focusWidget())
        focused->clearFocus();
    EXPECT_TRUE(PreviewRenderer::write(
        page, QString::fromStdString(testOutputPath("battery/page-onBattery-cs-light.png").string()), 2));
}

// Every state at a usual charge, then at 12 %, empty and unknown.
TEST(BatteryGallery, Glyphs) {
    InterfaceDefaults interface;
    QWidget sheet;
    auto *grid = new QGridLayout(&sheet);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(16);
    int line = 0;
    for (BatteryState state :
         {BatteryState::onBattery, BatteryState::charging, BatteryState::charged, BatteryState::pluggedIn}) {
        auto *caption = new PaletteLabel(Fonts::system(11, QFont::DemiBold), Palette::secondary);
        caption->setText(QString::fromStdString(std::string(title(state))));
        grid->addWidget(caption, line, 0);
        std::optional<double> usual = state == BatteryState::charged ? 100.0 : 64.0;
        int column = 1;
        for (std::optional<double> charge : {usual, std::optional<double>(12), std::optional<double>(0),
                                             std::optional<double>()}) {
            auto *glyph = new BatteryArtwork(charge, state, true, false);
            glyph->setFixedSize(82, 45);
            grid->addWidget(glyph, line, column++);
        }
        ++line;
    }
    settle(sheet);
    artwork::writePictures(sheet, "glyphs", "battery");
}

TEST(BatteryGallery, HelpPanels) {
    InterfaceDefaults interface;
    BatteryReading reading = readingOf(BatteryState::charging, 64);
    reading.adapterWatts = 96;
    reading.temperature = 31;
    reading.cycles = 1234;
    for (BatteryHelp topic : allBatteryHelp) {
        BatteryHelpView view(topic, reading, true);
        settle(view);
        artwork::writePictures(view, "help-" + std::string(rawValue(topic)), "battery");
    }
}

} // namespace
} // namespace caldrix
