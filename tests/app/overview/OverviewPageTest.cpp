/*
 * Checks the overview page as a tree of widgets built over a test store: badge, thermal pill, hero
 * texts, column layout, footer, and how a rendered page differs from a live one. A test usually
 * publishes a snapshot or a roast to the store, builds an OverviewView on it and reads the parts
 * back through the page's accessors. Passing true as the second constructor argument gives the
 * rendered page, leaving it out the live one. Several tests change the store or compactOverview
 * after the page is built and expect the same page to follow, so they cover updating as well as
 * first construction.
 */
#include "app/components/ActionRows.h"
#include "app/components/Cards.h"
#include "app/components/EmptyState.h"
#include "app/components/mascot/MascotFrame.h"
#include "app/components/PaletteLabel.h"
#include "app/overview/views/OverviewAttention.h"
#include "app/overview/views/OverviewContributors.h"
#include "app/overview/views/OverviewHero.h"
#include "app/overview/views/OverviewMetrics.h"
#include "app/overview/views/OverviewView.h"
#include "app/shell/RegisterScenes.h"
#include "core/text/DateFormatting.h"
#include "OverviewFixtures.h"

#include <cmath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace caldrix::overview {
namespace {

using caldrix::fixtures::PrintTo; // case tables print as their names

// GoogleTest makes a new fixture object for each test, so a snapshot or roast set in one test is
// not carried into the next.
class PageTest : public ::testing::Test {
protected:
    StoreHarness harness;
    // Bound to the harness's store, so harness has to stay declared above it: members are
    // initialised in the order of their declaration.
    CaldrixStore &store = *harness.store;

    // The page laid out at width, as a window would show it.
    static void layOutAt(OverviewView &page, int width) {
        // The resize comes before settle, so geometry read by the caller belongs to the new width.
        page.resize(width, 900);
        settle(page);
    }
};

// --- Status badge and thermal pill -------------------------------------------------

struct BadgeCase {
    const char *name;
    // Shows the page over an ActionStoreHarness's store instead of the fixture's own.
    bool preview;
    bool error;
    // False removes the system CPU reading from the snapshot; it does not mean a reading of zero.
    bool cpu;
    const char *badge;
};

class OverviewPageBadge : public PageTest, public ::testing::WithParamInterface<BadgeCase> {};

// The rules are ordered: preview, then error, then missing CPU, then LIVE. Rows break several
// rules at once to prove the order: liveErrorNoCPU has both an error and no CPU and must say
// LIMITED, not STARTING.
TEST_P(OverviewPageBadge, FollowsTheFirstRuleThatHolds) {
    const BadgeCase &row = GetParam();
    MonitorSnapshot snapshot = readySnapshot({applicationGroup(0, "Editor", 30, 1 << 20)});
    if (row.error)
        snapshot.error = "Process list unavailable";
    if (!row.cpu)
        snapshot.systemCPU.reset();
    // Owns the store that shown refers to in the preview case. It is declared before page, so it
    // is destroyed after it and the page never outlives its store.
    std::unique_ptr<ActionStoreHarness> preview =
        row.preview ? std::make_unique<ActionStoreHarness>(snapshot) : nullptr;
    CaldrixStore &shown = row.preview ? *preview->store : store;
    shown.setSnapshot(snapshot);
    EXPECT_EQ(OverviewView::statusText(shown), row.badge);

    OverviewView page(shown, true);
    EXPECT_EQ(page.badge()->text(), row.badge) << "compact: in the hero";
    EXPECT_EQ(page.hero()->badge(), page.badge());
    // The badge changes place with the layout, so badge() is asked again after the switch instead
    // of keeping the earlier pointer.
    page.compactOverview = false;
    EXPECT_EQ(page.badge()->text(), row.badge) << "full: on the headline row";
    EXPECT_EQ(page.hero()->badge(), nullptr);
}

// The lambda turns the row's name into the test's suffix, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, OverviewPageBadge,
                         ::testing::Values(BadgeCase{"previewWithError", true, true, true, "PREVIEW"},
                                           BadgeCase{"liveErrorNoCPU", false, true, false, "LIMITED"},
                                           BadgeCase{"noCPU", false, false, false, "STARTING"},
                                           BadgeCase{"measured", false, false, true, "LIVE"}),
                         [](const ::testing::TestParamInfo<BadgeCase> &info) { return std::string(info.param.name); });

