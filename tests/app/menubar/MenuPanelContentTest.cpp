// The tray panel's sections over a live store: findings and their link, the
// three figures, the error line, the roast's explanation and the group rows.

#include "app/components/DetailsButton.h"
#include "app/components/Hairline.h"
#include "app/components/mascot/MascotFrame.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/OutsideText.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SourceRows.h"
#include "app/menubar/views/PanelFigures.h"
#include "core/monitor/Display.h"
#include "DesktopLocale.h"
#include "PanelFixtures.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace caldrix::panel {
namespace {

// Drives the tray panel through a store and reads back what its sections show. The tests put a
// snapshot in the store, build a panel over it and let it settle, then compare the accessors of
// the panel's content with expected texts, counts and visibility. Several go on to change the same
// store while the panel is up, which checks that the content follows later values as well as the
// first. The store is therefore the one channel for data, and a click is judged by what it leaves
// in the store or by the open-main callback.
class MenuPanelContent : public PanelTest {
protected:
    // The panel on screen over snapshot, as the store published it.
    std::unique_ptr<MenuPanel> shown(MonitorSnapshot snapshot) {
        // The snapshot goes in before the panel is built, because coming on screen is the moment
        // when the panel publishes the latest sample and pins its rows.
        store.setLatestSnapshot(SharedSnapshot(std::move(snapshot)));
        auto panel = panelOf();
        settle(*panel);
        return panel;
    }
};

// The rows stop at two while the link counts every finding. With 2 findings both rows fit and
// there is no link; with 3 the rows stay at 2 and the link appears.
TEST_F(MenuPanelContent, FindingsShowTwoRowsAndALinkFromThreeOn) {
    struct Case {
        int findings;
        std::size_t rows;
        QString link; // empty: none
    };
    // The link names the total, not the remainder: 5 findings give 2 rows and "View all 5", not 3.
    // The case with none also checks that the divider goes away with the rows.
    for (const Case &c : {Case{0, 0, {}}, Case{1, 1, {}}, Case{2, 2, {}}, Case{3, 2, "View all 3 findings"},
                          Case{5, 2, "View all 5 findings"}}) {
        SCOPED_TRACE(c.findings);
        auto panel = shown(snapshotOf({groupNamed(1, "A", 40)}, {}, findingsOf(c.findings)));
        PanelContent &content = *panel->content();
        EXPECT_EQ(content.findingsDivider()->isVisible(), c.findings > 0);
        EXPECT_EQ(content.findingRows().size(), c.rows);
        EXPECT_EQ(content.viewAllButton()->isVisible(), !c.link.isEmpty());
        if (!c.link.isEmpty()) {
            EXPECT_EQ(content.viewAllButton()->text(), c.link);
        }
    }
}

TEST_F(MenuPanelContent, TheLinkShowsTheOverviewInTheMainWindow) {
    int opened = 0;
    std::optional<Page> pageAtOpen;
    // The page is copied inside the callback, at the moment the window is asked for. Reading it
    // after the click would also pass if the page changed too late.
    store.setOpenMain(std::function<void()>([&] {
        ++opened;
        pageAtOpen = store.page.get();
    }));
    // Starting from another page makes sure that the overview seen later was set by the click.
    store.setPage(Page::servers);
    auto panel = shown(snapshotOf({groupNamed(1, "A", 40)}, {}, findingsOf(3)));
    ASSERT_TRUE(panel->content()->viewAllButton()->isVisible());
    panel->content()->viewAllButton()->click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(pageAtOpen, Page::overview);
}

TEST_F(MenuPanelContent, FindingRowsAreUpdatedInPlace) {
    ApplicationGroup a = groupNamed(1, "A", 40);
    auto panel = shown(snapshotOf({a}, {}, findingsOf(2)));
    // These pointers are kept across the update to show whether the widgets survive it.
    std::vector<FindingRow *> rows = panel->content()->findingRows();
    ASSERT_EQ(rows.size(), 2u);
    std::vector<Finding> newer = findingsOf(2);
    newer[1].explanation = "Above 90% of one core for two minutes.";
    store.setSnapshot(snapshotOf({a}, {}, newer));
    // Equal pointers mean that no row was rebuilt, so the next check can read the new explanation
    // through a pointer taken before the update.
    EXPECT_EQ(panel->content()->findingRows(), rows);
    EXPECT_EQ(rows[1]->finding().explanation, newer[1].explanation);
}

// Builds fans numbered from 0 in the order of the speeds. Availability is set independently of the
// list, which is how a case can pair stale readings with a speed.
FanSnapshot fansOf(FanAvailability availability, std::vector<double> speeds) {
    FanSnapshot fans;
    fans.availability = availability;
    for (std::size_t index = 0; index < speeds.size(); ++index)
        fans.fans.push_back(Fan{static_cast<int>(index), speeds[index], 6000});
    return fans;
}

TEST_F(MenuPanelContent, TheFansFigureIsTheFastestWholeTurnsElseFanlessElseADash) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char *name;
        FanSnapshot fans;
        std::string shown;
    };
    // Of 240.7 and 120 the faster one counts, and its fraction is cut: 240, where rounding would
    // give 241. Zero is a real reading and is shown. The largest value shown is 2^53; the next
    // double, 2^53 + 2, already gives the dash. The stale case holds a usable 2400 and still gives
    // the dash, so availability decides before the speeds do.
    const Case cases[] = {
        {"fraction dropped", fansOf(FanAvailability::available, {240.7, 120}), "240\u00A0RPM"},
        {"no grouping", fansOf(FanAvailability::available, {12'000}), "12000\u00A0RPM"},
        {"standing still", fansOf(FanAvailability::available, {0}), "0\u00A0RPM"},
        {"largest exact whole", fansOf(FanAvailability::available, {9007199254740992.0}), "9007199254740992\u00A0RPM"},
        {"beyond it", fansOf(FanAvailability::available, {9007199254740994.0}), "\u2014"},
        {"negative", fansOf(FanAvailability::available, {-1}), "\u2014"},
        {"not a number", fansOf(FanAvailability::available, {nan}), "\u2014"},
        {"infinite", fansOf(FanAvailability::available, {infinity}), "\u2014"},
        {"available without fans", fansOf(FanAvailability::available, {}), "\u2014"},
        {"fanless", fansOf(FanAvailability::fanless, {}), "Fanless"},
        {"stale", fansOf(FanAvailability::stale, {2400}), "\u2014"},
        {"unavailable", fansOf(FanAvailability::unavailable, {}), "\u2014"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PanelFigures::fansText(c.fans), c.shown);
    }
    // The table calls the formatter directly; this part checks that the same text reaches the
    // panel through a snapshot.
    MonitorSnapshot snapshot = snapshotOf({groupNamed(1, "A", 40)});
    snapshot.fans = cases[0].fans;
    auto panel = shown(snapshot);
    EXPECT_EQ(panel->content()->figures()->fans().value, QString::fromStdString(cases[0].shown));
    EXPECT_EQ(panel->content()->figures()->fans().label, "FANS");
}

// The widest figures a panel shows, whole and clear of the dividers (a line
// cut by its own box, or touching a divider, reads as another figure).
TEST_F(MenuPanelContent, FiguresFitClearOfTheDividers) {
    // The free space required between the drawn text and a divider, on either side of it.
    constexpr double clearance = 8;
    for (double rpm : {1900.0, 3180.0, 12'000.0, 99'999.0}) {
        for (bool czech : {false, true}) {
            SCOPED_TRACE(std::to_string(rpm) + (czech ? " cs" : " en"));
            // Declared ahead of the panel, so it is destroyed after it and the Czech setting lasts
            // for the whole pass. It stays empty in the English pass.
            std::optional<CzechDesktop> desktop;
            if (czech)
                desktop.emplace();
            MonitorSnapshot snapshot = snapshotOf({groupNamed(1, "A", 40)});
            snapshot.systemCPU = 100;
            snapshot.fans = fansOf(FanAvailability::available, {rpm});
            // This call has to come before the local vector named shown, which hides the fixture's
            // method for the rest of the block.
            auto panel = shown(snapshot);
            // The three figures share the panel's width, so the width is fixed and the layout
            // settled again before any geometry is read.
            panel->resize(MenuPanel::panelWidth, panel->height());
            settle(*panel);
            PanelFigures &figures = *panel->content()->figures();
            std::vector<double> dividers;
            // These views have no meta-object of their own: findChildren would take any widget for one.
            std::vector<const MetricFigure *> shown;
            for (const QWidget *child : figures.findChildren<const QWidget *>()) {
                if (dynamic_cast<const Hairline *>(child) != nullptr)
                    dividers.push_back(child->geometry().center().x());
                if (const auto *figure = dynamic_cast<const MetricFigure *>(child))
                    shown.push_back(figure);
            }
            // Without this the inner loop could run over no dividers and pass without checking
            // anything.
            ASSERT_EQ(dividers.size(), 2u);
            for (const MetricFigure *figure : shown) {
                SCOPED_TRACE(figure->text().toStdString());
                EXPECT_LE(figure->drawnWidth(), figure->width());
                // The text is taken as centred in its box, so half of the spare width lies on each
                // side. For example, a box at 100 that is 90 wide with 70 drawn gives 110 to 180;
                // a divider at 190 passes, since 188 is below it, and one at 185 does not.
                double left = figure->mapTo(&figures, QPoint()).x() + (figure->width() - figure->drawnWidth()) / 2;
                double right = left + figure->drawnWidth();
                for (double divider : dividers)
                    EXPECT_TRUE(right + clearance <= divider || left - clearance >= divider)
                        << "drawn from " << left << " to " << right << ", a divider at " << divider;
            }
        }
    }
}

TEST_F(MenuPanelContent, FiguresShowTheSnapshotsOrADashWithoutOne) {
    ApplicationGroup measured = groupNamed(1, "A", 40);
    MonitorSnapshot snapshot = snapshotOf({measured});
    snapshot.systemCPU = 42.25;
    auto panel = shown(snapshot);
    PanelFigures &figures = *panel->content()->figures();
    EXPECT_EQ(figures.cpu().value, "42%");
    EXPECT_EQ(figures.cpu().label, "CPU");
    // The expected text is made from the snapshot's own total with the shared formatter, so a
    // change of units or rounding there does not break this test.
    EXPECT_EQ(figures.memory().value, QString::fromStdString(Display::memory(snapshot.processMemory())));
    EXPECT_EQ(figures.memory().label, "PROCESS MEMORY");
    EXPECT_TRUE(figures.memory().help.startsWith("Memory for apps and background tasks, including data your computer"));

    ApplicationGroup unmeasured = groupNamed(1, "A", 40);
    // Each process is replaced by one built from fields whose memory is cleared. The group is
    // still there, but nothing in it has a memory reading.
    for (ProcessSample &process : unmeasured.processes)
        process = ProcessSample([&] {
            ProcessSample::Fields fields = processFields(1, "A");
            fields.memory.reset();
            return fields;
        }());
    // This snapshot sets no system CPU either, so both figures have to fall back to the dash
    // instead of a zero. The reference taken earlier is still used, so the same figures object
    // must take the update.
    store.setSnapshot(snapshotOf({unmeasured}));
    EXPECT_EQ(figures.cpu().value, "\u2014");
    EXPECT_EQ(figures.memory().value, "\u2014");
}

TEST_F(MenuPanelContent, AnErrorAddsTheWarningLineLastAndKeepsTheRest) {
    MonitorSnapshot snapshot = snapshotOf({groupNamed(1, "A", 40)}, {}, findingsOf(1));
    snapshot.systemCPU = 12;
    auto panel = shown(snapshot);
    EXPECT_FALSE(panel->content()->warning()->isVisible());
    // Only the error is added; groups, findings and CPU are published again unchanged, so the
    // checks below show that an error does not push them out.
    snapshot.error = "Process list unavailable";
    store.setSnapshot(snapshot);
    QCoreApplication::processEvents();
    PanelContent &content = *panel->content();
    ASSERT_TRUE(content.warning()->isVisible());
    EXPECT_EQ(content.warning()->shownText(), "Process list unavailable");
    EXPECT_EQ(content.warning()->symbol(), "exclamationmark.triangle");
    EXPECT_EQ(content.warning()->color(), Palette::warningText.text().resolve(ColorScheme::light));
    EXPECT_EQ(content.groupRows().size(), 1u);
    EXPECT_EQ(content.findingRows().size(), 1u);
    EXPECT_EQ(content.figures()->cpu().value, "12%");
    // Runs the pending layout now, so that the positions compared next include the line that has
    // just appeared.
    content.layout()->activate();
    EXPECT_GT(content.warning()->geometry().top(), content.findingRows().front()->mapTo(&content, QPoint()).y());
}

TEST_F(MenuPanelContent, ALongExplanationShowsThreeLinesAndAllOfItAsHelp) {
    std::string explanation;
    // Twelve sentences come to 495 characters, meant to be far more than three lines hold at the
    // panel's width.
    for (int sentence = 1; sentence <= 12; ++sentence)
        explanation += "Sentence number " + std::to_string(sentence) + " of a long explanation. ";
    auto panel = shown(snapshotOf({}));
    // The roast is set after the panel is up, so the headline, explanation and mood must follow a
    // live change.
    store.setRoast(Roast("id", "Busy machine", explanation, {}, MascotMood::busy, "cpu"));
    settle(*panel);
    PaletteLabel &label = *panel->content()->explanation();
    QStringList lines = label.lines(label.width());
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.back().endsWith(QString::fromUtf8("\u2026")));
    // The label must be as tall as its three lines need, or the last one would be clipped even
    // though the text was cut correctly.
    EXPECT_EQ(label.height(), label.heightForWidth(label.width()));
    EXPECT_EQ(fixtures::shownToolTip(label), QString::fromStdString(explanation));
    EXPECT_EQ(panel->content()->headline(), "Busy machine");
    EXPECT_EQ(panel->content()->mascot()->mood(), MascotMood::busy);
}

TEST_F(MenuPanelContent, ARowInspectsItsGroup) {
    int opened = 0;
    store.setOpenMain(std::function<void()>([&] { ++opened; }));
    ApplicationGroup figma = groupNamed(1, "Figma", 40);
    auto panel = shown(snapshotOf({figma}));
    std::vector<DetailsButton *> buttons = panel->content()->groupButtons();
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(fixtures::shownToolTip(*buttons[0]),
              QString::fromStdString("Inspect " + outsideText("Figma") + " and its processes"));
    EXPECT_EQ(buttons[0]->cursor().shape(), Qt::PointingHandCursor);
    // The language changes while the button exists, so its help must be made from the current
    // language and not kept from when the row was built.
    AppLocalization::shared().setLanguage(AppLanguage::czech);
    EXPECT_EQ(fixtures::shownToolTip(*buttons[0]), QString::fromStdString("Prohl\u00E9dni si " + outsideText("Figma") +
                                                                          " a\u00A0souvisej\u00EDc\u00ED procesy"));
    // The language belongs to a shared object outside the panel, so it is put back before the test
    // goes on.
    AppLocalization::shared().setLanguage(AppLanguage::english);
    // One click has three effects: the group is selected by its id, the page turns to the apps and
    // the main window is asked for once.
    buttons[0]->click();
    EXPECT_EQ(store.selectedGroup.get(), figma.id);
    EXPECT_EQ(store.page.get(), Page::apps);
    EXPECT_EQ(opened, 1);
}

TEST_F(MenuPanelContent, NoGroupsKeepTheHeaderAndShowThePlaceholder) {
    // A snapshot without groups is a valid state and not an error: there are no rows, and the
    // waiting text is shown.
    auto panel = shown(snapshotOf({}));
    EXPECT_TRUE(panel->content()->groupRows().empty());
    EXPECT_TRUE(panel->content()->placeholder()->isVisible());
    EXPECT_EQ(panel->content()->placeholder()->text(), "Finding your apps and processes\u2026");
}

} // namespace
} // namespace caldrix::panel
