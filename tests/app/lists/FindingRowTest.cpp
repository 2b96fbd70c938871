/*
 * Builds finding rows and empty states as real widgets and compares their texts, line counts,
 * heights and click effects with literal expectations. findingOf supplies the data and the fixture
 * supplies a store; a row reaches that store through findingRowActions, so the click test reads
 * the outcome back from the store and its engine. The aliases give one fixture class several suite
 * names, and a fresh harness is built for each test. The picture tests lay widgets out on a
 * Backdrop and pass it to writePictures, with no comparison of their own.
 */
#include "app/components/FindingRow.h"

#include "app/components/DetailsButton.h"
#include "app/components/EmptyState.h"
#include "app/lists/views/StoreLinks.h"
#include "ListFixtures.h"

#include <QVBoxLayout>

namespace caldrix::lists {
namespace {

// Must stay long enough to overflow four lines at width 360. With a shorter text the regular row
// would end without an ellipsis and the line counts below would fail.
const std::string longExplanation =
    "Same worktree, directory and command; different ports. Check whether both instances are intentional. "
    "The older one may hold a port the newer one expected, and both keep their workers busy while you wait "
    "for whichever of them answers first on the address you opened. Stop the one you no longer need.";

// Findings of the same kind get the same id, the kind's raw value plus ":1", so the update test
// replaces a finding with one of equal id. Targets stay empty; a test that follows the finding to
// a service has to fill them in.
Finding findingOf(FindingKind kind, std::string title = "Vite may be forgotten",
                  std::string explanation = "Started by Codex, which exited 40 minutes ago.") {
    Finding finding;
    finding.id = std::string(rawValue(kind)) + ":1";
    finding.kind = kind;
    finding.title = std::move(title);
    finding.explanation = std::move(explanation);
    finding.groupID = "project:/work/web";
    finding.firstSeen = Date::fromUnix(nowUnix - 600);
    return finding;
}

class FindingRowTest : public ::testing::Test {
protected:
    // Declared before the reference below, which is bound through it: members are initialised in
    // declaration order.
    StoreHarness harness;
    CaldrixStore &store = *harness.store;
};

using FindingRowKinds = FindingRowTest;

TEST_F(FindingRowKinds, EachKindHasItsSymbol) {
    struct Case {
        const char *name;
        FindingKind kind;
        std::string symbol;
    };
    // Restarted and forgotten share a symbol on purpose here; the symbol alone does not tell these
    // two kinds apart.
    const Case cases[] = {
        {"high CPU", FindingKind::highCPU, "flame"},
        {"duplicate", FindingKind::duplicate, "square.on.square"},
        {"forgotten", FindingKind::forgotten, "moon.zzz"},
        {"restarted like forgotten", FindingKind::restarted, "moon.zzz"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindingRow::symbol(c.kind), c.symbol);
    }
}

using FindingRowLines = FindingRowTest;

TEST_F(FindingRowLines, ALongExplanationEndsAfterItsLinesWithAnEllipsis) {
    struct Case {
        const char *name;
        bool compact;
        int lines;
    };
    // The same text is cut after two lines in a compact row and after four in a regular one.
    for (const Case &c : {Case{"compact", true, 2}, Case{"regular", false, 4}}) {
        SCOPED_TRACE(c.name);
        FindingRow row(findingOf(FindingKind::duplicate, "2 similar servers", longExplanation), c.compact,
                       findingRowActions(store));
        QStringList lines = row.explanationLines(360);
        // Fatal on a mismatch, because back() below needs a list that is not empty.
        ASSERT_EQ(lines.size(), c.lines);
        // U+2026 is the ellipsis character. It belongs on the last line only, which the loop
        // checks by stopping one short of the end.
        EXPECT_TRUE(lines.back().endsWith(QChar(0x2026))) << lines.back().toStdString();
        for (int index = 0; index + 1 < lines.size(); ++index)
            EXPECT_FALSE(lines[index].endsWith(QChar(0x2026)));
        // The row grows to show them: one more line, a taller row.
        FindingRow shorter(findingOf(FindingKind::duplicate, "2 similar servers", "One line."), c.compact,
                           findingRowActions(store));
        EXPECT_GT(row.heightForWidth(360), shorter.heightForWidth(360));
        // The static heightFor has to agree with the widget's own answer, so a height worked out
        // without a row fits the row built later.
        EXPECT_EQ(row.heightForWidth(360), FindingRow::heightFor(row.finding(), c.compact, 360));
    }
    // The other side of the limit: a text that fits comes back as one line, unchanged and without
    // an ellipsis.
    FindingRow brief(findingOf(FindingKind::forgotten), false, findingRowActions(store));
    EXPECT_EQ(brief.explanationLines(360), QStringList{"Started by Codex, which exited 40 minutes ago."});
}

using FindingRowClicks = FindingRowTest;

TEST_F(FindingRowClicks, TheLabelInspectsAndIgnoreIgnores) {
    Service vite = server({.offset = 1, .arguments = {"node", "vite"}, .project = "web"});
    Finding forgotten = findingOf(FindingKind::forgotten);
    // The finding points at the service by its root's id, while the selection checked after a
    // click holds vite.id().
    forgotten.targets = {vite.root.id};
    store.setSnapshot(snapshotOf({}, {vite}, {forgotten}));
    FindingRow row(forgotten, false, findingRowActions(store));
    // No layout holds this row, so the test gives it the height it asks for at this width.
    row.resize(480, row.heightForWidth(480));
    // U+2068 and U+2069 in the tooltip below are Unicode isolate marks: a name written in the
    // other direction cannot reorder the words around it.
    DetailsButton &label = *row.detailsButton();
    // The name the title was composed from is isolated in it.
    EXPECT_EQ(shownToolTip(label), "Open details for \u2068Vite\u2069 may be forgotten");
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(row.ignoreButton()->text(), "Ignore");
    EXPECT_EQ(row.ignoreButton()->cursor().shape(), Qt::PointingHandCursor);

    // The tile, the title and the chevron: one target.
    for (QPoint point : {QPoint(14, 14), QPoint(60, 6), QPoint(label.width() - 4, 6)}) {
        SCOPED_TRACE(point.x());
        // Selection and page go back to a neutral state before each click; otherwise the second
        // and third points would pass on what the first one left behind.
        store.setSelectedService(std::nullopt);
        store.setPage(Page::overview);
        clickAt(label, point);
        EXPECT_EQ(store.selectedService.get(), vite.id());
        EXPECT_EQ(store.page.get(), Page::servers);
    }
    // static_cast checks nothing at run time, so this depends on the harness running its store on
    // an ActionEngine.
    auto *engine = static_cast<ActionEngine *>(&store.engine());
    // The three clicks on the label must not have ignored the finding as a side effect.
    EXPECT_TRUE(engine->ignoredFindings.empty());
    clickAt(*row.ignoreButton(), {2, 2});
    ASSERT_EQ(engine->ignoredFindings.size(), 1u);
    EXPECT_EQ(engine->ignoredFindings[0].id, forgotten.id);
}

TEST_F(FindingRowClicks, UpdateKeepsTheRowAndShowsTheNewFinding) {
    FindingRow row(findingOf(FindingKind::highCPU, "Editor is working overtime", "One line."), true,
                   findingRowActions(store));
    // Kept from before the update: the same pointer afterwards shows that the button was reused
    // and not rebuilt.
    DetailsButton *label = row.detailsButton();
    int before = row.heightForWidth(360);
    row.update(findingOf(FindingKind::highCPU, "Editor is working overtime", longExplanation));
    EXPECT_EQ(row.detailsButton(), label);
    // The row is compact, so the long text takes two lines where "One line." took one, and the
    // height grows with it.
    EXPECT_EQ(row.explanationLines(360).size(), 2);
    EXPECT_GT(row.heightForWidth(360), before);
}

// Markup characters in a title or explanation must come out as plain characters. The isolated name
// is everything before "is working overtime", tags and ampersand included.
TEST_F(FindingRowClicks, OutsideTextIsShownAsWritten) {
    FindingRow row(findingOf(FindingKind::highCPU, "<b>x</b> & co is working overtime", "<i>raw</i>"), false,
                   findingRowActions(store));
    EXPECT_EQ(shownToolTip(*row.detailsButton()), "Open details for \u2068<b>x</b> & co\u2069 is working overtime");
    EXPECT_EQ(row.explanationLines(360), QStringList{"<i>raw</i>"});
}

TEST_F(FindingRowTest, Pictures) {
    std::vector<Finding> findings = {
        findingOf(FindingKind::highCPU, "Editor is working overtime",
                  "80%+ of one CPU core for over a minute. May be intentional."),
        findingOf(FindingKind::forgotten),
        findingOf(FindingKind::duplicate, "2 similar servers", longExplanation),
        findingOf(FindingKind::restarted, "Vite started again",
                  "A new instance appeared after the reviewed service stopped. A parent tool may have restarted it."),
    };
    for (bool compact : {false, true}) {
        Backdrop host(Palette::card);
        auto *column = new QVBoxLayout(&host);
        column->setContentsMargins(16, 8, 16, 8);
        column->setSpacing(0);
        for (const Finding &finding : findings)
            column->addWidget(new FindingRow(finding, compact, findingRowActions(store)));
        int width = compact ? 340 : 520;
        // The height follows from the width, so no row is stretched or cut. The side margins take
        // 32 of it, leaving rows 308 wide when compact and 488 otherwise.
        host.resize(width, column->totalHeightForWidth(width));
        writePictures(host, compact ? "findings-compact" : "findings");
    }
}

// The empty state ----------------------------------------------------------------

TEST(EmptyState, SitsInTheMiddleOfATallContainer) {
    // Declared first and so destroyed last, after the widgets that follow.
    Environment environment;
    Backdrop host;
    auto *column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    auto *empty = new EmptyState("No servers running",
                                 "Start a local development server. It will appear here automatically.", "server.rack");
    column->addWidget(empty);
    host.resize(700, 600);
    host.show();
    EXPECT_EQ(empty->geometry(), QRect(0, 0, 700, 600)) << "it takes the whole container";
    QRectF block = empty->contentRect();
    // The container is 700 by 600, so its middle is at 350, 300; the tolerance of 1 leaves room
    // for rounding.
    EXPECT_NEAR(block.center().y(), 300, 1);
    EXPECT_NEAR(block.center().x(), 350, 1);
    EXPECT_GT(block.top(), 150) << "not at the top";
    EXPECT_EQ(empty->shownTitle(), "No servers running");

    // The widget already exists when the language changes, so its shown title has to follow
    // without a rebuild.
    AppLocalization::shared().setLanguage(AppLanguage::czech);
    EXPECT_EQ(empty->shownTitle(), "Neběží žádné servery");
}

TEST(EmptyState, Pictures) {
    Environment environment;
    struct Case {
        const char *name;
        const char *title;
        const char *text;
        const char *symbol;
    };
    // The name serves both as the trace label and as the name handed to writePictures, so it
    // should stay unique.
    const Case cases[] = {
        {"empty-servers", "No servers running", "Start a local development server. It will appear here automatically.",
         "server.rack"},
        {"empty-projects", "No projects running",
         "Start a development process as usual. We\u2019ll find its project automatically.", "folder"},
        {"empty-matches", "No matches", "Try another search or clear the filters.", "magnifyingglass"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Backdrop host(Palette::card);
        auto *column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new EmptyState(c.title, c.text, c.symbol));
        host.resize(600, 360);
        writePictures(host, c.name);
    }
}

} // namespace
} // namespace caldrix::lists