using OverviewPageHero = PageTest;

// Each pass starts and ends at nominal. Without the reset at the end, the full layout's pass would
// begin with the serious state left by the compact one, and its first check would fail.
TEST_F(OverviewPageHero, ThermalPillOnlyAboveNominalInBothHeroes) {
    MonitorSnapshot snapshot = readySnapshot({applicationGroup(0, "Editor", 30, 1 << 20)});
    store.setSnapshot(snapshot);
    OverviewView page(store, true);
    for (bool compact : {true, false}) {
        page.compactOverview = compact;
        EXPECT_EQ(page.hero()->thermalText(), "") << compact;
        EXPECT_EQ(page.hero()->thermalPill()->pill(), nullptr);
        snapshot.thermal = Thermal::serious;
        store.setSnapshot(snapshot);
        EXPECT_EQ(page.hero()->thermalText(), "Thermal: serious") << compact;
        ASSERT_NE(page.hero()->thermalPill()->pill(), nullptr);
        EXPECT_EQ(page.hero()->thermalPill()->color().light, Palette::systemOrange.light);
        EXPECT_EQ(page.hero()->thermalPill()->color().dark, Palette::systemOrange.dark);
        snapshot.thermal = Thermal::nominal;
        store.setSnapshot(snapshot);
    }
}

TEST_F(OverviewPageHero, ShowsTheRoastAndItsNamesAsWritten) {
    // Tags, percent signs and braces must come out as plain characters. U+202E reverses the text
    // after it, so it is replaced by a visible marker: obeyed, the name in the next roast, "evil",
    // U+202E, "gnp.exe", would read as "evilexe.png".
    store.setRoast(Roast("id", "<b>x</b> %s%n {1}", "evil\u202Eexe.txt", {}, MascotMood::busy, "cpu"));
    OverviewView page(store, true);
    EXPECT_EQ(page.hero()->headline(), QString::fromUtf8("<b>x</b> %s%n {1}"));
    EXPECT_EQ(page.hero()->explanation(), QString::fromUtf8("evil\u2039U+202E\u203Aexe.txt")) << "a marker, not obeyed";
    EXPECT_EQ(page.hero()->mascot()->mood(), MascotMood::busy);
    EXPECT_EQ(page.hero()->mascot()->topic(), "cpu");

    // A roast line with an application's name keeps the name isolated in it.
    store.setRoast(Roast("id2", "evil\u202Egnp.exe is really committed to this bit.", "", {}, MascotMood::busy, "app"));
    // U+2068 and U+2069 enclose only the name, marker included, so its writing direction cannot
    // disturb the rest of the sentence.
    EXPECT_EQ(page.hero()->headline(),
              QString::fromUtf8("\u2068evil\u2039U+202E\u203Agnp.exe\u2069 is really committed to this bit."));
}

TEST_F(OverviewPageHero, TheMascotFrameHasTheHerosSize) {
    OverviewView page(store, true);
    EXPECT_EQ(page.hero()->mascot()->size(), QSize(56, 62));
    page.compactOverview = false;
    EXPECT_EQ(page.hero()->mascot()->size(), QSize(108, 114));
}

// --- Layout ------------------------------------------------------------------------

using OverviewPageLayout = PageTest;

