/*
 * Checks the card that ranks apps by their energy impact, either now or over a battery session.
 * The batteryImpact functions, which choose the session, build the rows and scale the bars, are
 * partly tested directly and partly through the card. For the card, a test stores a snapshot with
 * groups and sessions, sets the page's period and selection, and lets cardOf() lay the page out
 * and return the card. Clicks on the card are then checked against the state of the page or the
 * store. The last test writes pictures.
 */
#include "app/battery/views/BatteryImpactCard.h"

#include "app/battery/views/BatteryHistoryCards.h"
#include "app/battery/views/BatteryPageCards.h"
#include "app/battery/views/BatteryView.h"
#include "app/components/LazyRowList.h"
#include "app/components/SegmentedPicker.h"
#include "AppFixtures.h"
#include "BatteryFixtures.h"
#include "Pictures.h"
#include "RenderingApplication.h"
#include "WidgetEvents.h"

#include <cmath>
#include <limits>
#include <map>
#include <QAbstractButton>

namespace caldrix {
namespace {

using namespace batterytest;
using batteryImpact::Row;

// A group of one process per estimate (absent: a process without one).
ApplicationGroup groupOf(std::string id, std::string name, std::vector<std::optional<double>> estimates) {
    ApplicationGroup group;
    group.id = std::move(id);
    group.name = std::move(name);
    group.kind = GroupKind::application;
    for (std::optional<double> estimate : estimates) {
        // A process without an estimate is still added. It is what makes a group's reading partial
        // when others in the group have one.
        ProcessSample process;
        process.energyImpact = estimate;
        group.processes.push_back(process);
    }
    return group;
}

// With the defaults there are no sessions and none is open, which is enough for the tests of the
// present ranking.
MonitorSnapshot withGroups(std::vector<ApplicationGroup> groups, BatteryArchive archive = {},
                           std::optional<Uuid> current = std::nullopt) {
    MonitorSnapshot snapshot = archiveSnapshot(std::move(archive), current);
    snapshot.groups = std::move(groups);
    return snapshot;
}

std::vector<std::string> idsOf(const std::vector<Row> &rows) {
    std::vector<std::string> ids;
    for (const Row &row : rows)
        ids.push_back(row.id);
    return ids;
}

BatterySession sessionOf(double observed, std::vector<std::pair<std::string, double>> apps, double hoursAgo = 1) {
    std::map<std::string, BatteryAppImpact> impacts;
    for (auto &[id, score] : apps)
        impacts[id] = BatteryAppImpact{id, "App " + id, score * observed, false};
    // hoursAgo sets the start. The end follows from the observed seconds, so the session has no
    // unobserved gaps.
    Date start = Date::fromUnix(fixtureUnix) - hoursAgo * 3600;
    return BatterySession(Uuid::random(), start, start + observed, 90, 80, observed, std::move(impacts));
}

std::vector<std::optional<double>> one(double estimate) {
    return {estimate};
}

class BatteryImpact : public ::testing::Test {
protected:
    // Set the page's period, selection and expansion before calling this if the first layout is to
    // show them. The card belongs to the page and must not be used after it.
    BatteryImpactCard *cardOf(BatteryView &page) {
        page.resize(900, 1600);
        settle(page);
        return childOf<BatteryImpactCard>(page.cards().impact);
    }

    fixtures::StoreHarness harness;
    // Bound to the harness above, which therefore has to be declared first.
    CaldrixStore &store = *harness.store;
    // A live page of 850, so two columns, that starts with the present ranking.
    BatteryView::Options options{false, 850, false, batteryCards};
};

TEST_F(BatteryImpact, NowRanksByEstimateThenByIdWithZeroLastAndAbsentLeftOut) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The groups b and c tie at 5, and their names are in the opposite order to their ids, so the
    // expected b before c proves that the id decides. A group without any estimate is left out,
    // while one that isn't a number stays and goes last, after zero.
    MonitorSnapshot snapshot = withGroups({groupOf("c", "Alpha", one(5)), groupOf("zero", "Zero", one(0)),
                                           groupOf("b", "Zulu", one(5)), groupOf("none", "None", {std::nullopt}),
                                           groupOf("nan", "Broken", one(nan)), groupOf("top", "Top", one(9))});
    EXPECT_EQ(idsOf(batteryImpact::nowRows(snapshot)), (std::vector<std::string>{"top", "b", "c", "zero", "nan"}));

