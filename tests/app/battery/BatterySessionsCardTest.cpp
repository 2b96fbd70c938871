/*
 * Checks the card that lists stored battery sessions: the order and texts of its rows, what
 * choosing a row changes on the page, and how the card folds. Sessions are made at fixed offsets
 * from the fixture time, put into an archive and handed to the page through the store's snapshot.
 * The card is found inside the page's sessions slot, so clicks travel through the real page
 * properties. Status and charge texts are also tested on their own, where odd numbers are easier
 * to feed in.
 */
#include "app/battery/views/BatterySessionsCard.h"

#include "../overview/HelpPanelProbes.h"
#include "app/battery/views/BatteryPageCards.h"
#include "app/battery/views/BatteryView.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/PaletteLabel.h"
#include "AppFixtures.h"
#include "BatteryFixtures.h"
#include "Pictures.h"
#include "WidgetEvents.h"

#include <cmath>
#include <limits>

namespace caldrix {
namespace {

using namespace batterytest;

// The start is counted back from the fixture time and the end follows from the observed seconds.
// With 1 hour and 600 seconds, the session starts 3600 seconds before that time and ends 3000
// seconds before it.
BatterySession sessionAt(double hoursAgo, double observedSeconds, std::optional<double> startCharge = 80,
                         std::optional<double> endCharge = 60) {
    Date start = Date::fromUnix(fixtureUnix) - hoursAgo * 3600;
    return BatterySession(Uuid::random(), start, start + observedSeconds, startCharge, endCharge, observedSeconds, {});
}

class BatterySessions : public ::testing::Test {
protected:
    // Unfolds the list through the page's property and makes the page 1600 high before looking for
    // the card. The result is null if the slot holds no such card.
    BatterySessionsCard *open(BatteryView &page) {
        page.showSessions = true;
        page.resize(900, 1600);
        settle(page);
        return childOf<BatterySessionsCard>(page.cards().sessions);
    }
    // Oldest first: 30, 20 and 1 hours ago. The card lists newest first, so archive index 2 is row
    // 0.
    std::vector<BatterySession> threeSessions() { return {sessionAt(30, 725), sessionAt(20, 3599), sessionAt(1, 600)}; }

    fixtures::StoreHarness harness;
    CaldrixStore &store = *harness.store;
    // Uses the real battery cards instead of blank ones, because the tests need the card's rows
    // and texts.
    BatteryView::Options options{false, 850, false, batteryCards};
};

TEST_F(BatterySessions, ListsTheStoredSessionsNewestFirstWithTheOpenOneRecording) {
    BatteryArchive archive;
    archive.sessions = threeSessions();
    // The second argument names the open session. Its row reads "Recording now" in place of its
    // 600 seconds as minutes.
    store.setSnapshot(archiveSnapshot(archive, archive.sessions[2].id));
    BatteryView page(store, store, options);
    BatterySessionsCard *card = open(page);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->count()->text(), "3");
    std::vector<BatterySessionRow *> rows = card->rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->session(), archive.sessions[2].id);
    EXPECT_EQ(rows[1]->session(), archive.sessions[1].id);
    EXPECT_EQ(rows[2]->session(), archive.sessions[0].id);
    EXPECT_EQ(rows[0]->statusText(), "Recording now");
    // Minutes are cut, not rounded: 3599 seconds is 59.98 minutes and shows 59, and 725 seconds is
    // 12.08 and shows 12.
    EXPECT_EQ(rows[1]->statusText(), "59\u00A0min monitored");
    EXPECT_EQ(rows[2]->statusText(), "12\u00A0min monitored");
    EXPECT_EQ(rows[0]->chargeText(), "80% → 60%");
    EXPECT_FALSE(card->firstSession()->isVisible());
    EXPECT_TRUE(card->footnote()->isVisible());
    for (BatterySessionRow *row : rows)
        EXPECT_EQ(row->symbol(), "chevron.right");
}

TEST_F(BatterySessions, StatusAndChargeTexts) {
    struct Case {
        const char *name;
        double observed;
        std::optional<double> endCharge;
        const char *status;
        const char *charge;
    };
    // Lengths that are not a number, infinite or far too large all show a dash, as does a missing
    // end charge. Long sessions stay in minutes, so 7200 seconds reads 120.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"underAMinute", 59, 60, "0\u00A0min monitored", "80% → 60%"},
        {"justUnderAnHour", 3599, 60, "59\u00A0min monitored", "80% → 60%"},
        {"twoHoursStayMinutes", 7200, 60, "120\u00A0min monitored", "80% → 60%"},
        {"notANumber", nan, std::nullopt, "—\u00A0min monitored", "80% → —"},
        {"outOfRange", 1e300, std::nullopt, "—\u00A0min monitored", "80% → —"},
        {"infinite", INFINITY, 60, "—\u00A0min monitored", "80% → 60%"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The session is built with zero seconds and the observed length is replaced afterwards,
        // which keeps the infinite and not-a-number values out of its end date.
        BatterySession session = sessionAt(1, 0, 80, c.endCharge);
        session.observedSeconds = c.observed;
        // A fresh random id stands for some other open session, so the text takes the monitored
        // form.
        EXPECT_EQ(sessionTexts::status(session, Uuid::random()), c.status);
        EXPECT_EQ(sessionTexts::charge(session), c.charge);
    }
}

