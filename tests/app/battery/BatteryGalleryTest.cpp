// Pictures of the Battery page, its glyphs and help panels, light and dark,
// under battery/ for a person to look at.

#include "app/battery/views/BatteryArtwork.h"
#include "app/battery/views/BatteryHelpView.h"
#include "app/battery/views/BatteryPageCards.h"
#include "app/battery/views/BatteryView.h"
#include "app/components/Fonts.h"
#include "app/components/PaletteLabel.h"
#include "app/render/BatteryPreviewRenderer.h"
#include "AppFixtures.h"
#include "BatteryFixtures.h"
#include "DesktopLocale.h"
#include "Pictures.h"
#include "WidgetEvents.h"

#include <algorithm>
#include <QGridLayout>
#include <vector>

namespace caldrix {
namespace {

using namespace batterytest;

// A render of the page over a preview store at width, with the page's own
// cards and the fixture applications' icons.
void writePage(MonitorSnapshot snapshot, const std::string &name, double width = 850) {
    // Store and icons are declared before the page, so they are still there when the page is
    // destroyed.
    fixtures::StoreHarness preview(std::move(snapshot));
    fixtures::FixtureIcons icons;
    BatteryView page(*preview.store, *preview.store, {true, width, false, batteryCards});
    int side = static_cast<int>(width);
    // The height depends on how the content wraps at this width, so the page is first laid out at
    // a provisional 600 and only then asked for its real height.
    page.resize(side, 600);
    settle(page);
    // At least 200 high, however little the page reports. The second settle lets the new size take
    // effect before the picture is taken.
    page.resize(side, std::max(200, page.heightForWidth(side)));
    settle(page);
    artwork::writePictures(page, name, "battery");
}

// The battery renders' fixture (applications with their impacts, recorded
// sessions) with the reading replaced, as the renders' missing-values pages do.
MonitorSnapshot withReading(BatteryDashboard dashboard) {
    // Only the reading, the drain and the warning are replaced. The fixture's applications,
    // archive and current session stay, so a page without a battery still has its other cards
    // filled.
    MonitorSnapshot snapshot = BatteryPreviewRenderer::fixture(BatteryState::onBattery, false);
    snapshot.battery.reading = dashboard.reading;
    snapshot.battery.dischargeWatts = dashboard.dischargeWatts;
    snapshot.battery.warning = dashboard.warning;
    return snapshot;
}

TEST(BatteryGallery, Pages) {
    InterfaceDefaults interface;
    for (BatteryState state :
         {BatteryState::onBattery, BatteryState::charging, BatteryState::charged, BatteryState::pluggedIn})
        writePage(BatteryPreviewRenderer::fixture(state, true), "page-" + std::string(rawValue(state)));
    writePage(withReading(absentDashboard()), "page-absent");
    writePage(withReading(unavailableDashboard(true)), "page-unavailable");
    // The narrow page also carries the warning and the service condition, so the longest extra
    // texts meet the tightest width.
    BatteryDashboard warned = onBatteryDashboard();
    warned.warning = "Battery history could not be saved. Live readings still work.";
    warned.reading.condition = BatteryCondition::service;
    writePage(withReading(warned), "page-narrow", 620);
}

TEST(BatteryGallery, PageInCzech) {
    // English until Czech is chosen.
    fixtures::StoreHarness preview(BatteryPreviewRenderer::fixture(BatteryState::onBattery, true));
    fixtures::FixtureIcons icons;
    // Comes before the page so that its texts are created in Czech, and is destroyed after it.
    CzechDesktop czech;
    BatteryView page(*preview.store, *preview.store, {true, 850, false, batteryCards});
    page.resize(850, 600);
    settle(page);
    page.resize(850, page.heightForWidth(850));
    settle(page);
    // This test writes its single picture itself and not through writePictures, so it sets the
    // scheme and the filled background here.
    Palette::setScheme(&page, ColorScheme::light);
    page.setAutoFillBackground(true);
    // Keeps a focus mark out of the picture; there may be no focused widget, hence the check.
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
    std::vector<PaletteLabel *> captions;
    for (BatteryState state :
         {BatteryState::onBattery, BatteryState::charging, BatteryState::charged, BatteryState::pluggedIn}) {
        // The grid hands its widgets to the sheet, which owns and deletes them, so the pointers in
        // captions are good as long as the sheet lives.
        auto *caption = new PaletteLabel(Fonts::system(11, QFont::DemiBold), Palette::secondary);
        caption->setText(QString::fromStdString(std::string(title(state))));
        grid->addWidget(caption, line, 0);
        captions.push_back(caption);
        // Charged is drawn at 100, since 64 would contradict the state.
        std::optional<double> usual = state == BatteryState::charged ? 100.0 : 64.0;
        int column = 1;
        // 12 is under the low limit of 20, so it turns orange in the on-battery row alone. The
        // last entry has no value and draws the question mark in each row.
        for (std::optional<double> charge :
             {usual, std::optional<double>(12), std::optional<double>(0), std::optional<double>()}) {
            // Built as a render, so it holds still and the picture does not depend on when it is
            // taken.
            auto *glyph = new BatteryArtwork(charge, state, true, false);
            glyph->setFixedSize(82, 45);
            grid->addWidget(glyph, line, column++);
        }
        ++line;
    }
    settle(sheet);
    // Shown alone, a window keeps within two thirds of the screen.
    sheet.resize(sheet.sizeHint());
    settle(sheet);
    // A caption narrower than its size hint would be cut off in the picture.
    for (PaletteLabel *caption : captions)
        EXPECT_GE(caption->width(), caption->sizeHint().width()) << caption->text().toStdString();
    artwork::writePictures(sheet, "glyphs", "battery");
}

TEST(BatteryGallery, HelpPanels) {
    InterfaceDefaults interface;
    // Starts from the shared charging reading and adds the adapter power and temperature it lacks;
    // the cycle count goes from 412 to four digits to try a longer number.
    BatteryReading reading = readingOf(BatteryState::charging, 64);
    reading.adapterWatts = 96;
    reading.temperature = 31;
    reading.cycles = 1234;
    // Runs over the full list of topics, so a topic added to it gets its picture without a change
    // here.
    for (BatteryHelp topic : allBatteryHelp) {
        BatteryHelpView view(topic, reading, true);
        settle(view);
        artwork::writePictures(view, "help-" + std::string(rawValue(topic)), "battery");
    }
}

} // namespace
} // namespace caldrix