    // An error empties the ranking although the groups still hold their estimates, so old numbers
    // aren't shown as current.
    snapshot.error = "sampling failed";
    EXPECT_TRUE(batteryImpact::nowRows(snapshot).empty());
    snapshot.groups.push_back(groupOf("partial", "Partial", {1.0, std::nullopt}));
    store.setSnapshot(snapshot);
    BatteryView page(store, store, options);
    BatteryImpactCard *card = cardOf(page);
    ASSERT_NE(card, nullptr);
    // The message takes the place of the rows, between the caption and the note on missing
    // readings.
    EXPECT_EQ(card->shownTexts(),
              (std::vector<QString>{"Estimated impact · 30-second average", "Collecting app readings…",
                                    "Some app or system readings aren’t available."}));
}

TEST_F(BatteryImpact, ChoosesTheSelectedThenTheOpenThenTheNewestSession) {
    BatteryArchive archive;
    // Stored oldest first, three, two and one hours before the fixture date. The middle one serves
    // as the open session, so that open and newest are different answers.
    archive.sessions = {sessionOf(600, {{"a", 1}}, 3), sessionOf(600, {{"a", 1}}, 2), sessionOf(600, {{"a", 1}}, 1)};
    // References into the vector. They hold because the archive isn't changed afterwards and the
    // calls below work on a copy.
    const Uuid &older = archive.sessions[0].id, &open = archive.sessions[1].id, &newest = archive.sessions[2].id;
    // An id that no stored session has, used both as a selection and as the open session.
    Uuid gone = Uuid::random();
    struct Case {
        const char *name;
        std::optional<Uuid> current;
        std::optional<Uuid> selected;
        Uuid shown;
        std::vector<QString> texts; // back control, caption, rows…, footnote
    };
    const QString footnote = "Average impact while monitored on battery. Closed apps stay in the list.";
    // A selection wins if it is still stored, then the open session, then the newest one. An id
    // that isn't stored counts as absent. The back control appears just where a valid selection is
    // in force, and its text depends on whether a session is open to go back to.
    const Case cases[] = {
        {"openNothingSelected", open, std::nullopt, open, {"This monitored session", footnote}},
        {"noneOpenNothingSelected", std::nullopt, std::nullopt, newest, {"Last selected session", footnote}},
        {"olderSelectedWhileOpen", open, older, older, {"Back to current session", "Last selected session", footnote}},
        {"selectedNoneOpen", std::nullopt, older, older, {"Back to latest session", "Last selected session", footnote}},
        {"selectedGoneShowsOpen", open, gone, open, {"This monitored session", footnote}},
        {"selectedGoneNoneOpen", std::nullopt, gone, newest, {"Last selected session", footnote}},
        {"openNotStored", gone, std::nullopt, newest, {"Last selected session", footnote}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store.setSnapshot(withGroups({}, archive, c.current));
        // The choice is tested by itself first, so a failure here can be told from one in the
        // card's texts.
        batteryImpact::SessionChoice choice = batteryImpact::session(store.snapshot.get().battery, c.selected);
        ASSERT_TRUE(choice.session.has_value());
        EXPECT_EQ(choice.session->id, c.shown);
        BatteryView page(store, store, options);
        page.impactPeriod = std::string("On battery");
        page.selectedSession = c.selected;
        BatteryImpactCard *card = cardOf(page);
        EXPECT_TRUE(card->showsSession());
        EXPECT_EQ(card->shownTexts(), c.texts);
        // Applies to the two cases with a valid selection. Going back clears the selection instead
        // of storing another id, so the page follows the usual choice again.
        if (card->backButton()->isVisibleTo(card)) {
            card->backButton()->click();
            EXPECT_EQ(page.selectedSession.get(), std::nullopt);
        }
    }

    // Without any session there is one line of text, and no caption or footnote.
    store.setSnapshot(withGroups({}, {}));
    BatteryView page(store, store, options);
    page.impactPeriod = std::string("On battery");
    EXPECT_EQ(cardOf(page)->shownTexts(), (std::vector<QString>{"Unplug your computer to start a battery session."}));
}

TEST(BatteryImpactBars, ScaleAgainstTheFirstRowAndAtLeastOne) {
    renderingApplication(); // texts are looked up
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *name;
        std::optional<double> score;
        double maximum;
        double fraction;
    };
    // The divisor is the first row's score but at least one. A top score of 0.4 fills 0.4 of its
    // bar and not all of it, and 3 under 7.5 gives 0.4 too. Results stay between 0 and 1, so an
    // infinite score fills the bar, and a negative, missing or invalid one leaves it empty.
    const Case cases[] = {
        {"smallTopIsNotFull", 0.4, 0.4, 0.4}, {"topFills", 7.5, 7.5, 1},
        {"rowOfThreeUnderTop", 3, 7.5, 0.4},  {"absentIsEmpty", std::nullopt, 7.5, 0},
        {"notANumberIsEmpty", nan, 7.5, 0},   {"infiniteIsFull", INFINITY, 7.5, 1},
        {"negativeIsEmpty", -2, 7.5, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Row row{"id", "name", c.score, c.maximum, false, std::nullopt};
        EXPECT_DOUBLE_EQ(batteryImpact::fraction(row), c.fraction);
    }
    // One decimal, with a star for a partial reading: 12.14 becomes "12.1*". A score that isn't a
    // number shows a dash.
    EXPECT_EQ(batteryImpact::scoreText({"id", "n", 12.14, 20, true, std::nullopt}), "12.1*");
    EXPECT_EQ(batteryImpact::scoreText({"id", "n", nan, 20, false, std::nullopt}), "—");
}

TEST_F(BatteryImpact, ShowsFiveRowsUntilExpandedThenAllInTheBox) {
    // Five is the largest number shown without a toggle and six the smallest that needs one.
    for (int count : {5, 6}) {
        SCOPED_TRACE(count);
        std::vector<ApplicationGroup> groups;
        for (int at = 0; at < count; ++at)
            groups.push_back(groupOf("g" + std::to_string(at), "App", one(10 - at)));
        store.setSnapshot(withGroups(groups));
        BatteryView page(store, store, options);
        BatteryImpactCard *card = cardOf(page);
        EXPECT_EQ(card->rows().size(), 5u);
        EXPECT_EQ(card->toggle()->isVisibleTo(card), count > 5);
        if (count == 5)
            continue;
        EXPECT_EQ(card->toggle()->text(), "Show all 6");
        card->toggle()->click();
        settle(page);
        EXPECT_TRUE(page.allApps.get());
        // Expanding moves the rows into the scrolling list, so the card has none of its own left.
        // The list holds all six, including the five shown before.
        EXPECT_TRUE(card->rows().empty());
        ASSERT_TRUE(card->expandedList()->isVisibleTo(card));
        EXPECT_EQ(card->expandedList()->height(), BatteryImpactCard::expandedHeight);
        EXPECT_EQ(card->expandedList()->ids().size(), 6u);
        EXPECT_EQ(card->toggle()->text(), "Show fewer");
        card->toggle()->click();
        EXPECT_EQ(card->rows().size(), 5u);
    }
}

TEST_F(BatteryImpact, AnExpandedListOfThousandsBuildsOnlyWhatFits) {
    std::vector<ApplicationGroup> groups;
    // Falling estimates from 5000 to 1, without ties.
    for (int at = 0; at < 5000; ++at)
        groups.push_back(groupOf("g" + std::to_string(at), "App", one(5000 - at)));
    store.setSnapshot(withGroups(groups));
    BatteryView page(store, store, options);
    // Set before the card is laid out, so the list is long from the start and no click is needed.
    page.allApps = true;
    BatteryImpactCard *card = cardOf(page);
    EXPECT_EQ(card->expandedList()->ids().size(), 5000u);
    // The visible height plus the overscan at both ends, divided by a row and its gap of 12. The
    // two extra rows cover the fraction lost in the integer division and a row cut off at the
    // edge.
    std::size_t fit =
        (BatteryImpactCard::expandedHeight + 2 * LazyRowList::overscan) / (BatteryImpactRow::rowHeight() + 12) + 2;
    // Without this the limit below would also hold for a list that had built nothing.
    EXPECT_GT(card->expandedList()->builtCount(), 0u);
    EXPECT_LE(card->expandedList()->builtCount(), fit);
}

TEST_F(BatteryImpact, SessionRowsWaitForTenSecondsAndKeepClosedApps) {
    // Ten seconds of observation are enough and 9.9 are not, so the limit is inclusive.
    for (double observed : {9.9, 10.0}) {
        SCOPED_TRACE(observed);
        BatteryArchive archive;
        // Just one of the two apps has a group in the snapshot below. The other stands for an app
        // closed since the session.
        archive.sessions = {sessionOf(observed, {{"running", 4}, {"closed", 2}})};
        store.setSnapshot(withGroups({groupOf("running", "Running", one(1))}, archive));
        BatteryView page(store, store, options);
        page.impactPeriod = std::string("On battery");
        BatteryImpactCard *card = cardOf(page);
        std::vector<BatteryImpactRow *> rows = card->rows();
        if (observed < 10) {
            EXPECT_TRUE(rows.empty());
            EXPECT_EQ(card->shownTexts()[1],
                      "Use your computer on battery for a little while. The app list will build here.");
            continue;
        }
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0]->row().id, "running");
        EXPECT_TRUE(rows[0]->inspectButton()->isVisibleTo(rows[0]));
        // The name comes from the session, "App running", and not from the live group, "Running".
        // The characters around it are Unicode direction isolates, which keep a name written right
        // to left from reordering the sentence.
        EXPECT_EQ(rows[0]->inspectButton()->toolTip(), "Inspect \u2068App running\u2069");
        // A closed app gets a placeholder icon and no inspect button, as there is no live group to
        // open.
        EXPECT_EQ(rows[1]->iconSymbol(), "app.dashed");
        EXPECT_FALSE(rows[1]->inspectButton()->isVisibleTo(rows[1]));
        // Its score of 2 is measured against the first row's 4.
        EXPECT_DOUBLE_EQ(batteryImpact::fraction(rows[1]->row()), 0.5);
        rows[0]->inspectButton()->click();
        EXPECT_EQ(store.selectedGroup.get(), std::optional<std::string>("running"));
    }
}

