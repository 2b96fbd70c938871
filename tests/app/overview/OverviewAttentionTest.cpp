/*
 * Checks the overview's attention column: the notice shown without findings, the rows and footer
 * button with them, the full list, the rules popover and the CPU timeline. The fixture owns a
 * window with one column in it; a test calls column first, then publish with a snapshot built by
 * snapshotWith, and reads the column's widgets once publish has let them settle. The same column
 * usually gets several snapshots in a row, so the tests also cover what must survive a change,
 * such as flags, rows and the chart. Section names are aliases of one fixture, which gives each
 * group its own name in the results.
 */
#include "app/overview/views/OverviewAttention.h"

#include "app/components/CPUChart.h"
#include "app/components/DetailsButton.h"
#include "app/components/FindingRow.h"
#include "app/components/LazyRowList.h"
#include "app/components/PaletteLabel.h"
#include "app/overview/views/FindingRules.h"
#include "AppFixtures.h"
#include "ArtworkProbes.h"
#include "DesktopLocale.h"

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace caldrix {
namespace {

using fixtures::StoreHarness;

// The id depends on the number alone, which is what lets a later snapshot carry the same finding
// under a new title. Every third number is of the forgotten kind yet keeps an id that begins with
// "highCPU:", so do not read the kind from the id.
Finding findingNumbered(int number, std::string title = {}) {
    Finding finding;
    finding.id = "highCPU:" + std::to_string(number);
    finding.kind = number % 3 == 0 ? FindingKind::forgotten : FindingKind::highCPU;
    finding.title = title.empty() ? "Finding " + std::to_string(number) : std::move(title);
    finding.explanation = "Started by Codex, which exited 40 minutes ago.";
    finding.groupID = "project:/work/web";
    finding.firstSeen = Date::fromUnix(fixtures::nowUnix - 600);
    return finding;
}

// Numbers start at 1 and rise in order, so the first row of a card should read "Finding 1". A
// count of 0 gives an empty list.
std::vector<Finding> findings(int count) {
    std::vector<Finding> made;
    for (int number = 1; number <= count; ++number)
        made.push_back(findingNumbered(number));
    return made;
}

// The defaults describe a snapshot with all readings present and no error, so a test names only
// what it takes away. The order matters, as the tests fill it by position: processes, error,
// systemCPU.
struct Readings {
    bool processes = true;
    bool error = false;
    bool systemCPU = true;
};

// Builds a snapshot at a fixed time. The history has one point a minute from 15 minutes before it:
// point 0 lies at -900 seconds and point 15 at -900 + 60 x 15 = 0, so the default 16 points end
// exactly at the snapshot. The load stays between 10 and 70, with 30 added from point 11 on. Zero
// points give an empty history.
MonitorSnapshot snapshotWith(std::vector<Finding> found, Readings readings = {}, std::size_t historyPoints = 16) {
    MonitorSnapshot::Fields fields;
    fields.date = Date::fromUnix(fixtures::nowUnix);
    if (readings.processes)
        fields.processes = {ProcessSample(fixtures::processFields(1, "vite")),
                            ProcessSample(fixtures::processFields(2, "node"))};
    if (readings.error)
        fields.error = "The process list could not be read.";
    if (readings.systemCPU)
        fields.systemCPU = 23.4;
    fields.findings = std::move(found);
    for (std::size_t minute = 0; minute < historyPoints; ++minute)
        fields.history.push_back({Date::fromUnix(fixtures::nowUnix - 900 + 60.0 * minute),
                                  25 + 15 * std::sin(minute * 0.8) + (minute > 10 ? 30 : 0)});
    return MonitorSnapshot(std::move(fields));
}

// Widgets of type T under parent, in order (the components have no meta
// objects of their own, so findChildren cannot tell them apart).
template <class T> std::vector<T *> childrenOf(QWidget *parent) {
    // The search goes through all levels below parent but leaves parent itself out.
    std::vector<T *> found;
    for (QWidget *child : parent->findChildren<QWidget *>())
        if (auto *typed = dynamic_cast<T *>(child))
            found.push_back(typed);
    return found;
}

std::vector<std::string> titlesOf(const std::vector<FindingRow *> &rows) {
    std::vector<std::string> titles;
    for (FindingRow *row : rows)
        titles.push_back(row->finding().title);
    return titles;
}

class OverviewAttentionTest : public ::testing::Test {
protected:
    // A column as the page holds it: in a window of the attention column's width.
    OverviewAttention &column(bool rendering = false) {
        // A second call replaces the window and deletes the old column with it, so references from
        // an earlier call must not be used afterwards.
        m_host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_column = new OverviewAttention(store, rendering, m_host.get());
        layout->addWidget(m_column);
        m_host->resize(330, 700);
        return *m_column;
    }
    // Needs a column, so column must have been called before. It returns only after the window has
    // settled, and visibility and heights are meant to be read after that.
    void publish(const MonitorSnapshot &snapshot) {
        m_column->setSnapshot(snapshot);
        settle(*m_host);
    }
    // A hidden button counts as an empty text, so one comparison covers both whether the footer is
    // shown and what it says. Its text may well be left over from an earlier snapshot.
    QString footerText() const {
        return m_column->footerButton()->isVisible() ? m_column->footerButton()->text() : QString();
    }

    // Members are destroyed in reverse order, so the window and its column go before the store
    // they refer to. Keep the harness first, as store is bound to what it holds.
    StoreHarness harness;
    CaldrixStore &store = *harness.store;
    std::unique_ptr<QWidget> m_host;
    OverviewAttention *m_column = nullptr;
};

// --- Readiness and the empty card ---------------------------------------------------

using OverviewAttentionNotice = OverviewAttentionTest;

TEST_F(OverviewAttentionNotice, WithoutFindingsItSaysWhetherTheReadingsAreThere) {
    struct Case {
        const char *name;
        Readings readings;
        bool ready;
    };
    // Each of the first three cases spoils one reading and keeps the other two, so every condition
    // is shown to matter by itself. The ready case comes last and has to replace the waiting texts
    // in the same column.
    const Case cases[] = {
        {"no processes", {false, false, true}, false},
        {"an error", {true, true, true}, false},
        {"no whole-machine CPU", {true, false, false}, false},
        {"all three", {true, false, true}, true},
    };
    OverviewAttention &attention = column();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MonitorSnapshot snapshot = snapshotWith({}, c.readings);
        // Checks the rule by itself as well as its effect, so a failure tells a wrong rule from a
        // notice that does not follow it.
        EXPECT_EQ(measurementsReady(snapshot), c.ready);
        publish(snapshot);
        EXPECT_TRUE(attention.notice()->isVisible());
        EXPECT_TRUE(attention.shownRows().empty());
        EXPECT_FALSE(attention.footerButton()->isVisible());
        EXPECT_EQ(attention.countLabel()->text(), QStringLiteral("0"));
        EXPECT_EQ(attention.noticeSymbol(), c.ready ? "checkmark.circle" : "hourglass");
        EXPECT_EQ(attention.noticeTitle()->text(), c.ready ? QStringLiteral("Nothing needs your attention.")
                                                           : QStringLiteral("Still gathering evidence."));
        EXPECT_EQ(attention.noticeLine()->text(), c.ready ? QStringLiteral("Your computer gets a pass. For now.")
                                                          : QStringLiteral("Waiting for enough data to check."));
    }
}

// --- Rows, the footer and the full list ---------------------------------------------

using OverviewAttentionRows = OverviewAttentionTest;

TEST_F(OverviewAttentionRows, TwoRowsInTheCardAndAButtonFromThreeFindings) {
    struct Case {
        int findings;
        std::size_t rows;
        QString footer;
    };
    // The card holds at most two rows. Two findings fill it and need no button; a third is not
    // shown, so the button appears and names the total, not the number hidden.
    const Case cases[] = {{1, 1, {}}, {2, 2, {}}, {3, 2, "Show all 3 findings"}, {5, 2, "Show all 5 findings"}};
    OverviewAttention &attention = column();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.findings);
        publish(snapshotWith(findings(c.findings)));
        EXPECT_FALSE(attention.notice()->isVisible());
        EXPECT_EQ(attention.countLabel()->text(), QString::number(c.findings));
        EXPECT_EQ(attention.shownRows().size(), c.rows);
        EXPECT_EQ(titlesOf(attention.shownRows()).front(), "Finding 1") << "in the snapshot's order";
        EXPECT_EQ(footerText(), c.footer);
        EXPECT_EQ(attention.findingList(), nullptr);
    }
}