TEST_F(OverviewPageLayout, CompactByDefault) {
    OverviewView page(store, true);
    EXPECT_TRUE(page.compactOverview.get());
    EXPECT_EQ(page.contentWidth(), 850) << "until measured";
    EXPECT_TRUE(page.twoColumns());
    EXPECT_EQ(page.padding(), 22);
    EXPECT_EQ(page.spacing(), 14);
    EXPECT_EQ(page.headlineRow(), nullptr);
    EXPECT_NE(page.hero()->badge(), nullptr);
    page.measure(700);
    // Asserted, not just expected, because the next check dereferences the optional.
    ASSERT_TRUE(page.attentionWidth());
    EXPECT_DOUBLE_EQ(*page.attentionWidth(), 250);
    // 357.2 is 0.38 of the 940 left from 1000 after two paddings of 22 and a gap of 16. The same
    // share at 700 would be 243.2, and the 250 expected there fits a lower limit.
    page.measure(1000);
    EXPECT_NEAR(*page.attentionWidth(), 357.2, 1e-9);
}

TEST_F(OverviewPageLayout, TheAttentionColumnTakesItsWidthBesideTheCard) {
    OverviewView page(store, true);
    layOutAt(page, 1000);
    EXPECT_EQ(page.contentWidth(), 1000);
    // A card's widget is larger than the card drawn in it by these margins, so they are taken off
    // before widths and gaps are compared. The 357 is the 357.2 above in whole pixels.
    QMargins shadow = CardPainter::shadowMargins();
    EXPECT_EQ(page.attention()->width() - shadow.left() - shadow.right(), 357);
    // QRect::right() is left + width - 1, the last pixel inside, hence the + 1 when the gap
    // between the cards is worked out.
    QRect contributors = page.contributors()->geometry();
    QRect attention = page.attention()->geometry();
    EXPECT_EQ(contributors.top(), attention.top());
    // Card edges 16 apart, and 22 from the page's edges.
    EXPECT_EQ(attention.left() + shadow.left() - (contributors.right() + 1 - shadow.right()), 16);
    // geometry() is relative to the parent, so the working area's offset is added to reach the
    // page's own coordinates.
    EXPECT_EQ(page.workingArea()->geometry().left() + contributors.left() + shadow.left(), 22);
}

TEST_F(OverviewPageLayout, TheTilesSwitchTurnsOnTheFullLayout) {
    OverviewView page(store, true);
    page.compactOverview = false;
    ASSERT_NE(page.headlineRow(), nullptr);
    EXPECT_EQ(page.headline()->text(), QString::fromUtf8("What\u2019s keeping your computer busy?"));
    EXPECT_EQ(page.badge()->parentWidget(), page.headlineRow());
    EXPECT_EQ(page.padding(), 26);
    EXPECT_EQ(page.spacing(), 16);
    // No fixed width for the attention column here, which is what lets the two columns share the
    // space equally.
    EXPECT_FALSE(page.attentionWidth());
    layOutAt(page, 1000);
    // An odd number of pixels cannot be split evenly, so a difference of one is allowed.
    EXPECT_NEAR(page.contributors()->width(), page.attention()->width(), 1) << "two equal columns";

    // Going back must undo the full layout: the headline row is gone and the attention column has
    // its own width again.
    page.compactOverview = true;
    EXPECT_EQ(page.headlineRow(), nullptr);
    EXPECT_TRUE(page.attentionWidth());
}

TEST_F(OverviewPageLayout, BelowSevenHundredTheCardsStack) {
    OverviewView page(store, true);
    // The limit is inclusive: 699.5 stacks the cards and exactly 700 gives two columns. measure()
    // sets the width directly, while the check at 600 goes through a real resize and layout.
    page.measure(699.5);
    EXPECT_FALSE(page.twoColumns());
    EXPECT_FALSE(page.attentionWidth());
    page.measure(700);
    EXPECT_TRUE(page.twoColumns());

    layOutAt(page, 600);
    EXPECT_FALSE(page.twoColumns());
    EXPECT_GT(page.attention()->geometry().top(), page.contributors()->geometry().top());
    EXPECT_EQ(page.attention()->width(), page.contributors()->width());
}

