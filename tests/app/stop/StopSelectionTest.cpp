/*
 * Checks how ticked rows turn into stop requests, from the plain model up to the widgets that show
 * and change it. A StopSelection maps row ids to requests; a check toggles one row through
 * tickLinks, while the controls fill or clear the whole map and hand its requests to the store for
 * a batch stop plan. The tests work in both directions: some change the selection and read the
 * widgets, others press the widgets and read the selection. Each test declares the selection ahead
 * of the widgets bound to it, so it outlives them. The last part writes lists of both widgets as
 * pictures in the light and dark schemes.
 */
#include "app/stop/StopSelection.h"

#include "app/components/Fonts.h"
#include "app/components/Palette.h"
#include "app/render/PreviewRenderer.h"
#include "app/stop/views/StopSelectionControls.h"
#include "app/store/CaldrixStore.h"
#include "app/text/AppLocalization.h"
#include "AppFixtures.h"
#include "FixtureTree.h"
#include "InterfaceDefaults.h"
#include "platform/Appearance.h"
#include "platform/UserDefaults.h"
#include "TestOutput.h"
#include "WidgetEvents.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <QAccessible>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTextDocument>
#include <QVBoxLayout>
#include <string>
#include <unistd.h>
#include <vector>

namespace caldrix {
namespace {

using Items = StopSelection::Items;

// The check is handed this English text and finds the shown one by it: the locked test passes this
// string and expects the next one once the language is Czech. A change of wording has to reach
// both constants and the catalogue together.
const std::string otherUserReason = "This process belongs to another user. It can\u2019t be stopped from your account.";
// The no-break space keeps the one-letter preposition on the line of the word after it. The
// comparison is exact, so an ordinary space here would fail.
const std::string otherUserReasonCzech = "Tento proces patří jinému uživateli. Z\u00A0tvého účtu ho nelze zastavit.";
const std::string systemReason = "System process. The system needs it, so it can\u2019t be stopped here.";
// Expected whenever a press would select; once every candidate is ticked the help is "Clear the
// selection" instead.
const QString selectAllHelp =
    "Select all stoppable items in this filtered list. Projects include their running servers.";

// Requests told apart by their pid alone.
BatchStopRequest request(std::int32_t pid) {
    // The other two identity fields are fixed, so request(9) on a row whose candidate carries
    // request(1) reads as the same row ticked with a different request.
    return BatchStopRequest::process(ProcessIdentity{1, pid, 100});
}

using fixtures::Environment;
using fixtures::shownToolTip;

// What a screen reader would get as the value. A widget without an accessible interface yields a
// marker text, so the comparison fails with something readable instead of dereferencing null.
QString valueOf(QWidget *widget) {
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(widget);
    return interface == nullptr ? QString("(no interface)") : interface->text(QAccessible::Value);
}

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes. The constraint limits it to types with a name, and makes it win over the library's own
// unconstrained PrintTo, with which the call would otherwise be ambiguous.
template <class Case> void PrintTo(const Case &row, std::ostream *out) requires requires {
    row.name;
}
{ *out << row.name; }

// The model ------------------------------------------------------------------------

TEST(StopSelectionModel, RequestsFollowRowsByScalarValueThenTickedOrder) {
    // items goes in through tickAll and expected is what requests() must return: rows sorted by
    // id, each row's list in its given order, duplicates kept.
    struct Case {
        const char *name;
        Items items;
        std::vector<BatchStopRequest> expected;
    };
    // Traced for the composed ids: e with U+0301 composes to a lone U+00E9, a prefix of the second
    // id, so it sorts right before it. Plain f is U+0066, below U+00E9, and comes first, which
    // gives 3, 1, 2.
    const Case cases[] = {
        {"rows by id, each row's requests as ticked",
         {{"b", {request(2)}}, {"a", {request(1), request(3)}}},
         {request(1), request(3), request(2)}},
        {"a request two rows carry comes twice",
         {{"a", {request(1)}}, {"b", {request(2), request(1)}}},
         {request(1), request(2), request(1)}},
        // Bytes put the decomposed é before f, a collation puts both é before f;
        // composed, é is U+00E9 and comes after f.
        {"ids compared composed",
         {{"e\u0301", {request(1)}}, {"\u00E9b", {request(2)}}, {"f", {request(3)}}},
         {request(3), request(1), request(2)}},
        {"nothing ticked", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StopSelection selection;
        selection.tickAll(c.items);
        EXPECT_EQ(selection.requests(), c.expected);
    }
}

TEST(StopSelectionModel, ChangesNotifyOnceAndNonChangesNobody) {
    // change runs once on a selection holding before; after is the whole map expected then, and
    // notifications how often an observer of items was called.
    struct Case {
        const char *name;
        Items before;
        std::function<void(StopSelection &)> change;
        Items after;
        int notifications;
    };
    // Shared by several rows, and captured by reference in the equal assignment, so it has to be
    // declared before the cases.
    const Items ab{{"a", {request(1)}}, {"b", {request(2)}}};
    const Case cases[] = {
        {"ticking a row keeps its requests",
         {},
         [](StopSelection &s) {
             // The row is absent, so toggling adds it, with both requests in the order given.
             s.toggle("a", {request(1), request(2)});
         },
         {{"a", {request(1), request(2)}}},
         1},
        {"ticking a ticked row unticks it whatever requests come",
         ab,
         [](StopSelection &s) { s.toggle("a", {request(3)}); },
         {{"b", {request(2)}}},
         1},
        {"ticking a ticked row without requests unticks it",
         ab,
         [](StopSelection &s) { s.toggle("b", {}); },
         {{"a", {request(1)}}},
         1},
        {"an unticked row without requests stays unticked", ab, [](StopSelection &s) { s.toggle("c", {}); }, ab, 0},
        {"retain drops the rows left out, the rest keep their requests",
         {{"a", {request(1)}}, {"b", {request(2)}}, {"c", {request(3)}}},
         [](StopSelection &s) {
             // z was never ticked: retain only removes, so naming it adds nothing, and the order
             // of the ids has no effect. Only b goes, in a single notification.
             s.retain({"c", "a", "z"});
         },
         {{"a", {request(1)}}, {"c", {request(3)}}},
         1},
        {"retain keeping every row", ab,
         [](StopSelection &s) {
             // c is not ticked, so the list is wider than the selection. Nothing is removed, and
             // so nobody is told.
             s.retain({"b", "a", "c"});
         },
         ab, 0},
        {"retain of none", ab, [](StopSelection &s) { s.retain({}); }, {}, 1},
        {"an equal assignment", ab, [&](StopSelection &s) { s.tickAll(ab); }, ab, 0},
        {"an assignment with other requests",
         ab,
         [](StopSelection &s) {
             // The ids stay the same and only b's request goes from 2 to 9. That still counts as a
             // change, since the assignment compares the requests too.
             s.tickAll(Items{{"a", {request(1)}}, {"b", {request(9)}}});
         },
         {{"a", {request(1)}}, {"b", {request(9)}}},
         1},
        {"clearing nothing", {}, [](StopSelection &s) { s.clear(); }, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StopSelection selection;
        selection.tickAll(c.before);
        int notified = 0;
        // Attached after the starting rows are in, so filling them is not counted. The cases
        // expecting 0 also show that observing does not by itself call the observer.
        Subscription observing = selection.items.observe([&] { ++notified; });
        c.change(selection);
        EXPECT_EQ(selection.items.get(), c.after);
        EXPECT_EQ(notified, c.notifications);
    }
}

// The widgets live in storage the test owns, which is overwritten once they
// are gone: an observer or connection left behind would read the pattern and
// crash instead of passing by luck.
template <class Widget> class Poisoned {
public:
    // Builds the widget inside m_storage with placement new. Give it no parent: a QObject parent
    // deletes its children, and this memory did not come from the heap.
    template <class... Arguments> explicit Poisoned(Arguments &&...arguments) {
        m_widget = new (m_storage) Widget(std::forward<Arguments>(arguments)...);
    }
    // Valid only until destroy(), which sets the pointer to null.
    Widget &operator*() const { return *m_widget; }
    // Ends the widget by calling its destructor directly, as the storage belongs to this object
    // and must not be freed. The fill has to come after that, since the destructor still reads the
    // members. Call it exactly once: no destructor here does it, and afterwards there is no widget
    // left to end.
    void destroy() {
        m_widget->~Widget();
        m_widget = nullptr;
        std::memset(m_storage, 0xA5, sizeof m_storage);
    }

private:
    // A plain byte array may sit at any address; alignas gives it the alignment the widget's type
    // needs for placement new.
    alignas(Widget) unsigned char m_storage[sizeof(Widget)];
    Widget *m_widget = nullptr;
};

// While the widgets live, the first expectations prove they are really connected; without them,
// silence after the destruction would prove nothing.
TEST(StopSelectionModelWidgets, DestroyedWidgetsAreNeverCalledAgain) {
    fixtures::StoreHarness harness;
    StopSelection selection;
    Poisoned<StopSelectionCheck> check(tickLinks(selection), "a", std::vector<BatchStopRequest>{request(1)}, "Vite",
                                       "");
    // The only candidate is a, so ticking that one row already shows the symbol for all ticked.
    Poisoned<StopSelectionControls> controls(*harness.store, *harness.store, selection,
                                             CaldrixStore::BatchCandidates{{"a", {request(1)}}});
    // Both follow the selection while they live.
    selection.toggle("a", {request(1)});
    EXPECT_EQ(valueOf(&*check), "Selected");
    EXPECT_EQ((*controls).selectAllSymbol(), "checkmark.square.fill");

    // The selection, the store and the shared localization stay alive from here on, so each can
    // still call whatever was left registered with it.
    check.destroy();
    controls.destroy();
    // Row a is ticked at this point: the first toggle unticks it and the second ticks it again.
    // The selection thus changes twice and still ends non-empty, which the last expectation relies
    // on.
    selection.toggle("a", {request(1)});
    selection.toggle("a", {request(1)});
    // Results going from none to present is the change that makes living controls clear the
    // selection.
    harness.store->setBatchStopResults(std::vector<StopResult>{});
    // Two switches give any leftover language observer two chances to run, and leave the shared
    // localization in English for the tests that follow.
    AppLocalization::shared().setLanguage(AppLanguage::czech);
    AppLocalization::shared().setLanguage(AppLanguage::english);
    EXPECT_FALSE(selection.empty()) << "the results cleared it through controls that are gone";
}

// The controls ---------------------------------------------------------------------

const CaldrixStore::BatchCandidates twoCandidates{{"a", {request(1)}}, {"b", {request(2)}}};

// One state of the select-all box and what a press makes of it. The label names what a press does,
// while the value tells how much is ticked, so the two change separately.
struct SelectAllCase {
    // Becomes the last part of the test's name through the generator below, so it may hold only
    // letters, digits and underscores.
    const char *name;
    Items selection;
    std::string symbol;
    QString text;
    QString label;
    QString value;
    QString help;
    Items afterPress;
};

class StopSelectionControlsSelectAll : public ::testing::TestWithParam<SelectAllCase> {
protected:
    // GoogleTest builds a new fixture object for each parameter, so no store state passes from one
    // case to the next.
    fixtures::StoreHarness harness;
};

TEST_P(StopSelectionControlsSelectAll, ShowsTheStateAndPressingSelectsAllOrNone) {
    const SelectAllCase &c = GetParam();
    StopSelection selection;
    selection.tickAll(c.selection);
    StopSelectionControls controls(*harness.store, *harness.store, selection, twoCandidates);
    QAbstractButton *box = controls.selectAllButton();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(controls.selectAllSymbol(), c.symbol);
    EXPECT_EQ(box->text(), c.text);
    EXPECT_EQ(box->accessibleName(), c.label);
    EXPECT_EQ(valueOf(box), c.value);
    EXPECT_EQ(shownToolTip(*box), c.help);
    EXPECT_TRUE(box->isEnabled());
    EXPECT_EQ(box->cursor().shape(), Qt::PointingHandCursor);

    box->click();
    EXPECT_EQ(selection.items.get(), c.afterPress);
    // A press leaves either nothing or exactly the candidates, so the symbol for a partial
    // selection can never follow it.
    EXPECT_EQ(controls.selectAllSymbol(), c.afterPress.empty() ? "square" : "checkmark.square.fill");
}

// All ticked means that the ticked ids are the same as the candidates' ids, not that the counts
// reach them. With a, b and c ticked over the candidates a and b, the box says "3 selected" but
// still shows the partial symbol, and a press selects a and b and drops c.
INSTANTIATE_TEST_SUITE_P(, StopSelectionControlsSelectAll,
                         ::testing::Values(SelectAllCase{"nothingTicked",
                                                         {},
                                                         "square",
                                                         "Select all",
                                                         "Select all stoppable items",
                                                         "None selected",
                                                         selectAllHelp,
                                                         twoCandidates},
                                           // The press replaces the row's earlier requests with the candidate's.
                                           SelectAllCase{"someTicked",
                                                         {{"a", {request(9)}}},
                                                         "minus.square.fill",
                                                         "1 selected",
                                                         "Select all stoppable items",
                                                         "1 selected",
                                                         selectAllHelp,
                                                         twoCandidates},
                                           // Only the ids count, not the requests they were ticked with.
                                           SelectAllCase{"everyCandidateTicked",
                                                         {{"a", {request(9)}}, {"b", {request(2)}}},
                                                         "checkmark.square.fill",
                                                         "2 selected",
                                                         "Deselect all",
                                                         "2 selected",
                                                         "Clear the selection",
                                                         {}},
                                           SelectAllCase{
                                               "aRowBeyondTheCandidates",
                                               {{"a", {request(1)}}, {"b", {request(2)}}, {"c", {request(3)}}},
                                               "minus.square.fill",
                                               "3 selected",
                                               "Select all stoppable items",
                                               "3 selected",
                                               selectAllHelp,
                                               twoCandidates}),
                         [](const auto &info) { return std::string(info.param.name); });

class StopSelectionControlsOverStore : public ::testing::Test {
protected:
    fixtures::StoreHarness harness;
    // Bound to the harness's store, so it has to be declared after the harness: members are
    // initialised in the order of declaration.
    CaldrixStore &store = *harness.store;
};

TEST_F(StopSelectionControlsOverStore, PartsFollowTheModeAndTheSelection) {
    struct Case {
        const char *name;
        bool compact;
        bool selectAllOnly;
        Items selection;
        std::optional<QString> boxText;  // none: no box
        std::optional<QString> stopText; // none: Clear and stop not shown
        // Whether the two buttons are created at all, as opposed to shown. In full mode with
        // nothing ticked they exist but are hidden; with the box alone there are none, even when a
        // row is ticked.
        bool actionsExist;
        // Only the compact form gives up its height, and only while nothing is ticked; the full
        // row keeps its minimum height.
        bool collapsed;
        AdaptiveColor foreground;
    };
    const Items one{{"a", {request(1)}}};
    // The box alone has no text to tell its state, so its colour does: secondary with nothing
    // ticked, accent once a row is. In the other modes the colour stays the same.
    const Case cases[] = {
        {"full, nothing ticked", false, false, {}, "Select all", std::nullopt, true, false, Palette::accentText},
        {"full, one ticked", false, false, one, "1 selected", "Stop 1 selected", true, false, Palette::accentText},
        {"compact, nothing ticked", true, false, {}, std::nullopt, std::nullopt, true, true, Palette::accentText},
        {"compact, both ticked", true, false, twoCandidates, std::nullopt, "Stop 2 selected", true, false,
         Palette::accentText},
        {"box only, nothing ticked", false, true, {}, "", std::nullopt, false, false, Palette::secondary},
        {"box only, one ticked", false, true, one, "", std::nullopt, false, false, Palette::accentText},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StopSelection selection;
        selection.tickAll(c.selection);
        StopSelectionControls controls(store, store, selection, twoCandidates, c.compact, c.selectAllOnly);
        // An adaptive colour has a value only for a given widget, so the expected one is resolved
        // against these controls after they are made.
        QColor expected = c.foreground.in(&controls);
        EXPECT_EQ(controls.foreground(), expected);
        // Assertions rather than expectations, as the lines that follow dereference the buttons.
        ASSERT_EQ(controls.selectAllButton() != nullptr, c.boxText.has_value());
        if (c.boxText) {
            EXPECT_EQ(controls.selectAllButton()->text(), *c.boxText);
            EXPECT_EQ(controls.selectAllColor(), expected);
        }
        ASSERT_EQ(controls.clearButton() != nullptr, c.actionsExist);
        ASSERT_EQ(controls.stopButton() != nullptr, c.actionsExist);
        if (c.actionsExist) {
            // Asks isHidden because the controls are never shown here: isVisible would be false
            // for any child of an unshown parent, whatever the controls decided.
            EXPECT_EQ(!controls.clearButton()->isHidden(), c.stopText.has_value());
            EXPECT_EQ(!controls.stopButton()->isHidden(), c.stopText.has_value());
            EXPECT_EQ(controls.clearButton()->text(), "Clear");
            EXPECT_EQ(shownToolTip(*controls.clearButton()), "Clear the selection");
            EXPECT_EQ(controls.clearButton()->cursor().shape(), Qt::PointingHandCursor);
            EXPECT_EQ(controls.stopButton()->cursor().shape(), Qt::PointingHandCursor);
            if (c.stopText) {
                EXPECT_EQ(controls.stopButton()->text(), *c.stopText);
            }
        }
        if (c.collapsed)
            EXPECT_EQ(controls.height(), 0);
        else
            EXPECT_GE(controls.height(), StopSelectionControls::minimumHeight);
    }
}

TEST_F(StopSelectionControlsOverStore, NoCandidatesDisableTheBox) {
    StopSelection selection;
    StopSelectionControls controls(store, store, selection, {});
    QAbstractButton *box = controls.selectAllButton();
    EXPECT_FALSE(box->isEnabled());
    EXPECT_NE(box->cursor().shape(), Qt::PointingHandCursor);
    // None of no candidates reads as nothing ticked, not as everything ticked.
    EXPECT_EQ(controls.selectAllSymbol(), "square");
    // The same box is reused, so the new candidates must enable it and restore its cursor in
    // place.
    controls.setCandidates(twoCandidates);
    EXPECT_TRUE(box->isEnabled());
    EXPECT_EQ(box->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(StopSelectionControlsOverStore, RowsLeavingTheCandidatesAreUnticked) {
    StopSelection selection;
    selection.tickAll(Items{{"a", {request(9)}}, {"b", {request(2)}}});
    // b is no candidate from the start: nothing happens until the list changes.
    StopSelectionControls controls(store, store, selection, {{"a", {request(1)}}});
    EXPECT_EQ(selection.count(), 2u);
    // Only the ids are compared. The list held a before and holds it now, so nothing is unticked,
    // not even b, which is in neither list.
    controls.setCandidates({{"a", {request(5)}}});
    EXPECT_EQ(selection.count(), 2u) << "the same ids with other requests are no change";
    // The ids go from a to a and c, so the selection is now cut down to them: b goes, a stays with
    // request 9, and c is offered but not ticked.
    controls.setCandidates({{"a", {request(1)}}, {"c", {request(3)}}});
    EXPECT_EQ(selection.items.get(), (Items{{"a", {request(9)}}})) << "a keeps the requests it was ticked with";
    controls.setCandidates({});
    EXPECT_TRUE(selection.empty());
}

TEST_F(StopSelectionControlsOverStore, AFinishedBatchStopClearsTheSelection) {
    // An earlier run's results are present when the controls appear: kept.
    store.setBatchStopResults(std::vector<StopResult>{});
    StopSelection selection;
    selection.tickAll(Items{{"a", {request(1)}}});
    StopSelectionControls controls(store, store, selection, twoCandidates);
    EXPECT_FALSE(selection.empty());
    // One set of results replaced by another is not a finished run; the controls react only to the
    // step from none to present.
    store.setBatchStopResults(std::vector<StopResult>{});
    EXPECT_FALSE(selection.empty()) << "still present is no change";
    // Taking the results away clears nothing by itself, but it is what lets the next ones count as
    // new.
    store.setBatchStopResults(std::nullopt);
    EXPECT_FALSE(selection.empty());
    store.setBatchStopResults(std::vector<StopResult>{});
    EXPECT_TRUE(selection.empty());
}

// The user running the tests, so that the samples are that user's own processes and not another's.
std::uint32_t ownUid() {
    return static_cast<std::uint32_t>(getuid());
}
// Counted up from the test's own pid, so that no sample ever names the test process itself. No
// process is started for these numbers; they exist only in the snapshot.
std::int32_t pidAt(int offset) {
    return static_cast<std::int32_t>(getpid()) + 100 + offset;
}

// A development process of a project, as the planner can stop it.
ProcessSample developmentProcess(std::int32_t pid) {
    ProcessSample::Fields fields;
    // The pid goes into the last field too, so samples with different pids differ in both. It is
    // widened before the addition to keep the sum in 64 unsigned bits.
    fields.id = ProcessIdentity{1'699'990'000, pid, 1'699'000'000'000'000 + static_cast<std::uint64_t>(pid)};
    fields.parentPID = 1;
    fields.uid = ownUid();
    fields.name = "node";
    fields.executable = "/usr/bin/node";
    fields.arguments = {"node", "server.js"};
    fields.cwd = "/work/app";
    // The project's path is the same as the working directory above; keep the two equal when
    // changing either.
    fields.project = Project("/work/app", std::nullopt, "app", "Local project");
    return ProcessSample(fields);
}

TEST_F(StopSelectionControlsOverStore, StopPreparesTheSelectionInOrderAndClearEmptiesIt) {
    MonitorSnapshot::Fields shown;
    shown.date = Date::now();
    shown.logicalCores = 8;
    for (int offset : {0, 1, 2})
        shown.processes.push_back(developmentProcess(pidAt(offset)));
    // The snapshot has to be in the store before the stop button is pressed, as the plan is made
    // for the processes it lists. The candidates below take their identities from the same
    // samples.
    store.setSnapshot(MonitorSnapshot(shown));
    auto process = [&](int offset) { return BatchStopRequest::process(shown.processes[offset].id); };
    // Chosen so that the possible orders differ. Ticking b first would give offsets 1, 0, 2 and
    // sorting by pid 0, 1, 2; rows by id, each with its own order, give 0, 2, 1, which the plan
    // must show.
    CaldrixStore::BatchCandidates candidates{{"b", {process(1)}}, {"a", {process(0), process(2)}}};

    StopSelection selection;
    StopSelectionControls controls(store, store, selection, candidates, true);
    EXPECT_EQ(controls.height(), 0);
    // The first tick opens the collapsed row, so the height changes with the selection and not
    // only when the controls are made.
    selection.toggle("b", candidates["b"]);
    EXPECT_GE(controls.height(), StopSelectionControls::minimumHeight);
    EXPECT_EQ(controls.stopButton()->text(), "Stop 1 selected");
    EXPECT_FALSE(controls.clearButton()->isHidden());
    selection.toggle("a", candidates["a"]);
    // Counts rows, not requests: the two rows carry three processes between them.
    ASSERT_EQ(controls.stopButton()->text(), "Stop 2 selected");

    controls.stopButton()->click();
    // Pressing only prepares a plan for review in the store. If none was made, the assertion below
    // prints the store's message to tell why.
    const std::optional<BatchStopPlan> &plan = store.batchStopPlan.get();
    ASSERT_TRUE(plan.has_value()) << store.actionMessage.get().value_or("");
    std::vector<ProcessIdentity> roots;
    for (const StopPlan &each : plan->processes)
        roots.push_back(each.root);
    EXPECT_EQ(roots,
              (std::vector<ProcessIdentity>{shown.processes[0].id, shown.processes[2].id, shown.processes[1].id}));
    EXPECT_EQ(selection.count(), 2u) << "preparing a review keeps the selection";

    controls.clearButton()->click();
    EXPECT_TRUE(selection.empty());
    EXPECT_EQ(controls.height(), 0);
}

// The check ------------------------------------------------------------------------

TEST(StopSelectionCheckSelectable, TicksOverTheWholeFrameAndFollowsTheSelection) {
    Environment environment;
    StopSelection selection;
    const std::vector<BatchStopRequest> requests{request(1), request(2)};
    StopSelectionCheck check(tickLinks(selection), "vite", requests, "Vite", "");
    EXPECT_EQ(check.size(), QSize(28, 30));
    ASSERT_NE(check.button(), nullptr);
    // The button fills the whole check, so a click next to the small symbol still ticks.
    EXPECT_EQ(check.button()->geometry(), check.rect());
    EXPECT_EQ(check.button()->cursor().shape(), Qt::PointingHandCursor);
    // The name is isolated from the text around it.
    EXPECT_EQ(check.accessibleName(), "Select \u2068Vite\u2069");
    EXPECT_EQ(check.button()->accessibleName(), "Select \u2068Vite\u2069");
    EXPECT_EQ(shownToolTip(check), "Select \u2068Vite\u2069 to quit or stop it with other selected items");
    EXPECT_EQ(check.symbolSize(), 15);

    // Reads the check anew at each call. The check and its inner button are both asked, as
    // assistive technology can land on either.
    auto expectShows = [&](bool selected) {
        EXPECT_EQ(check.symbol(), selected ? "checkmark.square.fill" : "square");
        EXPECT_EQ(check.symbolColor(), (selected ? Palette::accentText : Palette::secondary).in(&check));
        QString value = selected ? "Selected" : "Not selected";
        EXPECT_EQ(valueOf(&check), value);
        EXPECT_EQ(valueOf(check.button()), value);
    };
    expectShows(false);
    bool selected = false;
    // The last pixels of a 28 by 30 frame are 27 and 29, so these are its four extreme points.
    // Each click flips the row, on, off, on, off, and the loop ends with nothing ticked.
    for (QPoint corner : {QPoint(0, 0), QPoint(27, 29), QPoint(27, 0), QPoint(0, 29)}) {
        // Packs the corner into one number for the failure text: (27, 29) reads 2729 and (0, 29)
        // reads 29.
        SCOPED_TRACE(corner.x() * 100 + corner.y());
        clickAt(check, corner);
        selected = !selected;
        EXPECT_EQ(selection.items.get(), (selected ? Items{{"vite", requests}} : Items{}));
        expectShows(selected);
    }

    // Ticked elsewhere (select all) with other requests: shown, and a press unticks it.
    selection.tickAll(Items{{"vite", {request(7)}}});
    expectShows(true);
    // From here the press goes through the accessibility interface instead of the mouse, and must
    // have the same effect.
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(check.button());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::Button);
    ASSERT_NE(button->actionInterface(), nullptr);
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The row was ticked with request 7, not with the check's own 1 and 2: unticking goes by the
    // id alone.
    EXPECT_TRUE(selection.empty());
    expectShows(false);
}

TEST(StopSelectionCheckLocked, ShowsALockAndWhyInTheInterfaceLanguage) {
    Environment environment;
    StopSelection selection;
    // Without requests there is nothing to stop, so the check shows a lock and the reason instead
    // of a box.
    StopSelectionCheck check(tickLinks(selection), "vite", {}, "Vite", otherUserReason);
    EXPECT_EQ(check.size(), QSize(28, 30));
    EXPECT_EQ(check.button(), nullptr);
    // Looks for any child button as well, so that a leftover one the accessor does not report
    // would also be noticed.
    EXPECT_EQ(check.findChild<QAbstractButton *>(), nullptr);
    EXPECT_EQ(check.symbol(), "lock");
    EXPECT_EQ(check.symbolSize(), 12);
    EXPECT_EQ(check.symbolColor(), Palette::tertiaryGlyph.in(&check));
    EXPECT_EQ(shownToolTip(check).toStdString(), otherUserReason);
    EXPECT_EQ(check.accessibleName().toStdString(), "\u2068Vite\u2069: " + otherUserReason);
    // The middle of the 28 by 30 frame, where the lock is; a click there must tick nothing.
    clickAt(check, {14, 15});
    EXPECT_TRUE(selection.empty());

    // Switched while the first check is alive: that one must replace its texts in place, while the
    // second is made in Czech from the start. Both must end up the same.
    AppLocalization::shared().setLanguage(AppLanguage::czech);
    StopSelectionCheck madeInCzech(tickLinks(selection), "vite", {}, "Vite", otherUserReason);
    for (const StopSelectionCheck *each : {&check, &madeInCzech}) {
        EXPECT_EQ(shownToolTip(*each).toStdString(), otherUserReasonCzech);
        EXPECT_EQ(each->accessibleName().toStdString(), "\u2068Vite\u2069: " + otherUserReasonCzech);
    }
}

TEST(StopSelectionCheckNames, AreShownAndReadAsWritten) {
    Environment environment;
    StopSelection selection;
    // Tags, an ampersand and quotes: characters that rich text or Qt's button mnemonics would
    // otherwise swallow or interpret.
    for (const char *name : {"<b>x</b>", "build & watch", "\"quoted\" <i>"}) {
        SCOPED_TRACE(name);
        // U+2068 and U+2069 open and close a bidirectional isolate, so that the direction of a
        // name cannot reorder the words around it.
        QString shown = QStringLiteral("\u2068") + QString::fromUtf8(name) + QStringLiteral("\u2069");
        StopSelectionCheck selectable(tickLinks(selection), name, {request(1)}, name, "");
        EXPECT_EQ(selectable.accessibleName(), "Select " + shown);
        EXPECT_EQ(shownToolTip(selectable), "Select " + shown + " to quit or stop it with other selected items");

        // Here the name is also part of the reason. Only the one leading the accessible name is
        // expected in isolates; the reason has to come through exactly as it was passed.
        std::string reason = std::string("Part of ") + name +
                             ". Quit the app from the Apps list instead of stopping this process separately.";
        StopSelectionCheck locked(tickLinks(selection), name, {}, name, reason);
        EXPECT_EQ(locked.accessibleName(), shown + QString::fromStdString(": " + reason));
        EXPECT_EQ(shownToolTip(locked).toStdString(), reason);
    }
}

// Pictures -------------------------------------------------------------------------

struct ListRow {
    std::string id;
    std::string name;
    // Empty for a row that cannot be stopped; reason then says why, and is left blank otherwise.
    std::vector<BatchStopRequest> requests;
    std::string reason;
};

const std::vector<ListRow> &listRows() {
    static const std::vector<ListRow> rows = {
        {"project:/work/app", "app", {request(1), request(2)}, ""},
        {"app:/opt/Editor", "Editor", {request(3)}, ""},
        {"process:vite", "Vite", {request(4)}, ""},
        {"process:postgres", "postgres", {}, otherUserReason},
        {"process:journald", "systemd-journald", {}, systemReason},
    };
    return rows;
}

// Leaves out the locked rows, so select all covers three of the five. The case with everything
// ticked uses the same map, and so matches the candidates exactly.
CaldrixStore::BatchCandidates listCandidates() {
    CaldrixStore::BatchCandidates candidates;
    for (const ListRow &row : listRows())
        if (!row.requests.empty())
            candidates.emplace(row.id, row.requests);
    return candidates;
}

// A list as a page shows it: control rows over rows of a check beside a name.
// narrow: a panel's header, the box alone beside the compact row.
std::unique_ptr<QWidget> listHost(CaldrixStore &store, StopSelection &selection, bool narrow) {
    // The caller owns the host, and the host everything in it: a widget made with a bare new gets
    // its parent when its layout joins the column. The host must go before the store and the
    // selection, which its controls keep using.
    auto host = std::make_unique<QWidget>();
    host->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(host.get());
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(6);
    if (narrow) {
        auto *header = new QHBoxLayout;
        header->setSpacing(10);
        // The two flags are compact and selectAllOnly, in that order: here the box alone, and
        // after the stretch the compact row, which takes no height while nothing is ticked.
        header->addWidget(new StopSelectionControls(store, store, selection, listCandidates(), false, true));
        header->addStretch(1);
        header->addWidget(new StopSelectionControls(store, store, selection, listCandidates(), true));
        column->addLayout(header);
    } else {
        column->addWidget(new StopSelectionControls(store, store, selection, listCandidates()));
        column->addWidget(new StopSelectionControls(store, store, selection, listCandidates(), true));
    }
    for (const ListRow &row : listRows()) {
        auto *line = new QHBoxLayout;
        line->setSpacing(6);
        line->addWidget(new StopSelectionCheck(tickLinks(selection), row.id, row.requests, row.name, row.reason));
        auto *name = new QLabel(QString::fromStdString(row.name));
        // Without this a QLabel guesses the format and could take a name containing tags for rich
        // text.
        name->setTextFormat(Qt::PlainText);
        name->setFont(Fonts::system(13));
        line->addWidget(name, 1);
        column->addLayout(line);
    }
    // Only the width is fixed; the height is left to the contents and settled by adjustSize in the
    // test.
    host->setFixedWidth(narrow ? 300 : 400);
    return host;
}

TEST(StopSelectionControlsPictures, ListStatesInBothSchemes) {
    fixtures::StoreHarness harness;
    struct Case {
        const char *state;
        Items selection;
        bool narrow;
    };
    // With three candidates, one ticked row shows the partial symbol and three the full one. The
    // narrow case needs ticked rows, or its compact part would be collapsed in the picture.
    const Case cases[] = {
        {"none", {}, false},
        {"some", {{"process:vite", {request(4)}}}, false},
        {"all", listCandidates(), false},
        {"compact", {{"app:/opt/Editor", {request(3)}}, {"process:vite", {request(4)}}}, true},
    };
    for (const Case &c : cases) {
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            std::string name = std::string("batch-stop/selection-") + c.state +
                               (scheme == ColorScheme::light ? "-light.png" : "-dark.png");
            SCOPED_TRACE(name);
            // Made anew for each picture and declared before the host, so the widgets are
            // destroyed first.
            StopSelection selection;
            selection.tickAll(c.selection);
            std::unique_ptr<QWidget> host = listHost(*harness.store, selection, c.narrow);
            // Set on the finished host, so that every child takes the scheme, and before the
            // picture is written. The host is never shown, so adjustSize has to give it its size.
            Palette::setScheme(host.get(), scheme);
            host->adjustSize();
            EXPECT_TRUE(PreviewRenderer::write(*host, QString::fromStdString(testOutputPath(name).string()), 2));
        }
    }
}

} // namespace
} // namespace caldrix
