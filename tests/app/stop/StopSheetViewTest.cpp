// The stop sheet over a live store whose engine holds each stop until the
// test completes it: dismissal, keys, the buttons' calls, rows and outcomes,
// and the sheet the main window opens for a server's stop.

#include "../mainwindow/WindowFixtures.h"
#include "app/components/OutsideText.h"
#include "app/components/Spinner.h"
#include "app/mainwindow/views/MainWindow.h"
#include "app/mainwindow/views/WindowSheets.h"
#include "app/shell/RegisterScenes.h"
#include "app/stop/views/StopSheet.h"
#include "AppFixtures.h"
#include "EventLoop.h"

#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

namespace caldrix {
namespace {

// Delivers the key straight to the widget, without needing an active window, and returns once it
// has been handled. Qt passes a key event that the target does not accept on to its parent, so a
// key sent to a button can still reach the sheet. The target has to outlive the press, since the
// release is sent to it as well.
void press(QWidget &target, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(&target, &up);
}

// A click on the sheet reaches the store, which calls the engine; the engine only records the call
// in executions. The stop therefore stays running until the test calls complete() or the recorded
// done itself, which lets a test look at the sheet in between.
class StopSheetView : public ::testing::Test {
protected:
    // The sheet over plan, shown as the main window would show it.
    std::unique_ptr<StopSheet> open(const StopPlan &plan) {
        // The store must hold the plan too, and not just the sheet: dismissing is checked by the
        // store's stopPlan becoming empty, which would prove nothing if it had never been set.
        store.setStopPlan(plan);
        auto sheet = std::make_unique<StopSheet>(store, store, plan);
        sheet->show();
        return sheet;
    }

    // Completes the engine's oldest held stop with one outcome per target.
    void complete(std::vector<StopResult> results) {
        // Guards front() below against an empty list. A failed ASSERT leaves only this helper, so
        // the calling test goes on with its next line.
        ASSERT_FALSE(harness.engine->executions.empty());
        // The held stop is taken out of the list before done runs. Whatever done sets off then
        // finds a list without it, and a later executions.size() of 1 means one new stop.
        auto execution = std::move(harness.engine->executions.front());
        harness.engine->executions.erase(harness.engine->executions.begin());
        execution.done(std::move(results));
    }