TEST_F(BatterySessions, ChoosingARowPicksItsSessionForTheImpactCard) {
    BatteryArchive archive;
    archive.sessions = threeSessions();
    store.setSnapshot(archiveSnapshot(archive));
    BatteryView page(store, store, options);
    BatterySessionsCard *card = open(page);
    // Switched on first, so that the click has to switch it off again.
    page.allApps = true;
    int periodChanges = 0, selectionChanges = 0;
    // The counters are declared before the subscriptions, so they outlive the observers that refer
    // to them.
    Subscription periodSeen = page.impactPeriod.observe([&] { ++periodChanges; });
    Subscription selectionSeen = page.selectedSession.observe([&] { ++selectionChanges; });

    card->rows()[1]->click();
    EXPECT_EQ(page.selectedSession.get(), archive.sessions[1].id);
    EXPECT_EQ(page.impactPeriod.get(), "On battery");
    EXPECT_FALSE(page.allApps.get());
    // The rows are read again after the click, so the check holds whether the card updates its
    // rows or replaces them.
    std::vector<BatterySessionRow *> rows = card->rows();
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t at = 0; at < rows.size(); ++at) {
        SCOPED_TRACE(at);
        EXPECT_EQ(rows[at]->symbol(), at == 1 ? "checkmark.circle.fill" : "chevron.right");
        EXPECT_DOUBLE_EQ(rows[at]->fillOpacity(), at == 1 ? 0.08 : 0.025);
    }
    EXPECT_TRUE(page.showSessions.get());

    // Choosing the row that is already picked must notify nobody and must not unpick it. The
    // counts are compared with their values just before the second click, so earlier notifications
    // do not matter.
    int periodsBefore = periodChanges, selectionsBefore = selectionChanges;
    card->rows()[1]->click();
    EXPECT_EQ(periodChanges, periodsBefore);
    EXPECT_EQ(selectionChanges, selectionsBefore);
    EXPECT_EQ(card->rows()[1]->symbol(), "checkmark.circle.fill");
}

TEST_F(BatterySessions, CollapsedShowsOnlyTheLabelAndCount) {
    store.setSnapshot(archiveSnapshot({}));
    BatteryView page(store, store, options);
    page.resize(900, 1600);
    settle(page);
    auto *card = childOf<BatterySessionsCard>(page.cards().sessions);
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->disclosure()->content()->isVisible());
    EXPECT_TRUE(card->count()->isVisible());
    EXPECT_EQ(card->count()->text(), "0");
    // The click goes through the header, so this covers the way from the widget to the property;
    // open() covers the other way.
    card->disclosure()->header()->click();
    EXPECT_TRUE(page.showSessions.get());
    settle(page);
    EXPECT_TRUE(card->disclosure()->content()->isVisible());
    EXPECT_TRUE(card->firstSession()->isVisible());
    EXPECT_EQ(card->firstSession()->text(), "Your first session will appear when you use your computer on battery.");
}

TEST_F(BatterySessions, CzechMinutes) {
    helppanels::CzechInterface czech;
    EXPECT_EQ(sessionTexts::status(sessionAt(1, 725), std::nullopt), "12\u00A0min sledováno");
}

TEST_F(BatterySessions, Pictures) {
    BatteryArchive archive;
    archive.sessions = threeSessions();
    // The oldest session loses its end charge. Together with the open session and the row clicked
    // below, the picture then holds a recording row, a chosen row and one with a dash.
    archive.sessions[0].endCharge.reset();
    store.setSnapshot(archiveSnapshot(archive, archive.sessions[2].id));
    BatteryView page(store, store, options);
    BatterySessionsCard *card = open(page);
    card->rows()[1]->click();
    settle(page);
    // The height is taken from the card's own size hint, so the picture's size follows its content
    // at a width of 560.
    page.cards().sessions->resize(560, page.cards().sessions->sizeHint().height());
    artwork::writePictures(*page.cards().sessions, "sessions", "battery-cards");
}

} // namespace
} // namespace caldrix
