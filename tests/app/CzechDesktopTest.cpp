// The figures of every page as a Czech and as an English desktop show them:
// in the locale the system reports, or in their fixed form where they have
// one (CPU shares, ungrouped fan speeds), never after the interface language.

#include "app/battery/views/BatteryTiles.h"
#include "app/battery/views/BatteryView.h"
#include "app/components/GroupedForm.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/PaletteLabel.h"
#include "app/detail/DetailItem.h"
#include "app/detail/views/DetailSections.h"
#include "app/flame/views/HallRecords.h"
#include "app/flame/views/HallWeekly.h"
#include "app/flame/views/WeekStat.h"
#include "app/menubar/views/PanelFigures.h"
#include "app/overview/views/MotionMetricCard.h"
#include "app/overview/views/OverviewMetrics.h"
#include "app/settings/views/SettingsView.h"
#include "app/storage/views/ProjectStorageView.h"
#include "app/storage/views/WholeDiskCapacityCard.h"
#include "app/storage/WholeDiskStore.h"
#include "AppFixtures.h"
#include "battery/BatteryFixtures.h"
#include "core/flame/FlameWeek.h"
#include "DesktopLocale.h"
#include "EventLoop.h"
#include "InterfaceDefaults.h"
#include "ScopedEnv.h"
#include "storage/StorageSizes.h"
#include "storage/WholeDiskFakes.h"
#include "WidgetEvents.h"

#include <clocale>
#include <cstdio>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <QLocale>
#include <string>