// Opens the list with ten findings, shrinks it to two, grows it to three and closes it. The open
// state belongs to the user's click and not to the count, so it has to last through the middle
// step, where there is no button to show it.
TEST_F(OverviewAttentionRows, OpenedTheListScrollsFromThreeHundredPointsAndOutlivesTheCount) {
    OverviewAttention &attention = column();
    publish(snapshotWith(findings(10)));
    attention.footerButton()->click();
    settle(*m_host);
    EXPECT_TRUE(attention.showAllFindings());
    ASSERT_NE(attention.findingList(), nullptr);
    // The open list has its rows to itself, so the card's own rows are gone while it is shown.
    EXPECT_TRUE(attention.shownRows().empty());
    EXPECT_EQ(attention.findingList()->height(), OverviewAttention::listLimit);
    EXPECT_GT(attention.findingList()->contentHeight(), OverviewAttention::listLimit);
    EXPECT_EQ(footerText(), QStringLiteral("Show fewer"));

    publish(snapshotWith(findings(2)));
    ASSERT_NE(attention.findingList(), nullptr) << "the flag stays";
    EXPECT_EQ(attention.findingList()->ids().size(), 2u);
    EXPECT_LT(attention.findingList()->height(), OverviewAttention::listLimit) << "as tall as its rows";
    EXPECT_EQ(attention.findingList()->height(), attention.findingList()->contentHeight());
    // With two findings the closed card would show the same rows, so there is no footer although
    // the list is still open.
    EXPECT_EQ(footerText(), QString());

    publish(snapshotWith(findings(3)));
    EXPECT_EQ(footerText(), QStringLiteral("Show fewer"));
    attention.footerButton()->click();
    settle(*m_host);
    EXPECT_FALSE(attention.showAllFindings());
    EXPECT_EQ(attention.findingList(), nullptr);
    EXPECT_EQ(attention.shownRows().size(), 2u);
    EXPECT_EQ(footerText(), QStringLiteral("Show all 3 findings"));
}