TEST_F(BatteryImpact, PartialRowsReadWithAStarAndSayWhy) {
    // The first group has one measured process and one without an estimate. Its score is that of
    // the measured one, and the star and tooltip say that something is missing.
    store.setSnapshot(withGroups({groupOf("p", "Partial", {12.1, std::nullopt}), groupOf("w", "Whole", one(3))}));
    BatteryView page(store, store, options);
    std::vector<BatteryImpactRow *> rows = cardOf(page)->rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->shownScore(), "12.1*");
    EXPECT_EQ(rows[0]->toolTip(), "Partial reading: some helper processes could not be measured.");
    EXPECT_EQ(rows[1]->shownScore(), "3.0");
    EXPECT_EQ(rows[1]->toolTip(), "Relative impact score. Higher means more processor work or wakeups.");
}

TEST_F(BatteryImpact, ARenderingSessionShowsTheSessionAndMarksOnBattery) {
    BatteryArchive archive;
    archive.sessions = {sessionOf(600, {{"a", 1}})};
    store.setSnapshot(withGroups({}, archive));
    // The third option alone brings up the session here: the page's period isn't set, unlike in
    // the tests of a live page.
    BatteryView page(store, store, {true, 850, true, batteryCards});
    BatteryImpactCard *card = cardOf(page);
    EXPECT_TRUE(card->showsSession());
    EXPECT_EQ(card->picker(), nullptr);
    ASSERT_NE(card->strip(), nullptr);
    EXPECT_EQ(card->strip()->selected(), 1);
}