namespace caldrix {
namespace {

constexpr std::uint64_t desktopGiB = 1ULL << 30;

// One snapshot for every page: whole-machine CPU under 10 %, 12.5 GiB of
// process memory, 2.5 GiB of swap, a fan at 4,100.7 turns, an editor at 20 %
// of one core (2.5 % of eight) with 1.5 GiB, and a battery on its way down.
MonitorSnapshot desktopSnapshot() {
    ApplicationGroup editor = fixtures::applicationGroup(1, "Editor", 20, desktopGiB * 3 / 2);
    ApplicationGroup builder = fixtures::applicationGroup(5, "Builder", 1, desktopGiB * 11);
    MonitorSnapshot snapshot = fixtures::snapshotOf({editor, builder});
    snapshot.systemCPU = 7.46;
    snapshot.physicalMemory = 32 * desktopGiB;
    snapshot.systemMemory = SystemMemorySnapshot{18 * desktopGiB, 2 * desktopGiB, desktopGiB * 5 / 2};
    snapshot.fans.availability = FanAvailability::available;
    snapshot.fans.fans = {Fan{0, 4100.7, 6000}};
    BatteryReading reading = batterytest::readingOf(BatteryState::onBattery, 54.4);
    reading.cycles = 1234;
    snapshot.battery = batterytest::dashboardOf(reading, 6.26);
    return snapshot;
}

FlameArchive desktopRecords() {
    FlameArchive archive;
    archive.timezone = "UTC";
    archive.records["app"] = FlameRecord{"app", "Editor", 7.46, Date::fromUnix(fixtures::nowUnix)};
    archive.records["fan"] = FlameRecord{"fan", FlameRecord::fanLabel, 4100.4, Date::fromUnix(fixtures::nowUnix)};
    archive.records["cleanup"] =
        FlameRecord{"cleanup", FlameRecord::cleanupLabel, 1'500'000'000, Date::fromUnix(fixtures::nowUnix)};
    return archive;
}

FlameWeek desktopWeek() {
    FlameDay day;
    day.date = Date::fromUnix(fixtures::nowUnix - 86'400);
    day.seconds = 7200;
    day.peakCPU = 7.46;
    day.folders = 3;
    day.trashBytes = 2'400'000'000;
    return FlameWeek{day.date, day.date + 7 * 86'400, {day}, 1};
}

std::string shown(const QString &text) {
    return text.toStdString();
}

// Every page's figures, by name, as they show under the desktop in force:
// the pages are made under it.
std::map<std::string, std::string> shownFigures(CaldrixStore &store) {
    const MonitorSnapshot &snapshot = store.snapshot.get();
    std::map<std::string, std::string> figures;

    ObservedValue<bool> compact{false};
    OverviewMetrics tiles(store.snapshot.shared(), true, compact);
    tiles.resize(900, 300);
    settle(tiles);
    using Tile = OverviewMetrics::Tile;
    figures["overview CPU"] = shown(tiles.card(Tile::cpu)->parts().figureText);
    figures["overview memory"] = shown(tiles.card(Tile::memory)->parts().figureText);
    figures["overview swap"] = shown(tiles.card(Tile::memory)->parts().detailLines.join(' '));
    figures["overview fans"] = shown(tiles.card(Tile::fans)->parts().figureText);

    PanelFigures panel;
    panel.showSnapshot(snapshot);
    figures["tray CPU"] = shown(panel.cpu().value);
    figures["tray memory"] = shown(panel.memory().value);
    figures["tray fans"] = shown(panel.fans().value);

    DetailMetrics detail;
    detail.show(DetailItem::lookUp(snapshot, snapshot.groups[0].id, std::nullopt, fixtures::ownUid(),
                                   fixtures::ownPid(), Date::fromUnix(fixtures::nowUnix)),
                snapshot);
    figures["detail CPU"] = shown(detail.cpu()->shownValue());
    figures["detail memory"] = shown(detail.memory()->shownValue());

    HallRecords records;
    records.showRecords(desktopRecords());
    for (RecordCard *card : records.cards())
        figures[std::string("record ") + card->kind().id] = shown(card->valueLabel()->text());
    HallWeekly week([](int) {}, [] {});
    week.showWeek(desktopWeek(), 0, "UTC");
    figures["week Trash"] = shown(week.stats()[1]->shownValue());
    figures["week peak CPU"] = shown(week.peakValue()->text());

    BatteryView battery(store, store);
    battery.resize(900, 800);
    settle(battery);
    figures["battery charge"] = shown(battery.chargeSummary()->percent()->text());
    figures["battery cycles"] = shown(battery.tiles()[1]->value()->text());
    figures["battery drain"] = shown(battery.tiles()[2]->value()->text());

    FixtureTree cache;
    ScopedEnv cacheHome("XDG_CACHE_HOME", cache.root().c_str());
    wholedisk::ScriptedSystem system;
    WholeDiskStore disk(false, system.services());
    WholeDiskCapacityCard card(disk, [] {});
    disk.stage([&](auto &fields) {
        fields.capacity = DiskCapacity("Data", 500 * GB, 167'900'000'000ULL);
        fields.scanning = true;
        fields.itemsChecked = 43'000;
    });
    card.resize(652, card.sizeHint().height());
    settle(card);
    figures["disk used"] = shown(card.usedFigure()->text());
    figures["disk items"] = shown(card.statusText());
    ProjectStorageView projects(store, store.diskStorage(), 800, {});
    projects.resize(800, 900);
    settle(projects);
    figures["projects total"] = shown(projects.totalText());

    SettingsView settings(store);
    settle(settings);
    figures["settings fan"] = shown(settings.fanRows().at(0)->value()->text());
    return figures;
}

// A figure and how it must read: the number as a Czech desktop shows it,
// with its separators, whatever the catalogue's words around it; the whole
// text as an English desktop shows it.
struct DesktopFigure {
    const char *name;
    const char *czechNumber;
    const char *english;
};

// CPU shares keep their full stop, and the tray's and the settings' fan
// speeds their plain digits, in every locale; the other figures follow it.
const DesktopFigure desktopFigures[] = {
    {"overview CPU", "7.5%", "7.5%"},
    {"overview memory", "12,5\u00A0GB", "12.5\u00A0GB"},
    {"overview swap", "2,5\u00A0GB", "32\u00A0GB RAM \u00B7 2.5\u00A0GB swap"},
    {"overview fans", "4\u00A0101", "4,101\u00A0RPM"},
    {"tray CPU", "7.5%", "7.5%"},
    {"tray memory", "12,5\u00A0GB", "12.5\u00A0GB"},
    {"tray fans", "4100", "4100\u00A0RPM"},
    {"detail CPU", "2.5%", "2.5%"},
    {"detail memory", "1,5\u00A0GB", "1.5\u00A0GB"},
    {"record app", "7.5%", "7.5%"},
    {"record fan", "4\u00A0100", "4,100\u00A0RPM"},
    {"record cleanup", "1,5\u00A0GB", "1.5\u00A0GB"},
    {"week Trash", "2,4\u00A0GB", "2.4\u00A0GB"},
    {"week peak CPU", "7.5%", "7.5%"},
    // The sign follows the number directly.
    {"battery charge", "54%", "54%"},
    {"battery cycles", "1\u00A0234", "1,234"},
    {"battery drain", "6,3\u00A0W", "6.3\u00A0W"},
    {"disk used", "332,1\u00A0GB", "332.1\u00A0GB"},
    {"disk items", "43\u00A0000", "Mapping \u00B7 43,000 items checked"},
    // The preview's example scan.
    {"projects total", "5,89\u00A0GB", "5.89\u00A0GB"},
    {"settings fan", "4100", "4100 RPM / 6000 max"},
};

// A store over fakes with the snapshot every page shows. Its harness sets
// English as it starts: a desktop comes after it.
class CzechDesktopFigures : public ::testing::Test {
protected:
    CzechDesktopFigures() { harness.store->setSnapshot(desktopSnapshot()); }

    std::map<std::string, std::string> shownAs(AppLanguage language, const char *locale) {
        DesktopLocale desktop(language, locale);
        return shownFigures(*harness.store);
    }

    static void expectCzechNumbers(const std::map<std::string, std::string> &figures) {
        for (const DesktopFigure &figure : desktopFigures) {
            SCOPED_TRACE(figure.name);
            ASSERT_TRUE(figures.contains(figure.name));
            EXPECT_NE(figures.at(figure.name).find(figure.czechNumber), std::string::npos) << figures.at(figure.name);
        }
    }

    fixtures::StoreHarness harness{desktopSnapshot()};
};

TEST_F(CzechDesktopFigures, ReadWithCzechSeparatorsOrTheirFixedForm) {
    expectCzechNumbers(shownAs(AppLanguage::czech, CzechDesktop::czechDesktopLocale));
}

TEST_F(CzechDesktopFigures, ReadInEnglishOnAnEnglishDesktop) {
    std::map<std::string, std::string> figures = shownAs(AppLanguage::english, "en_US.UTF-8");
    for (const DesktopFigure &figure : desktopFigures) {
        SCOPED_TRACE(figure.name);
        ASSERT_TRUE(figures.contains(figure.name));
        EXPECT_EQ(figures[figure.name], figure.english);
    }
}

// The interface language chooses words, never separators.
TEST_F(CzechDesktopFigures, FollowTheDesktopNotTheInterfaceLanguage) {
    expectCzechNumbers(shownAs(AppLanguage::english, CzechDesktop::czechDesktopLocale));
    std::map<std::string, std::string> czechWords = shownAs(AppLanguage::czech, "en_US.UTF-8");
    for (const char *name : {"overview memory", "battery drain", "record cleanup", "disk used"})
        EXPECT_EQ(czechWords[name].find(','), std::string::npos) << name << ": " << czechWords[name];
    EXPECT_NE(czechWords["battery cycles"].find("1,234"), std::string::npos) << czechWords["battery cycles"];
}

// What the scope sets, and that it leaves nothing behind: the cases of a
// program may share one process.
TEST(CzechDesktopScope, SetsTheWholeProcessAndPutsItBack) {
    InterfaceDefaults interface;
    ScopedEnv lcAll("LC_ALL", nullptr);
    ScopedEnv lang("LANG", "C.UTF-8");
    localeNumbers::setLocaleOverride("en_US");
    const std::string cLocale = std::setlocale(LC_ALL, nullptr);
    const QLocale qtLocale;
    auto written = [] {
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 2.5);
        return std::string(text);
    };
    const std::string writtenBefore = written();
    {
        CzechDesktop czech;
        EXPECT_STREQ(std::getenv("LC_ALL"), "cs_CZ.UTF-8");
        EXPECT_STREQ(std::getenv("LANG"), "cs_CZ.UTF-8");
        EXPECT_EQ(written(), "2,5") << "the C library's own locale";
        EXPECT_EQ(localeNumbers::currentLocale(), "cs_CZ");
        EXPECT_EQ(QLocale().name(), "cs_CZ");
        EXPECT_EQ(AppLocalization::shared().language(), AppLanguage::czech);
    }
    EXPECT_EQ(std::getenv("LC_ALL"), nullptr);
    EXPECT_STREQ(std::getenv("LANG"), "C.UTF-8");
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), cLocale);
    EXPECT_EQ(written(), writtenBefore);
    EXPECT_EQ(localeNumbers::localeOverride(), std::optional<std::string>("en_US"));
    EXPECT_EQ(QLocale(), qtLocale);
    EXPECT_EQ(AppLocalization::shared().language(), AppLanguage::english);
    localeNumbers::setLocaleOverride(std::nullopt);
}

// A desktop whose locale is missing fails the test instead of drawing in the
// C locale.
TEST(CzechDesktopScope, AMissingLocaleFailsTheTest) {
    InterfaceDefaults interface;
    EXPECT_NONFATAL_FAILURE(DesktopLocale missing(AppLanguage::czech, "xx_YY.UTF-8"), "xx_YY.UTF-8 is not installed");
}

} // namespace
} // namespace caldrix