TEST_F(OverviewAttentionRows, RowsAreKeptByIdAndUpdatedInPlace) {
    OverviewAttention &attention = column();
    publish(snapshotWith(findings(2)));
    std::vector<FindingRow *> before = attention.shownRows();
    ASSERT_EQ(before.size(), 2u);
    // Gives the focus to the row of finding 2, which the next snapshot pushes out of the card, so
    // a focused row has to be let go as well.
    before[1]->setFocus();

    // Finding 7 comes in front and finding 1 moves to second place under a new title. A column
    // that matched rows by position would reuse the first row for finding 7 and fail the pointer
    // check below.
    std::vector<Finding> next = {findingNumbered(7), findingNumbered(1, "Finding 1 got busier")};
    next.push_back(findingNumbered(2));
    publish(snapshotWith(next));
    std::vector<FindingRow *> after = attention.shownRows();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(titlesOf(after), (std::vector<std::string>{"Finding 7", "Finding 1 got busier"}));
    EXPECT_EQ(after[1], before[0]) << "the same row, updated";
    EXPECT_EQ(after[1]->detailsButton()->accessibleName(), QStringLiteral("Finding 1 got busier"));

    // The open list keeps its rows the same way.
    attention.setShowAllFindings(true);
    settle(*m_host);
    QWidget *listed = attention.findingList()->rowWidget("highCPU:2");
    ASSERT_NE(listed, nullptr);
    // Same number, so the same id: only the title differs, and the list must update the row it
    // has.
    next[2] = findingNumbered(2, "Finding 2 again");
    publish(snapshotWith(next));
    EXPECT_EQ(attention.findingList()->rowWidget("highCPU:2"), listed);
    // The cast is not checked at run time. It relies on the list being filled with FindingRow
    // widgets.
    EXPECT_EQ(static_cast<FindingRow *>(listed)->finding().title, "Finding 2 again");
}

// Markup, format strings and placeholders show as written; a direction
// control shows as its marker instead of turning the title around.
TEST_F(OverviewAttentionRows, OutsideNamesShowAsWritten) {
    const std::vector<std::string> names = {"<b>x</b>", "%s%n", "{1}", "evil\u202Egnp.exe",
                                            "evil\u202Egnp.exe is working overtime"};
    // In the last two titles the control U+202E becomes a visible marker. The last one is a name
    // followed by a phrase, and there the name is also set between U+2068 and U+2069, which keep
    // its direction from affecting the words after it.
    const std::vector<std::string> shown = {"<b>x</b>", "%s%n", "{1}", "evil\u2039U+202E\u203Agnp.exe",
                                            "\u2068evil\u2039U+202E\u203Agnp.exe\u2069 is working overtime"};
    std::vector<Finding> found;
    for (std::size_t index = 0; index < names.size(); ++index)
        found.push_back(findingNumbered(static_cast<int>(index + 1), names[index]));
    // In a render the open column lists all rows directly, so shownRows returns all five. With the
    // scrolling list it would be empty.
    OverviewAttention &attention = column(true);
    attention.setShowAllFindings(true);
    publish(snapshotWith(found));
    std::vector<FindingRow *> rows = attention.shownRows();
    ASSERT_EQ(rows.size(), names.size());
    for (std::size_t index = 0; index < names.size(); ++index)
        EXPECT_EQ(rows[index]->detailsButton()->accessibleName().toStdString(), shown[index]);
    artwork::writePictures(*m_host, "attention-outside-names", "overview");
}

