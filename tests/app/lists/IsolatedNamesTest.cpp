// Names from outside in rows and finding rows: their direction controls and
// other control characters show as markers, each name is isolated from the
// text around it, and the drawn order of what the rows hand to the painter
// is the order of its characters.

#include "app/components/ActionRows.h"
#include "app/components/DetailsButton.h"
#include "app/components/FindingRow.h"
#include "app/components/Fonts.h"
#include "app/components/OutsideText.h"
#include "app/components/SourceRows.h"
#include "app/lists/views/StoreLinks.h"
#include "app/stop/StopSelection.h"
#include "app/stop/views/StopSelectionControls.h"
#include "ListFixtures.h"

#include <QTextLayout>
#include <QVBoxLayout>

namespace caldrix::lists {
namespace {

// U+2068 is Unicode's first-strong isolate: the text inside takes its direction from its own first
// strong character. An Arabic name so runs right to left without turning the text around it.
// U+2069 closes it.
const QChar isolateStart(0x2068);
const QChar isolateEnd(0x2069);

// The marked text leaves the isolation out, so that a test can wrap it with isolated() and put its
// own words before or after the result.
struct NameCase {
    const char *name;
    std::string outside; // as the system reports it
    QString marked;      // its characters as shown, without the isolation
    bool rightToLeft;
};

// A marker is the code point in hex between U+2039 and U+203A: the override U+202E in the first
// case becomes eight plain characters that turn nothing. The Arabic name holds no control, so it
// stays as it is, and only its drawn order differs.
const NameCase nameCases[] = {
    {"right-to-left override", "evil\u202Egnp.exe", QStringLiteral("evil\u2039U+202E\u203Agnp.exe"), false},
    {"isolate inside", "a\u2066b", QStringLiteral("a\u2039U+2066\u203Ab"), false},
    {"arabic", "\u0645\u0631\u062D\u0628\u0627", QStringLiteral("\u0645\u0631\u062D\u0628\u0627"), true},
    {"plain", "Editor", QStringLiteral("Editor"), false},
    {"tab and line break", "a\tb\nc", QStringLiteral("a\u2039U+0009\u203Ab\u2039U+000A\u203Ac"), false},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in NameCase's namespace. A
// failed case then prints its name and not the bytes of the struct.
void PrintTo(const NameCase &c, std::ostream *out) {
    *out << c.name;
}

QString isolated(const QString &marked) {
    return isolateStart + marked + isolateEnd;
}

// The marks U+061C, U+200E and U+200F, the embeddings, overrides and their pop from U+202A to
// U+202E, and the isolates from U+2066 to U+2069.
bool isDirectionControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Direction controls that still act: any but balanced first-strong isolates.
int activeControls(const QString &text) {
    // A U+2069 with nothing open fails the second test and is counted by the third as active.
    int active = 0, open = 0;
    for (char32_t c : text.toUcs4()) {
        if (c == 0x2068)
            ++open;
        else if (c == 0x2069 && open > 0)
            --open;
        else if (isDirectionControl(c))
            ++active;
    }
    // Isolates never closed count too, as they would reach into the text that follows. A closed
    // pair around "a" gives 0; with U+202E in place of the "a" it gives 1.
    return active + open;
}

// Where the cursor sits before each character of text, laid out on one line
// left to right, as the painter draws a row's texts.
std::vector<double> cursorPositions(const QString &text, const QFont &font) {
    QTextLayout layout(text, font);
    QTextOption option;
    // A fixed base direction keeps a row that begins with an Arabic name from being laid out right
    // to left as a whole.
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Wide enough that the line holds the whole text; a cursor index past the line's end would
    // have no position of its own.
    line.setLineWidth(100000);
    layout.endLayout();
    std::vector<double> positions;
    // The index runs up to and including the size, so there is one position more than UTF-16
    // units. The last is where the text ends.
    for (int index = 0; index <= text.size(); ++index)
        positions.push_back(line.cursorToX(index));
    return positions;
}

// The characters from first to last (cursor positions) are drawn left to
// right in their logical order.
bool drawnInOrder(const std::vector<double> &positions, std::size_t first, std::size_t last) {
    // In a right-to-left run the cursor moves left as the index grows, which shows as a falling
    // position. Equal positions pass, since isolates take no width, and 0.01 allows for rounding.
    // The loop reads index + 1, so last must be a valid index itself.
    for (std::size_t index = first; index < last; ++index)
        if (positions[index + 1] < positions[index] - 0.01)
            return false;
    return true;
}

// shown (a name's isolate, then the rest) drawn in logical order: the whole
// name left of the rest, the rest in order, and the name itself in order
// unless its script runs right to left.
void expectVisualOrder(const QString &shown, const QFont &font, bool rightToLeft) {
    // The first U+2069 is the name's own closing one, because any inside the name has become a
    // marker. An ASSERT here leaves only this helper; the calling test goes on.
    qsizetype end = shown.indexOf(isolateEnd);
    ASSERT_GT(end, 0) << shown.toStdString();
    std::vector<double> positions = cursorPositions(shown, font);
    // The index just after the closing isolate. For an isolated "Editor" of 8 characters, end is 7
    // and nameEnd is 8, with 9 positions in all. When nothing follows the name, only the end
    // position at 8 is left to compare.
    std::size_t nameEnd = static_cast<std::size_t>(end) + 1;
    if (!rightToLeft) {
        EXPECT_TRUE(drawnInOrder(positions, 0, nameEnd)) << shown.toStdString();
    }
    EXPECT_TRUE(drawnInOrder(positions, nameEnd, positions.size() - 1)) << shown.toStdString();
    // The maximum is needed rather than the last position: in a right-to-left name the rightmost
    // cursor belongs to its beginning.
    double nameRight = *std::max_element(positions.begin(), positions.begin() + static_cast<std::ptrdiff_t>(nameEnd));
    for (std::size_t index = nameEnd; index < positions.size(); ++index)
        EXPECT_GE(positions[index], nameRight - 0.01) << "the name's text ends up right of the rest";
}

ApplicationGroup groupNamed(const std::string &name, int offset = 2) {
    return applicationGroup(offset, name, 30, 400ull << 20);
}

Finding overtime(const ApplicationGroup &group) {
    // As the finding engine composes it.
    Finding finding;
    finding.id = "cpu:" + group.id;
    finding.kind = FindingKind::highCPU;
    // The name goes into the title raw, with its controls. Markers and isolation found in a row's
    // title are therefore the row's work.
    finding.title = group.name + " is working overtime";
    finding.explanation = "80%+ of one CPU core for over a minute. May be intentional.";
    finding.groupID = group.id;
    finding.firstSeen = Date::fromUnix(nowUnix - 600);
    return finding;
}

// The store is a reference into the harness, so the harness has to be declared first. Rows made in
// a test body get a pointer to the selection and are gone before the fixture is.
class IsolatedNames : public ::testing::TestWithParam<NameCase> {
protected:
    StoreHarness harness;
    CaldrixStore &store = *harness.store;
    StopSelection selection;
};

TEST_P(IsolatedNames, SourceRowShowsTheMarkedNameIsolated) {
    const NameCase &c = GetParam();
    ApplicationGroup group = groupNamed(c.outside);
    store.setSnapshot(snapshotOf({group}));
    // The row's state is read from the store, which is why the snapshot with this group is set
    // before the row is made.
    ActionGroupRow row(group, groupRowState(store, store, group), false, SortOrder::cpu,
                       groupRowActions(store, store, store, &selection));
    QString shown = row.content()->shownName();
    EXPECT_EQ(shown, isolated(c.marked));
    EXPECT_EQ(activeControls(shown), 0);
    expectVisualOrder(shown, Fonts::system(13, QFont::DemiBold), c.rightToLeft);

    // Every spoken or hinted form carries the same text.
    EXPECT_EQ(row.content()->accessibleName(), shown);
    EXPECT_EQ(row.detailsButton()->accessibleName(), shown);
    // The prefix stands outside the isolate, so a right-to-left name cannot pull "Select" to its
    // other side.
    EXPECT_EQ(row.check()->accessibleName(), QStringLiteral("Select ") + shown);
    EXPECT_EQ(shownToolTip(*row.detailsButton()), QStringLiteral("Open details for ") + shown);
    EXPECT_EQ(shownToolTip(*row.actionButton()), QStringLiteral("Review Quit or Force Quit for ") + shown);
}

TEST_P(IsolatedNames, FindingRowIsolatesTheNameInItsTitle) {
    const NameCase &c = GetParam();
    FindingRow row(overtime(groupNamed(c.outside)), false, findingRowActions(store));
    // A generous width keeps the title on one line, so that it can be compared as a whole.
    QStringList lines = row.titleLines(2000);
    ASSERT_EQ(lines.size(), 1);
    // Only the name is isolated. The rest of the title follows the closing mark and is checked to
    // lie right of the name.
    QString expected = isolated(c.marked) + QStringLiteral(" is working overtime");
    EXPECT_EQ(lines[0], expected);
    EXPECT_EQ(activeControls(lines[0]), 0);
    expectVisualOrder(lines[0], Fonts::system(12, QFont::DemiBold), c.rightToLeft);
    EXPECT_EQ(row.detailsButton()->accessibleName(), expected);
    EXPECT_EQ(shownToolTip(*row.detailsButton()), QStringLiteral("Open details for ") + expected);
}

TEST_P(IsolatedNames, CzechTitleStillMatchesItsEntry) {
    const NameCase &c = GetParam();
    // Set before the row is made. The Czech ending next to a marked name shows that translating
    // the title and isolating the name work together, even for names with controls.
    AppLocalization::shared().setLanguage(AppLanguage::czech);
    FindingRow row(overtime(groupNamed(c.outside)), false, findingRowActions(store));
    QStringList lines = row.titleLines(2000);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], isolated(c.marked) + QStringLiteral(" pracuje přesčas"));
    EXPECT_EQ(row.detailsButton()->accessibleName(), lines[0]);
}

INSTANTIATE_TEST_SUITE_P(, IsolatedNames, ::testing::ValuesIn(nameCases),
                         [](const ::testing::TestParamInfo<NameCase> &info) {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "right-to-left override" becomes "right_to_left_override". Names
                             // must still differ after the replacement.
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Every control the helper must not let act, and what it leaves alone.
TEST(IsolatedNamesMarkers, ControlsBecomeMarkersAndTheRestStays) {
    struct Case {
        const char *name;
        std::string outside;
        std::string shown;
    };
    // The NUL case passes its length of 3, as the string would otherwise end at the "a". The
    // invalid byte's literal is split before the "b", which is a hex digit and would be read as
    // part of the escape.
    const Case cases[] = {
        {"arabic letter mark", "a\u061Cb", "a\u2039U+061C\u203Ab"},
        {"marks and embeddings", "\u200E\u200F\u202A\u202B\u202C\u202D",
         "\u2039U+200E\u203A\u2039U+200F\u203A\u2039U+202A\u203A\u2039U+202B\u203A\u2039U+202C\u203A"
         "\u2039U+202D\u203A"},
        {"isolates", "\u2066\u2067\u2068\u2069",
         "\u2039U+2066\u203A\u2039U+2067\u203A\u2039U+2068\u203A\u2039U+2069\u203A"},
        {"C0, delete and C1", std::string("a\0b", 3) + "\x7F\u0085",
         "a\u2039U+0000\u203Ab\u2039U+007F\u203A\u2039U+0085\u203A"},
        {"line and paragraph separators", "a\u2028b\u2029", "a\u2039U+2028\u203Ab\u2039U+2029\u203A"},
        {"joiners and marks stay", "e\u0301\u200D\U0001F600", "e\u0301\u200D\U0001F600"},
        {"invalid bytes read as U+FFFD",
         "a\xFF"
         "b",
         "a\uFFFDb"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The two functions differ only in the isolation: outsideText wraps what visibleControls
        // returns.
        EXPECT_EQ(outsideText(c.outside), "\u2068" + c.shown + "\u2069");
        EXPECT_EQ(visibleControls(c.outside), c.shown);
    }
    EXPECT_EQ(outsideText(""), "") << "nothing to isolate";
}

// The check above would catch the fault it guards against.
TEST(IsolatedNamesCheck, AnUnprotectedOverrideIsSeenReordered) {
    Environment environment;
    // The override stays raw inside a proper isolate. The pair balances out, so the count of 1 is
    // the override alone.
    QString raw = isolateStart + QStringLiteral("evil\u202Egnp.exe") + isolateEnd + QStringLiteral(" is working");
    EXPECT_EQ(activeControls(raw), 1);
    std::vector<double> positions = cursorPositions(raw, Fonts::system(12, QFont::DemiBold));
    // From U+202E on, "gnp.exe" is laid out right to left and its cursor positions fall. If this
    // passed as in order, the tests above would prove nothing.
    EXPECT_FALSE(drawnInOrder(positions, 0, positions.size() - 1));
}

TEST(IsolatedNamesDrawing, IsolatesDrawNothingAndMarkersDrawInTheBundledFont) {
    Environment environment;
    QFont font = Fonts::system(13, QFont::DemiBold);
    auto drawn = [&](const QString &text) {
        QImage image(220, 30, QImage::Format_ARGB32);
        // A new QImage has undefined pixels; without the fill the two pictures could differ where
        // nothing was drawn.
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(4, 20), text);
        return image;
    };
    QString marked = QStringLiteral("evil\u2039U+202E\u203Agnp.exe");
    EXPECT_EQ(drawn(isolated(marked)), drawn(marked)) << "the isolation marks are invisible";
    QFontMetricsF metrics(font);
    // A character the font lacks would be drawn from a fallback font, so each code point of the
    // marked name is looked up in the font itself.
    for (char32_t c : marked.toUcs4())
        EXPECT_TRUE(metrics.inFontUcs4(c)) << "U+" << std::hex << static_cast<unsigned>(c);
}

// A server's project is outside text inside the row's subtitle.
TEST(IsolatedNamesServer, ProjectInTheSubtitleIsIsolated) {
    StoreHarness harness;
    Service vite = server({.offset = 30, .arguments = {"node", "vite"}, .project = "web\u202Eppa", .ports = {5173}});
    // The present is passed in, which keeps the running time at a fixed "1h 0m". Only the project
    // is isolated, not the port or the time after it.
    EXPECT_EQ(ActionServiceRow::subtitle(vite, Date::fromUnix(nowUnix)),
              "\u2068web\u2039U+202E\u203Appa\u2069 \u00B7 :5173 \u00B7 Running 1h 0m");
}

// A picture of the rows with these names.
TEST(IsolatedNamesPictures, RowsAndFindings) {
    StoreHarness harness;
    CaldrixStore &store = *harness.store;
    StopSelection selection;
    std::vector<ApplicationGroup> groups;
    for (const NameCase &c : nameCases)
        groups.push_back(groupNamed(c.outside, 10 * static_cast<int>(groups.size() + 1)));
    store.setSnapshot(snapshotOf(groups));
    Backdrop host(Palette::card);
    auto *column = new QVBoxLayout(&host);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(2);
    for (const ApplicationGroup &group : groups)
        column->addWidget(new ActionGroupRow(group, groupRowState(store, store, group), false, SortOrder::cpu,
                                             groupRowActions(store, store, store, &selection)));
    for (const ApplicationGroup &group : groups)
        column->addWidget(new FindingRow(overtime(group), false, findingRowActions(store)));
    // The height comes from the layout once the rows are in it; asked for earlier, it would cut
    // them off.
    host.resize(560, column->sizeHint().height());
    writePictures(host, "isolated-names");
}

} // namespace
} // namespace caldrix::lists