    InterfaceDefaults environment;
    ActionStoreHarness harness;
    // Bound to the store inside harness, so harness has to be declared before it.
    CaldrixStore &store = *harness.store;
    // Only the target of the second plan is borrowed. Root and service remain those of "web",
    // which gives one plan with two processes.
    StopPlan plan = [] {
        StopPlan made = window::stopPlanOf("web");
        made.targets.push_back(window::stopPlanOf("esbuild", 1).targets.front());
        return made;
    }();
};

TEST_F(StopSheetView, ARunningStopKeepsItOpenAgainstEscapeCloseAndReject) {
    auto sheet = open(plan);
    sheet->quitButton()->click();
    ASSERT_EQ(harness.engine->executions.size(), 1u);
    EXPECT_FALSE(harness.engine->executions.front().force);
    ASSERT_TRUE(store.isStopping.get());
    EXPECT_EQ(sheet->progress(), "Waiting for confirmed exits (up to 10 seconds)\u2026");
    EXPECT_TRUE(sheet->spinner()->isVisible());

    press(*sheet, Qt::Key_Escape);
    sheet->close();
    // reject() is virtual, so the call through QDialog still reaches an override in the sheet. It
    // is the third way out tried here, after the key and the close event.
    static_cast<QDialog &>(*sheet).reject();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(store.stopPlan.get().has_value());
    // The buttons stay in place but are disabled, so a second click cannot start another stop
    // while the first one is held.
    for (SheetButton *button : {sheet->dismissButton(), sheet->forceButton(), sheet->quitButton()}) {
        EXPECT_TRUE(button->isVisible()) << button->text().toStdString();
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    }
}

TEST_F(StopSheetView, EscapeActsAsCancelOrDoneWhenNothingRuns) {
    struct Case {
        const char *name;
        bool finished; // a stop ran to its results first
        const char *dismiss;
    };
    // Both rounds share the fixture's store. The checks at the end of a round, that plan and
    // results are both cleared, are also what lets the next round start from a clean review.
    for (const Case &c : {Case{"review", false, "Cancel"}, Case{"results", true, "Done"}}) {
        SCOPED_TRACE(c.name);
        auto sheet = open(plan);
        if (c.finished) {
            sheet->quitButton()->click();
            complete({{plan.targets[0], StopOutcome::stopped, {}}, {plan.targets[1], StopOutcome::stopped, {}}});
            ASSERT_TRUE(store.stopResults.get().has_value());
        }
        EXPECT_EQ(sheet->dismissButton()->text(), c.dismiss);
        press(*sheet, Qt::Key_Escape);
        EXPECT_EQ(store.stopPlan.get(), std::nullopt);
        EXPECT_EQ(store.stopResults.get(), std::nullopt);
        EXPECT_FALSE(sheet->isVisible());
    }
}

TEST_F(StopSheetView, ReturnStartsNothing) {
    auto sheet = open(plan);
    // Key_Return and Key_Enter are separate key codes, for the main key and the keypad, so each is
    // sent. The focus is set first because a focused button is where a dialog would most likely
    // take Return as a click.
    for (SheetButton *button : {sheet->forceButton(), sheet->quitButton()}) {
        button->setFocus();
        press(*button, Qt::Key_Return);
        press(*button, Qt::Key_Enter);
    }
    // Visibility is checked before the presses on the sheet itself, since those are allowed to
    // cancel and so to close it.
    EXPECT_TRUE(sheet->isVisible());
    // Nor with the focus elsewhere: at most Cancel answers.
    press(*sheet, Qt::Key_Return);
    press(*sheet, Qt::Key_Enter);
    EXPECT_TRUE(harness.engine->executions.empty());
    EXPECT_FALSE(store.isStopping.get());
}

TEST_F(StopSheetView, ForceQuitInReviewForcesEveryTargetAfterSettingForcing) {
    auto sheet = open(plan);
    std::optional<bool> forcingAtCall;
    // Reads the flag at the moment the engine is called. A check after the click would also pass
    // if forcing were set too late. If the hook never ran, forcingAtCall would stay empty and fail
    // the comparison with true.
    harness.engine->onExecute = [&] { forcingAtCall = sheet->forcing(); };
    sheet->forceButton()->click();
    ASSERT_EQ(harness.engine->executions.size(), 1u);
    EXPECT_TRUE(harness.engine->executions.front().force);
    EXPECT_EQ(harness.engine->executions.front().plan.targets, plan.targets);
    EXPECT_EQ(forcingAtCall, true);
    EXPECT_EQ(sheet->progress(), "Force quit sent. Confirming exits\u2026");
    EXPECT_EQ(sheet->title(), "Stopping\u2026");
}

TEST_F(StopSheetView, SurvivorsOfferForceQuitForThemAlone) {
    auto sheet = open(plan);
    sheet->quitButton()->click();
    complete({{plan.targets[0], StopOutcome::stillRunning, {}}, {plan.targets[1], StopOutcome::stopped, {}}});
    EXPECT_EQ(sheet->symbol(), "checklist");
    EXPECT_EQ(sheet->notes(), QStringList({"Force Quit stops them immediately. Unsaved work may be lost."}));
    EXPECT_FALSE(sheet->quitButton()->isVisible());
    sheet->forceButton()->click();
    // The first stop was removed by complete(), so the one entry here is the forced stop. Its plan
    // holds just the target that was still running, and not the one already stopped.
    ASSERT_EQ(harness.engine->executions.size(), 1u);
    EXPECT_EQ(harness.engine->executions.front().plan.targets, std::vector<StopTarget>{plan.targets[0]});
    // The rows keep their labels until the new results arrive.
    EXPECT_EQ(sheet->entries()[0].outcome, "Still running");
    EXPECT_EQ(sheet->entries()[1].outcome, "Stopped");
}

TEST_F(StopSheetView, RowsShowOnlyTheirOwnProcesssResultWithItsDetailAsHoverText) {
    auto sheet = open(plan);
    sheet->quitButton()->click();
    StopTarget reused = plan.targets[1];
    reused.identity.start += 1; // the same pid, another process
    complete({{plan.targets[0], StopOutcome::denied, "Operation not permitted"}, {reused, StopOutcome::stopped, {}}});
    std::vector<StopSheet::Entry> entries = sheet->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, QString::fromStdString(outsideText("web")));
    EXPECT_EQ(entries[0].pid, QString::fromStdString("PID " + std::to_string(plan.targets[0].identity.pid)));
    EXPECT_EQ(entries[0].outcome, "Access denied");
    // The expected colour is resolved for the light scheme, so this line depends on the sheet
    // being drawn in light.
    EXPECT_EQ(entries[0].outcomeColor, Palette::warningText.text().resolve(ColorScheme::light));
    EXPECT_EQ(entries[0].outcomeHelp, "Operation not permitted");
    EXPECT_EQ(entries[1].outcome, "");
    EXPECT_EQ(entries[1].outcomeHelp, "");
    EXPECT_EQ(sheet->notes(), QStringList()) << "a denial alone is no survivor";
    EXPECT_FALSE(sheet->forceButton()->isVisible());
}

TEST_F(StopSheetView, APlanWithoutTargetsShowsAnEmptyListAndStartsNothing) {
    StopPlan empty = plan;
    empty.targets.clear();
    auto sheet = open(empty);
    EXPECT_TRUE(sheet->entries().empty());
    // An empty list still takes up some height, within the same ceiling as a full one.
    EXPECT_GT(sheet->listHeight(), 0);
    EXPECT_LE(sheet->listHeight(), StopSheet::listCeiling);
    sheet->quitButton()->click();
    sheet->forceButton()->click();
    EXPECT_TRUE(harness.engine->executions.empty());
    // The title is still the review's question, which shows that neither click moved the sheet
    // into stopping.
    EXPECT_EQ(sheet->title(), QString::fromStdString("Stop " + outsideText("web") + "?"));
}

TEST_F(StopSheetView, OutsideNamesReadLiterally) {
    StopPlan hostile = plan;
    // Holds markup and U+202E, the right-to-left override. The tags must survive as plain
    // characters, while the invisible override has to be spelled out as a visible code between
    // angle quotes.
    hostile.name = "<b>x</b>\u202E";
    hostile.targets[0].name = hostile.name;
    hostile.project = "<i>site</i>";
    auto sheet = open(hostile);
    QString shown = QString::fromStdString(outsideText(hostile.name));
    EXPECT_TRUE(shown.contains("<b>x</b>"));
    EXPECT_TRUE(shown.contains(QString::fromUtf8("\u2039U+202E\u203A")));
    EXPECT_EQ(sheet->entries()[0].name, shown);
    EXPECT_EQ(sheet->title(), "Stop " + shown + "?");
    EXPECT_TRUE(sheet->subtitle().startsWith(QString::fromStdString(outsideText("<i>site</i>"))));
}

TEST_F(StopSheetView, TheListFitsItsRowsAndScrollsBeyond220Points) {
    StopPlan many = plan;
    // Runs from 2 to 19 and so adds 18 targets to the two already there: 20 rows, enough to pass
    // the ceiling.
    for (int index = 2; index < 20; ++index)
        many.targets.push_back(window::stopPlanOf("worker", index).targets.front());
    for (const StopPlan *shown : {&plan, &many}) {
        bool long_ = shown == &many;
        SCOPED_TRACE(long_ ? "many" : "two");
        auto sheet = open(*shown);
        settle(*sheet);
        QScrollBar *bar = sheet->findChild<QScrollArea *>()->verticalScrollBar();
        // A scroll bar's maximum is above 0 only when the content is taller than its viewport. The
        // range is current only after layout, hence the settle() before it.
        EXPECT_EQ(bar->maximum() > 0, long_);
        if (long_) {
            EXPECT_EQ(sheet->listHeight(), StopSheet::listCeiling);
        } else {
            EXPECT_LT(sheet->listHeight(), StopSheet::listCeiling);
        }
        EXPECT_EQ(sheet->width(), StopSheet::sheetWidth);
    }
}

// The list's box keeps its height from review through stopping to the
// results: a shorter status area below it gives it nothing.
TEST_F(StopSheetView, TheListKeepsItsHeightWhileStopping) {
    auto sheet = open(plan);
    settle(*sheet);
    QWidget *box = sheet->findChild<QScrollArea *>()->parentWidget();
    int review = box->height();
    EXPECT_EQ(review, sheet->listHeight());
    int reviewHeight = sheet->height();
    sheet->quitButton()->click();
    settle(*sheet);
    EXPECT_EQ(box->height(), review) << "stopping";
    // One progress line in place of two notes: the sheet is shorter, with
    // nothing to spare.
    EXPECT_LT(sheet->height(), reviewHeight);
    // The layout's own height for this width is exactly what its contents need, so equality means
    // that no slack is left anywhere in the sheet.
    EXPECT_EQ(sheet->height(), sheet->layout()->totalHeightForWidth(sheet->width()));
    // Only one of the two targets gets a result. The second row then has no outcome, and the box
    // must keep its height in that state as well.
    harness.engine->executions.front().done({{plan.targets[0], StopOutcome::stopped, {}}});
    settle(*sheet);
    EXPECT_EQ(box->height(), review) << "results";
}

TEST_F(StopSheetView, AServersStopOpensTheSheetInTheShownMainWindow) {
    SceneRegistry scenes;
    registerScenes(scenes);
    store.setHasOnboarded(true);
    Service vite = fixtures::server({.offset = 20, .arguments = {"node", "vite"}, .project = "web", .ports = {5173}});
    store.setSnapshot(fixtures::snapshotOf({}, {vite}));
    MainWindow window(store, scenes, nullptr);
    settle(window);
    store.prepareStop(vite);
    ASSERT_TRUE(store.stopPlan.get().has_value()) << store.actionMessage.get().value_or("");
    ASSERT_EQ(window.sheets().shownRole(), WindowSheets::Role::stop);
    // A QPointer becomes null when its object is deleted, which is what the last check of this
    // test needs; a plain pointer could not tell.
    QPointer<StopSheet> sheet = dynamic_cast<StopSheet *>(window.sheets().shown());
    ASSERT_FALSE(sheet.isNull());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->plan().serviceID, vite.id());
    EXPECT_EQ(sheet->subtitle(), QString::fromStdString(outsideText("web") + " \u00B7 :5173"));

    sheet->dismissButton()->click();
    EXPECT_EQ(store.stopPlan.get(), std::nullopt);
    EXPECT_EQ(window.sheets().shown(), nullptr);
    // The window lets go of the sheet with the click. The deletion of the widget itself is
    // expected only after pending events have run.
    drain();
    EXPECT_TRUE(sheet.isNull());
}

} // namespace
} // namespace caldrix