TEST_F(OverviewPageLayout, ARenderHasNoScrollingMotionOrControls) {
    OverviewView rendered(store, true);
    EXPECT_EQ(rendered.findChild<QScrollArea *>(), nullptr);
    EXPECT_FALSE(rendered.hero()->mascot()->animated());
    EXPECT_EQ(rendered.metrics()->visibility(), nullptr) << "the tiles know they are rendered";
    EXPECT_EQ(rendered.contributors()->controls(), nullptr);

    OverviewView live(store);
    EXPECT_FALSE(live.rendering());
    EXPECT_NE(live.scrollArea(), nullptr);
    EXPECT_TRUE(live.hero()->mascot()->animated());
    EXPECT_NE(live.metrics()->visibility(), nullptr);
    EXPECT_NE(live.contributors()->controls(), nullptr);
}

TEST_F(OverviewPageLayout, TheMainWindowTakesTheLivePageFromTheRegistry) {
    SceneRegistry scenes;
    registerScenes(scenes);
    ASSERT_TRUE(scenes.pages.contains(Page::overview));
    QWidget window;
    // The cast gives null if the registry builds some other widget for this page. The window is
    // the parent and deletes the page, so the test does not.
    auto *page = dynamic_cast<OverviewView *>(scenes.pages[Page::overview](store, &window));
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->rendering());
    EXPECT_EQ(page->parentWidget(), &window);
}

// --- Footer and publishing ---------------------------------------------------------

using OverviewPageFooter = PageTest;

TEST_F(OverviewPageFooter, CountsCurrentReadingsAndSaysWhen) {
    MonitorSnapshot::Fields fields;
    fields.date = Date::fromUnix(nowUnix);
    ProcessSample::Fields measured = processFields(0, "a");
    measured.cpu = 3;
    ProcessSample::Fields zero = processFields(1, "b");
    // Zero is a measured value and counts as a reading, unlike a missing one. With 3 and 0
    // measured and one process holding only an average, the result is 2 of 3.
    zero.cpu = 0;
    ProcessSample::Fields averaged = processFields(2, "c");
    averaged.averageCPU = 5; // an average alone is no current reading
    fields.processes = {ProcessSample(measured), ProcessSample(zero), ProcessSample(averaged)};
    MonitorSnapshot snapshot(std::move(fields));
    EXPECT_EQ(OverviewView::readingsText(snapshot), "CPU readings: 2/3 processes.");
    EXPECT_EQ(OverviewView::readingsText(MonitorSnapshot(MonitorSnapshot::Fields{})), "CPU readings: 0/0 processes.");
    // Formatted with the same call as the expected text needs, so the check does not depend on the
    // time zone or locale of the machine.
    std::string time = snapshot.date.localized(DateStyle::omitted, TimeStyle::shortened);
    EXPECT_EQ(OverviewView::updatedText(snapshot), "Updated " + time);

    store.setSnapshot(snapshot);
    OverviewView page(store, true);
    EXPECT_EQ(page.footer()->readings(), "CPU readings: 2/3 processes.");
    EXPECT_EQ(page.footer()->updated(), QString::fromStdString("Updated " + time));
}

TEST_F(OverviewPageFooter, APublishReachesEveryPartAndAClosedPageNothing) {
    // Built before the first publish, so the checks below pass only if the store's change reaches
    // an existing page.
    auto page = std::make_unique<OverviewView>(store);
    std::vector<ApplicationGroup> groups = {applicationGroup(0, "Editor", 30, 1 << 20)};
    store.setSnapshot(readySnapshot(groups));
    ASSERT_EQ(page->contributors()->rows().size(), 1u);
    EXPECT_EQ(page->badge()->text(), "LIVE");
    // The noun follows the total: 1/1 is "process", while 0/0 and 2/3 take "processes".
    EXPECT_EQ(page->footer()->readings(), "CPU readings: 1/1 process.");
    // The two publishes that follow run with no page alive, so they would touch destroyed widgets
    // if the closed page were still being notified. The new page then has to take its empty list
    // from the store's current state.
    page.reset();
    store.setSnapshot(readySnapshot({}));
    store.setRoast(CaldrixStore::initialRoast());
    page = std::make_unique<OverviewView>(store);
    EXPECT_TRUE(page->contributors()->rows().empty());
}

} // namespace
} // namespace caldrix::overview