TEST_F(BatteryImpact, KeepsItsNaturalHeightOnOneColumnAndFillsItsColumnOnTwo) {
    BatteryArchive archive;
    // Each point has a segment of its own, so no lines are drawn. Here the points just have to be
    // enough for the charge card to show its chart.
    for (int minute = 60; minute >= 0; minute -= 5)
        archive.points.push_back(pointBefore(minute * 60.0, 60, BatteryState::onBattery, Uuid::random()));
    store.setSnapshot(withGroups({groupOf("a", "A", one(1))}, archive));
    for (double width : {779.9, 780.0}) {
        SCOPED_TRACE(width);
        BatteryView page(store, store, {true, width, false, batteryCards});
        // Rounding up makes both widgets 780 pixels wide. The layouts therefore differ by the
        // width in the options, 779.9 or 780, and not by the size of the widget.
        page.resize(static_cast<int>(std::ceil(width)), 2000);
        settle(page);
        QWidget *impact = page.cards().impact;
        if (width < 780)
            EXPECT_EQ(impact->height(), impact->sizeHint().height());
        else
            EXPECT_EQ(impact->height(), page.cards().charge->height());
    }
}

TEST_F(BatteryImpact, Pictures) {
    fixtures::FixtureIcons icons;
    std::vector<ApplicationGroup> groups;
    const char *names[] = {"Firefox", "Cursor", "Terminal", "Figma", "Music", "Mail", "Photos"};
    // The installed ones show their icons; the others, letter tiles.
    const std::map<std::string, std::string> roots = {
        {"Firefox", "/usr/lib/firefox"}, {"Cursor", "/opt/Cursor"}, {"Figma", "/opt/Figma"}};
    for (int at = 0; at < 7; ++at) {
        // The third app, Terminal, is partial with 8. The others fall from 40 over 20 to 10, 8 and
        // less, so Music ties with Terminal. Seven apps are more than the five rows shown, so the
        // picture has the toggle as well.
        groups.push_back(
            groupOf(names[at], names[at],
                    at == 2 ? std::vector<std::optional<double>>{8.0, std::nullopt} : one(40.0 / (at + 1))));
        if (auto root = roots.find(names[at]); root != roots.end())
            groups.back().application =
                ApplicationDescriptor{root->second, names[at], names[at], 100 + at, std::nullopt};
    }
    BatteryArchive archive;
    // "Gone" has no group, so the session picture includes the row of a closed app.
    archive.sessions = {sessionOf(900, {{"Firefox", 20}, {"Gone", 9}, {"Cursor", 4}})};
    // Naming the stored session as current makes it the open one.
    store.setSnapshot(withGroups(groups, archive, archive.sessions[0].id));
    for (bool session : {false, true}) {
        BatteryView page(store, store, {true, 620, session, batteryCards});
        // Called for its layout work; the returned card isn't needed.
        cardOf(page);
        // The card is drawn at its natural height and not at the height its place in the page gave
        // it.
        page.cards().impact->resize(560, page.cards().impact->sizeHint().height());
        artwork::writePictures(*page.cards().impact, session ? "impact-session" : "impact-now", "battery-cards");
    }
}

} // namespace
} // namespace caldrix