// A picture cannot be scrolled, so a column made for rendering puts all ten rows straight into its
// layout and never creates the list. The closed state is still limited to two rows.
TEST_F(OverviewAttentionRows, ARenderListsEveryFindingWithoutAScrollArea) {
    OverviewAttention &attention = column(true);
    publish(snapshotWith(findings(10)));
    EXPECT_TRUE(m_host->findChildren<QAbstractScrollArea *>().empty());
    EXPECT_EQ(attention.shownRows().size(), 2u);
    attention.setShowAllFindings(true);
    settle(*m_host);
    EXPECT_EQ(attention.shownRows().size(), 10u);
    EXPECT_EQ(attention.findingList(), nullptr);
    // Asking for the rules must leave the flag off too, not just show no window, or the state
    // would claim a popover that does not exist.
    attention.setShowFindingRules(true);
    EXPECT_FALSE(attention.showFindingRules()) << "no popover in a render";
}

// --- The rules popover --------------------------------------------------------------

using OverviewAttentionRules = OverviewAttentionTest;

TEST_F(OverviewAttentionRules, TheInfoButtonOpensTheRulesAndClosingClearsTheFlag) {
    OverviewAttention &attention = column();
    publish(snapshotWith(findings(1)));
    EXPECT_EQ(attention.infoButton()->accessibleName(), QStringLiteral("What appears in Needs attention?"));
    EXPECT_FALSE(attention.showFindingRules());
    attention.infoButton()->click();
    EXPECT_TRUE(attention.showFindingRules());
    QWidget *popover = attention.rulesPopover();
    ASSERT_NE(popover, nullptr);
    ASSERT_EQ(childrenOf<FindingRules>(popover).size(), 1u);
    FindingRules *rules = childrenOf<FindingRules>(popover).front();
    EXPECT_EQ(rules->width(), 350);

    // Collects the texts in the order the widgets are found and compares the whole list, so a
    // missing, added or moved paragraph fails as well as a changed word.
    QStringList shown;
    for (PaletteLabel *label : childrenOf<PaletteLabel>(rules))
        shown << label->text();
    const QStringList expected = {
        "What gets flagged?",
        "Sustained CPU",
        "At least 80% of one core for a full minute. Brief spikes don’t count.",
        "Possibly forgotten server",
        "Running for 2+ hours, its observed agent exited 30+ minutes ago, and no other recognized agent is active "
        "in that worktree.",
        "Similar servers",
        "Matching worktree, directory and command, running on different ports.",
        "A server restarted",
        "A new matching instance appeared after you stopped the previous one.",
        "These are clues to review. The app never stops anything automatically.",
    };
    EXPECT_EQ(shown, expected);
    // Every wrapped line fits in the fixed height.
    for (PaletteLabel *label : childrenOf<PaletteLabel>(rules))
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();

    artwork::writePictures(*popover, "rules-popover", "overview");

    // The key goes straight to the popover, so the test does not depend on which window has the
    // keyboard focus.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(popover, &escape);
    EXPECT_FALSE(attention.showFindingRules());
    // The flag is cleared at once, but the popover is deleted later. No event loop is running here
    // to do that, so the pending deletions are carried out by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(attention.rulesPopover(), nullptr);

    attention.infoButton()->click();
    EXPECT_TRUE(attention.showFindingRules()) << "opens again";
    attention.setShowFindingRules(false);
    EXPECT_FALSE(attention.showFindingRules());
}

TEST_F(OverviewAttentionRules, AnOpenPopoverGoesWithTheColumn) {
    OverviewAttention &attention = column();
    attention.setShowFindingRules(true);
    // QPointer turns null when its widget is destroyed, so it can be checked after the deletion,
    // where a plain pointer would dangle.
    QPointer<QWidget> popover = attention.rulesPopover();
    ASSERT_NE(popover, nullptr);
    // No events are run after this, so the popover has to be destroyed together with the column
    // and not merely scheduled for it. m_column is left pointing at a deleted widget and must not
    // be used again in this test.
    m_host.reset();
    EXPECT_EQ(popover, nullptr);
}

// --- The timeline -------------------------------------------------------------------

using OverviewAttentionTimeline = OverviewAttentionTest;

