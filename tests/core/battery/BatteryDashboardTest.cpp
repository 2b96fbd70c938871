/*
 * Checks how a BatteryDashboard is built, copied and given a new archive, both on its own and as
 * the battery member of a MonitorSnapshot. Two helpers spell out an empty reading and an empty
 * archive, and a third builds an archive with one point so that a replaced archive can be told
 * from an empty one. Tests of the placeholder's date install a WallClock::Override before
 * constructing anything, because the date is taken at construction. The sharing tests call
 * setArchive on one dashboard and then look at another one, whose archive must not have changed.
 */
#include "core/battery/BatteryDashboard.h"

#include "core/base/WallClock.h"
#include "core/monitor/MonitorSnapshot.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace caldrix {
namespace {

// An empty reading still carries a state, pluggedIn, and a condition, unknown; only its figures
// are absent. For the optional figures EXPECT_FALSE tests presence, so a figure that is present
// with the value 0 fails here.
void expectEmptyReading(const BatteryReading &r, Date date) {
    EXPECT_EQ(r.date, date);
    EXPECT_EQ(r.availability, BatteryAvailability::unavailable);
    EXPECT_EQ(r.state, BatteryState::pluggedIn);
    EXPECT_EQ(r.condition, BatteryCondition::unknown);
    EXPECT_FALSE(r.lowPowerMode);
    EXPECT_FALSE(r.charge);
    EXPECT_FALSE(r.health);
    EXPECT_FALSE(r.cycles);
    EXPECT_FALSE(r.fullCapacity);
    EXPECT_FALSE(r.designCapacity);
    EXPECT_FALSE(r.watts);
    EXPECT_FALSE(r.temperature);
    EXPECT_FALSE(r.minutesRemaining);
    EXPECT_FALSE(r.minutesToFull);
    EXPECT_FALSE(r.adapterWatts);
}

void expectEmptyArchive(const BatteryArchive &archive) {
    EXPECT_EQ(archive.version, 1);
    EXPECT_TRUE(archive.points.empty());
    EXPECT_TRUE(archive.health.empty());
    EXPECT_TRUE(archive.sessions.empty());
}

// Each call draws a new random id, so tests that compare archives keep one result in a variable
// rather than calling this twice with the same charge.
BatteryArchive archiveWithOnePoint(double charge) {
    BatteryArchive archive;
    archive.points.push_back(BatteryPoint{Date{10}, charge, BatteryState::onBattery, -6.5, Uuid::random()});
    return archive;
}

TEST(BatteryDashboardPlaceholder, NewSnapshotCarriesIt) {
    const Date now{700000000.25};
    // The clock has to be replaced before the snapshot exists, since building the snapshot is what
    // dates its reading.
    WallClock::Override clock([now] { return now; });
    MonitorSnapshot snapshot(MonitorSnapshot::Fields{});

    expectEmptyReading(snapshot.battery.reading, now);
    expectEmptyArchive(snapshot.battery.archive());
    EXPECT_FALSE(snapshot.battery.currentSessionID);
    EXPECT_FALSE(snapshot.battery.dischargeWatts);
    EXPECT_FALSE(snapshot.battery.warning);
}

TEST(BatteryDashboardPlaceholder, DatedAtEachConstruction) {
    Date now{100};
    // Captured by reference, so assigning to now moves the clock without installing another
    // override.
    WallClock::Override clock([&now] { return now; });
    BatteryDashboard first = BatteryDashboard::placeholder();
    now = Date{250.5};
    BatteryDashboard second = BatteryDashboard::placeholder();
    MonitorSnapshot snapshot(MonitorSnapshot::Fields{});

    // Still 100 although the clock has moved to 250.5: the date is stored once, not read from the
    // clock on access.
    EXPECT_EQ(first.reading.date, Date{100});
    EXPECT_EQ(second.reading.date, Date{250.5});
    EXPECT_EQ(snapshot.battery.reading.date, Date{250.5});
}

TEST(BatteryDashboardPlaceholder, ReplacingOneArchiveLeavesLaterPlaceholdersEmpty) {
    BatteryDashboard first = BatteryDashboard::placeholder();
    // If placeholders shared one empty archive and this changed it in place, the second
    // placeholder would come out with a point in it.
    first.setArchive(archiveWithOnePoint(50));
    BatteryDashboard second = BatteryDashboard::placeholder();

    EXPECT_EQ(first.archive().points.size(), 1u);
    expectEmptyArchive(second.archive());
}

TEST(BatteryDashboardConstruction, OnlyReadingAndArchiveLeavesTheRestAbsent) {
    const BatteryReading reading = BatteryReading::empty(Date{42}, BatteryAvailability::absent);
    const BatteryArchive archive = archiveWithOnePoint(75);

    BatteryDashboard fromValue(reading, archive);
    BatteryDashboard fromShared(reading, std::make_shared<const BatteryArchive>(archive));
    // One loop holds both constructors to the same results; the trace tells which of them failed.
    for (const BatteryDashboard *d : {&fromValue, &fromShared}) {
        SCOPED_TRACE(d == &fromValue ? "archive by value" : "shared archive");
        EXPECT_EQ(d->reading.date, Date{42});
        EXPECT_EQ(d->reading.availability, BatteryAvailability::absent);
        EXPECT_EQ(d->archive(), archive);
        EXPECT_FALSE(d->currentSessionID);
        EXPECT_FALSE(d->dischargeWatts);
        EXPECT_FALSE(d->warning);
    }
}

TEST(BatteryDashboardConstruction, HoldsEveryField) {
    const Uuid session = Uuid::random();
    const std::string warning = "Battery history could not be saved. Live readings still work.";
    BatteryDashboard d(BatteryReading::empty(Date{7}, BatteryAvailability::unavailable), archiveWithOnePoint(60),
                       session, 4.5, warning);

    EXPECT_EQ(d.reading.date, Date{7});
    // Fatal on purpose, because the next line indexes points[0].
    ASSERT_EQ(d.archive().points.size(), 1u);
    EXPECT_EQ(d.archive().points[0].charge, 60);
    EXPECT_EQ(d.currentSessionID, session);
    EXPECT_EQ(d.dischargeWatts, 4.5);
    EXPECT_EQ(d.warning, warning);
}

TEST(BatteryDashboardConstruction, NullSharedArchiveBecomesEmpty) {
    // A null pointer is replaced by an empty archive, so archive() has an object to return after
    // construction and, below, after setArchive.
    BatteryDashboard d(BatteryReading::empty(Date{0}, BatteryAvailability::unavailable),
                       std::shared_ptr<const BatteryArchive>());
    ASSERT_NE(d.sharedArchive(), nullptr);
    expectEmptyArchive(d.archive());

    d.setArchive(std::shared_ptr<const BatteryArchive>());
    ASSERT_NE(d.sharedArchive(), nullptr);
    expectEmptyArchive(d.archive());
}

TEST(BatteryDashboardCopy, KeepsItsArchiveWhenTheOriginalIsReplaced) {
    const BatteryArchive before = archiveWithOnePoint(40);
    const BatteryArchive after = archiveWithOnePoint(90);
    BatteryDashboard original(BatteryReading::empty(Date{1}, BatteryAvailability::unavailable), before);
    BatteryDashboard copy = original;

    original.setArchive(after);
    EXPECT_EQ(copy.archive(), before);
    EXPECT_EQ(original.archive(), after);

    // The same check through the setArchive overload that takes a shared pointer.
    original.setArchive(std::make_shared<const BatteryArchive>(archiveWithOnePoint(10)));
    EXPECT_EQ(copy.archive(), before);
}

TEST(BatteryDashboardCopy, CopiedSnapshotKeepsItsArchive) {
    MonitorSnapshot original(MonitorSnapshot::Fields{});
    original.battery.setArchive(archiveWithOnePoint(40));
    const BatteryArchive before = original.battery.archive();
    MonitorSnapshot copy = original;

    original.battery.setArchive(archiveWithOnePoint(90));
    EXPECT_EQ(copy.battery.archive(), before);
    // Confirms that the replacement took effect; without it the check on the copy would also pass
    // if setArchive did nothing.
    EXPECT_NE(original.battery.archive(), before);
}

} // namespace
} // namespace caldrix