// A line needs two points, so with none or one a frame 95 high says that the timeline is being
// built, and from the second point on a chart 110 high stands in its place.
TEST_F(OverviewAttentionTimeline, TheChartFollowsFromTheSecondPoint) {
    OverviewAttention &attention = column();
    for (std::size_t points : {0u, 1u}) {
        SCOPED_TRACE(points);
        publish(snapshotWith({}, {}, points));
        EXPECT_TRUE(attention.waitingFrame()->isVisible());
        EXPECT_EQ(attention.waitingFrame()->height(), 95);
        EXPECT_EQ(attention.waitingLabel()->text(), QStringLiteral("Building your CPU timeline…"));
        // The column may create its chart late or keep it hidden; both are accepted as long as no
        // chart can be seen.
        EXPECT_TRUE(attention.chart() == nullptr || !attention.chart()->isVisible());
    }
    publish(snapshotWith({}, {}, 2));
    ASSERT_NE(attention.chart(), nullptr);
    EXPECT_TRUE(attention.chart()->isVisible());
    EXPECT_FALSE(attention.waitingFrame()->isVisible());
    EXPECT_EQ(attention.chart()->height(), 110);
    EXPECT_FALSE(attention.chart()->compact());
    EXPECT_EQ(attention.chart()->points().size(), 2u);

    // The pointer is kept to show that later snapshots feed the same chart. It is used again after
    // the history falls back to one point, where the chart is hidden but not deleted.
    CPUChart *chart = attention.chart();
    publish(snapshotWith({}, {}, 16));
    EXPECT_EQ(attention.chart(), chart) << "one chart, new points";
    EXPECT_EQ(chart->points().size(), 16u);
    publish(snapshotWith({}, {}, 1));
    EXPECT_FALSE(chart->isVisible());
    EXPECT_TRUE(attention.waitingFrame()->isVisible());
}

// --- Czech and pictures -------------------------------------------------------------

class OverviewAttentionPictures : public OverviewAttentionTest {
protected:
    // The column's width of a narrow overview, as tall as what it shows.
    void fitHost() {
        // Call this after publish, as the height follows from the content. Activating the layout
        // first brings its sizes up to date, and wrapped texts need the height asked for at the
        // width of 330, because the plain hint does not know how often they break.
        QLayout *layout = m_host->layout();
        layout->activate();
        m_host->resize(330, layout->hasHeightForWidth() ? layout->totalHeightForWidth(330)
                                                        : layout->totalSizeHint().height());
        settle(*m_host);
    }
};

TEST_F(OverviewAttentionPictures, CzechTextsFollowTheLanguage) {
    // The language is set before the column is made, so the texts it creates at the start are
    // Czech too.
    CzechDesktop czech;
    OverviewAttention &attention = column();
    publish(snapshotWith(findings(4)));
    settle(*m_host);
    // Four is chosen with care: Czech has one plural form for 2 to 4 and another from 5 up, so a
    // rule with a single plural could go wrong here.
    EXPECT_EQ(footerText(), QStringLiteral("Zobrazit všechna 4 zjištění"));
    EXPECT_EQ(attention.infoButton()->accessibleName(),
              QStringLiteral("Co se objeví v\u00A0sekci Vyžaduje pozornost?"));
    publish(snapshotWith({}));
    EXPECT_EQ(attention.noticeLine()->text(), QStringLiteral("Tvůj počítač tentokrát prošel. Zatím."));
    fitHost();
    artwork::writePictures(*m_host, "attention-calm-cs", "overview");
}

TEST_F(OverviewAttentionPictures, Pictures) {
    struct Picture {
        const char *name;
        MonitorSnapshot snapshot;
        bool all;
    };
    Picture pictures[] = {
        {"attention-three", snapshotWith(findings(3)), false},
        {"attention-open", snapshotWith(findings(10)), true},
        {"attention-calm", snapshotWith({}), false},
        {"attention-starting", snapshotWith({}, {true, false, false}, 1), false},
    };
    for (Picture &picture : pictures) {
        // A new column for each picture, so the open list of one does not carry over into the
        // next.
        OverviewAttention &attention = column();
        attention.setShowAllFindings(picture.all);
        publish(picture.snapshot);
        // The starting picture has a single point of history and may have no chart yet. Where
        // there is one, a fixed time zone keeps its time labels the same on every machine.
        if (attention.chart() != nullptr)
            attention.chart()->setZone("Europe/Prague");
        fitHost();
        artwork::writePictures(*m_host, picture.name, "overview");
    }
}

} // namespace
} // namespace caldrix
