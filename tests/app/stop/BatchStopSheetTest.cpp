/*
 * Drives the batch stop sheet through its review, closing and results phases and checks what it
 * shows and which buttons it offers in each. The helpers first build made-up targets, plans and
 * results, and the fixture then opens a sheet on a store. The tests mostly change that store
 * rather than the sheet: the stopping flag and the results decide the phase, and clicks and Escape
 * are checked by what they do to the store and the engine. Language, appearance and motion
 * settings are shared by the whole process, so the fixture sets them before each case. The last
 * test covers the spinner by itself, without a store.
 */
#include "app/stop/views/BatchStopSheet.h"

#include "app/components/Palette.h"
#include "app/components/PaletteLabel.h"
#include "app/components/Spinner.h"
#include "app/render/PreviewRenderer.h"
#include "app/store/CaldrixStore.h"
#include "app/text/AppLocalization.h"
#include "AppFixtures.h"
#include "DesktopLocale.h"
#include "FixtureTree.h"
#include "platform/Appearance.h"
#include "platform/UserDefaults.h"
#include "RenderingApplication.h"
#include "TestOutput.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <string>
#include <unistd.h>
#include <vector>

namespace caldrix {
namespace {

const QString reviewTitle = "Ready to give your computer a break?";
const QString closingTitle = "Closing the selected items\u2026";
const QString resultsTitle = "Here\u2019s what happened.";
const QString quitNote = "Quit lets apps ask you to save. Force Quit closes immediately; unsaved work may be lost.";
const QString survivorNote =
    "Some items are still running. Check for save dialogs, or force quit only those remaining.";

// Every target made here carries this same value, so two identities differ by pid and start alone.
constexpr std::uint64_t boot = 1'699'990'000;

// Gives each offset an identity of its own, and the same offset the same identity again within a
// run. With a test process of pid 5000, offset 10 becomes pid 5110 and start
// 1'700'000'000'005'110. Offsets must therefore differ within a plan unless a repeated target is
// wanted.
StopTarget targetOf(int offset, std::string name) {
    std::int32_t pid = static_cast<std::int32_t>(getpid()) + 100 + offset;
    return StopTarget{ProcessIdentity{boot, pid, 1'700'000'000'000'000ULL + static_cast<std::uint64_t>(pid)},
                      static_cast<std::uint32_t>(getuid()), std::move(name)};
}

// The descriptor takes its pid and start from the target, so both halves of the stop name the same
// process.
BatchApplicationStop applicationStop(int offset, std::string name) {
    StopTarget target = targetOf(offset, name);
    return BatchApplicationStop{
        ApplicationDescriptor{"/opt/" + name, name, name, target.identity.pid, target.identity.start}, target};
}

// Needs at least one target: the first one gives the plan its name and its root, and the root's id
// becomes the service id.
StopPlan processPlan(std::vector<StopTarget> targets, std::optional<std::string> project) {
    StopPlan plan;
    plan.id = Uuid::random();
    // Read before targets is moved from below; the root is then taken from plan.targets, where the
    // elements are by that time.
    plan.name = targets.front().name;
    plan.project = std::move(project);
    plan.targets = std::move(targets);
    plan.root = plan.targets.front().identity;
    plan.serviceID = plan.root.id();
    return plan;
}

// Two applications, then a Vite server of a project (root and worker) and a
// lone script without one: five targets.
BatchStopPlan fullPlan() {
    BatchStopPlan plan;
    plan.id = Uuid::random();
    // The markup in the second name must come through as plain characters; the entries tests
    // compare it letter by letter.
    plan.applications = {applicationStop(1, "Editor"), applicationStop(2, "Mail <b>x</b>")};
    plan.processes = {processPlan({targetOf(10, "vite"), targetOf(11, "esbuild")}, "caldrix-site"),
                      processPlan({targetOf(20, "watch.sh")}, std::nullopt)};
    return plan;
}

StopResult resultOf(const StopTarget &target, StopOutcome outcome, std::string detail = {}) {
    return StopResult{target, outcome, std::move(detail)};
}

// English and light, whatever the test before changed.
class BatchStopSheetTest : public ::testing::Test, protected fixtures::StoreHarness {
protected:
    BatchStopSheetTest() : StoreHarness(noStore) {
        AppLocalization::shared().setLanguage(AppLanguage::english);
        Appearance::shared().setChoice(Appearance::Choice::system);
        Appearance::shared().overrideDesktopScheme(ColorScheme::light);
        Appearance::shared().overrideReduceMotion(false);
        // The members are initialised before this body runs, so the application already exists
        // when the store is made.
        store = makeStore(std::nullopt);
    }
    // These settings outlive the fixture, so the language and the motion override are put back for
    // whatever runs next in the process.
    ~BatchStopSheetTest() override {
        AppLocalization::shared().setLanguage(AppLanguage::english);
        Appearance::shared().overrideReduceMotion(std::nullopt);
    }

    // The store's texts in the shared language, which the Czech case switches.
    std::unique_ptr<CaldrixStore> makeStore(std::optional<MonitorSnapshot> preview) {
        // The local variable hides the harness function of the same name, hence the explicit this.
        StoreServices services = this->services();
        services.localization = nullptr;
        // A clock that stands still: however long a test takes, the store reads no time as passed
        // on it.
        services.monotonic = [] { return 1000.0; };
        // The qualified name reaches the harness's makeStore, which the one declared here hides.
        return ActionStoreHarness::makeStore(std::move(preview), std::move(services), "/nonexistent/sheet");
    }

    // The sheet over plan, shown in the store as the main window would.
    std::unique_ptr<BatchStopSheet> open(const BatchStopPlan &plan) {
        // The plan goes into the store first, so the sheet starts on a store that already holds
        // it. The sheet works on the store by reference: a test that replaces the store has to let
        // go of its sheet before that.
        store->setBatchStopPlan(plan);
        return std::make_unique<BatchStopSheet>(*store, *store, *store, plan, &host);
    }

    // One result for each target, in the order of plan.targets() and without details. Tests change
    // single elements by index afterwards to mix outcomes.
    std::vector<StopResult> resultsOf(const BatchStopPlan &plan, StopOutcome outcome) const {
        std::vector<StopResult> results;
        for (const StopTarget &target : plan.targets())
            results.push_back(resultOf(target, outcome));
        return results;
    }

    // Checks only that the picture could be written, not what is in it. The scheme is set on this
    // sheet alone and ends up in the file name: "sheet-review" in dark becomes
    // batch-stop/sheet-review-dark.png.
    void render(BatchStopSheet &sheet, const std::string &name, ColorScheme scheme) {
        Palette::setScheme(&sheet, scheme);
        std::string file = "batch-stop/" + name + (scheme == ColorScheme::dark ? "-dark.png" : "-light.png");
        EXPECT_TRUE(PreviewRenderer::write(sheet, QString::fromStdString(testOutputPath(file)), 2)) << file;
    }

    QApplication &application = renderingApplication(); // before any widget
    // Has to stay below the application: members are built in this order, and Qt allows no widget
    // before its QApplication. It is the sheets' parent, and each sheet is deleted by its
    // unique_ptr before the host goes.
    QWidget host;
};

// Looks at the widget's own hidden state. isVisible() would be false for every button as long as
// the sheet itself is not on screen, and the button tests never show it.
bool shown(const QWidget *widget) {
    return !widget->isHidden();
}

TEST_F(BatchStopSheetTest, TitlesFollowThePhase) {
    BatchStopPlan plan = fullPlan();
    auto sheet = open(plan);
    EXPECT_EQ(sheet->phase(), BatchStopSheet::Phase::review);
    EXPECT_EQ(sheet->title(), reviewTitle);
    EXPECT_EQ(sheet->note(), quitNote);

    // No events are processed between a change in the store and the checks after it, so the sheet
    // has to follow within the setter call.
    store->setIsBatchStopping(true);
    EXPECT_EQ(sheet->phase(), BatchStopSheet::Phase::closing);
    EXPECT_EQ(sheet->title(), closingTitle);
    EXPECT_TRUE(sheet->progress());
    EXPECT_EQ(sheet->note(), "Apps may ask you to save. Waiting for confirmed exits\u2026");

    // Results are set only after the flag is cleared; with the flag still up the sheet would count
    // as closing.
    store->setIsBatchStopping(false);
    store->setBatchStopResults(resultsOf(plan, StopOutcome::stopped));
    EXPECT_EQ(sheet->phase(), BatchStopSheet::Phase::results);
    EXPECT_EQ(sheet->title(), resultsTitle);
    EXPECT_FALSE(sheet->progress());
}

TEST_F(BatchStopSheetTest, SubtitleCountsApplicationsAndBackgroundProcesses) {
    BatchStopPlan oneApplication;
    oneApplication.id = Uuid::random();
    oneApplication.applications = {applicationStop(1, "Editor")};
    EXPECT_EQ(open(oneApplication)->subtitle(), "1 app \u00B7 0 background processes");

    BatchStopPlan oneProcess;
    oneProcess.id = Uuid::random();
    oneProcess.processes = {processPlan({targetOf(10, "node")}, std::nullopt)};
    EXPECT_EQ(open(oneProcess)->subtitle(), "0 apps \u00B7 1 background process");

    // Targets are counted, not plans: the two process plans hold vite, esbuild and watch.sh, which
    // makes three.
    EXPECT_EQ(open(fullPlan())->subtitle(), "2 apps \u00B7 3 background processes");
}

TEST_F(BatchStopSheetTest, TheListGrowsByTargetUpToItsCeilingThenScrolls) {
    BatchStopPlan three;
    three.id = Uuid::random();
    three.processes = {processPlan({targetOf(10, "a"), targetOf(11, "b"), targetOf(12, "c")}, std::nullopt)};
    // Three targets give 204 and a fourth adds 66, which brings the list to 270. The ten targets
    // further down stay at 270, so that is the ceiling.
    EXPECT_EQ(open(three)->listHeight(), 204);

    BatchStopPlan four = three;
    four.id = Uuid::random();
    four.processes[0].targets.push_back(targetOf(13, "d"));
    EXPECT_EQ(open(four)->listHeight(), 270);

    BatchStopPlan many = four;
    many.id = Uuid::random();
    // Offsets 14 to 19 add six targets to the four, ten in all.
    for (int offset = 14; offset < 20; ++offset)
        many.processes[0].targets.push_back(targetOf(offset, "worker"));
    auto sheet = open(many);
    EXPECT_EQ(sheet->listHeight(), 270);
    sheet->show();
    // The scroll bar gets its range from the layout, which happens only once the sheet is shown
    // and its events are handled.
    QApplication::processEvents();
    auto *list = sheet->findChild<QAbstractScrollArea *>();
    ASSERT_NE(list, nullptr);
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0) << "the rows overflow the list";
    sheet->hide();
}

// The rows on screen, found by their pid lines; rows dropped go first.
std::vector<QString> builtPids(const QWidget &sheet) {
    // A widget given to deleteLater() stays a child of the sheet until this event reaches it, and
    // processEvents() alone need not deliver it. Without this line, rows already dropped could
    // still be counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<QString> pids;
    // Follows the order of the widget tree, which need not be the order on screen, so callers
    // search the result instead of indexing it. isVisibleTo() leaves out labels that are hidden
    // within the sheet.
    for (const QWidget *widget : sheet.findChildren<QWidget *>())
        if (auto *label = dynamic_cast<const PaletteLabel *>(widget);
            label != nullptr && label->text().startsWith("PID ") && label->isVisibleTo(&sheet))
            pids.push_back(label->text());
    return pids;
}

TEST_F(BatchStopSheetTest, ALongPlanBuildsOnlyTheRowsInView) {
    BatchStopPlan plan;
    plan.id = Uuid::random();
    std::vector<StopTarget> targets;
    for (int offset = 0; offset < 400; ++offset)
        targets.push_back(targetOf(offset, "worker"));
    plan.processes = {processPlan(targets, "caldrix-site")};
    auto sheet = open(plan);
    sheet->show();
    QApplication::processEvents();
    // The 270-point list and the rows kept beyond it above and below, rows
    // of 50 points at the least.
    const std::size_t atMost = (270 + 2 * 240) / 50 + 2;
    // The bound works out as 750 / 50 + 2 = 17 rows, against 400 targets.
    std::vector<QString> pids = builtPids(*sheet);
    // The upper bound alone would also hold for a list that built nothing.
    EXPECT_GT(pids.size(), 0u);
    EXPECT_LE(pids.size(), atMost);
    const QString first = "PID " + QString::number(targets.front().identity.pid);
    const QString last = "PID " + QString::number(targets.back().identity.pid);
    EXPECT_NE(std::find(pids.begin(), pids.end(), first), pids.end());
    EXPECT_EQ(sheet->entries().size(), targets.size()) << "every target is listed all the same";

    // Scrolled to the end, the last rows are built and the first ones gone.
    auto *list = sheet->findChild<QAbstractScrollArea *>();
    ASSERT_NE(list, nullptr);
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    // Lets the list react to the new scroll position before the rows are counted again.
    QApplication::processEvents();
    pids = builtPids(*sheet);
    EXPECT_LE(pids.size(), atMost);
    EXPECT_NE(std::find(pids.begin(), pids.end(), last), pids.end());
    EXPECT_EQ(std::find(pids.begin(), pids.end(), first), pids.end());

    // Results reach the rows built later too.
    store->setBatchStopResults(resultsOf(plan, StopOutcome::stopped));
    // The rows at the top were dropped above, so they are built anew here, after the results
    // arrived.
    list->verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    std::size_t stopped = 0;
    for (const QWidget *widget : sheet->findChildren<QWidget *>())
        if (auto *label = dynamic_cast<const PaletteLabel *>(widget))
            stopped += label->text() == "Stopped" && label->isVisibleTo(sheet.get());
    // Each pid line stands for one built row, so equal counts mean that no row in view lacks its
    // outcome.
    EXPECT_EQ(stopped, builtPids(*sheet).size());
    // The last target has no row while the list is at the top: entries() answers for targets
    // whether or not their rows are built.
    EXPECT_EQ(sheet->entries().back().outcome, "Stopped");
    sheet->hide();
}

TEST_F(BatchStopSheetTest, EntriesShowSymbolNamePidAndTheFirstProjectHoldingTheTarget) {
    BatchStopPlan plan = fullPlan();
    // The worker also sits in a later plan without a project: the first one counts.
    plan.processes.push_back(processPlan({plan.processes[0].targets[1]}, std::nullopt));
    auto sheet = open(plan);
    std::vector<BatchStopSheet::Entry> entries = sheet->entries();
    // Five and not six: the target repeated in the added plan is listed once, at its first place.
    ASSERT_EQ(entries.size(), 5u);
    std::vector<QString> symbols, names, projects;
    for (const BatchStopSheet::Entry &entry : entries) {
        symbols.push_back(entry.symbol);
        names.push_back(entry.name);
        projects.push_back(entry.project);
        EXPECT_TRUE(entry.outcome.isEmpty()) << "no results yet";
    }
    EXPECT_EQ(symbols, (std::vector<QString>{"app", "app", "terminal", "terminal", "terminal"}));
    // Names and projects come from outside: isolated from the text around them.
    EXPECT_EQ(names, (std::vector<QString>{"\u2068Editor\u2069", "\u2068Mail <b>x</b>\u2069", "\u2068vite\u2069",
                                           "\u2068esbuild\u2069", "\u2068watch.sh\u2069"}));
    // A target without a project gives an empty string, with no isolating marks around nothing.
    EXPECT_EQ(projects, (std::vector<QString>{"", "", "\u2068caldrix-site\u2069", "\u2068caldrix-site\u2069", ""}));
    EXPECT_EQ(entries[0].pid, "PID " + QString::number(plan.applications[0].target.identity.pid));
}

TEST_F(BatchStopSheetTest, OutcomesAreMintWhenGoneAndOrangeOtherwiseWithTheDetailAsTooltip) {
    struct Case {
        StopOutcome outcome;
        const char *label;
        bool gone;
    };
    // The position in this table ties everything together: case 2 belongs to target "p2", to
    // result 2 and to entry 2. A new case also means raising the 6 in the loops and in the size
    // check.
    const Case cases[] = {
        {StopOutcome::stopped, "Stopped", true},
        {StopOutcome::alreadyStopped, "Already stopped", true},
        {StopOutcome::stillRunning, "Still running", false},
        {StopOutcome::identityChanged, "Changed \u00B7 skipped", false},
        {StopOutcome::denied, "Access denied", false},
        {StopOutcome::failed, "Failed", false},
    };
    BatchStopPlan plan;
    plan.id = Uuid::random();
    std::vector<StopTarget> targets;
    for (int index = 0; index < 6; ++index)
        targets.push_back(targetOf(index, "p" + std::to_string(index)));
    plan.processes = {processPlan(targets, std::nullopt)};
    auto sheet = open(plan);
    std::vector<StopResult> results;
    // Only the still running case gets a detail, so one pass covers both an outcome with a tooltip
    // and outcomes without.
    for (int index = 0; index < 6; ++index)
        results.push_back(resultOf(targets[static_cast<std::size_t>(index)], cases[index].outcome,
                                   index == 2 ? "Check the app for a save or confirmation dialog." : ""));
    store->setBatchStopResults(results);

    std::vector<BatchStopSheet::Entry> entries = sheet->entries();
    ASSERT_EQ(entries.size(), 6u);
    for (int index = 0; index < 6; ++index) {
        const Case &c = cases[index];
        const BatchStopSheet::Entry &entry = entries[static_cast<std::size_t>(index)];
        SCOPED_TRACE(c.label);
        EXPECT_EQ(entry.outcome, c.label);
        // Resolved for light because the fixture fixes the desktop scheme to light and lets the
        // app follow it.
        EXPECT_EQ(entry.outcomeColor,
                  (c.gone ? Palette::mint.text() : Palette::warningText).resolve(ColorScheme::light));
        EXPECT_EQ(entry.outcomeTip, index == 2 ? "Check the app for a save or confirmation dialog." : "")
            << "an empty detail gives no tooltip";
    }
}

TEST_F(BatchStopSheetTest, ButtonsAndNoteFollowThePhase) {
    BatchStopPlan plan = fullPlan();
    auto sheet = open(plan);
    // A copy of the buttons' state at one moment; it does not follow the sheet, so buttons() is
    // called again after each change.
    struct Buttons {
        QString dismiss;
        bool force;
        QString forceText;
        bool quit;
    };
    auto buttons = [&] {
        return Buttons{sheet->dismissButton()->text(), shown(sheet->forceButton()), sheet->forceButton()->text(),
                       shown(sheet->quitButton())};
    };
    Buttons review = buttons();
    EXPECT_EQ(review.dismiss, "Cancel");
    EXPECT_TRUE(review.force);
    EXPECT_EQ(review.forceText, "Force Quit");
    EXPECT_TRUE(review.quit);
    EXPECT_EQ(sheet->quitButton()->text(), "Quit selected");
    EXPECT_EQ(sheet->previewLine(), "");

    store->setIsBatchStopping(true);
    // The casts give the braced list a single element type, which the loop needs.
    for (QPushButton *button :
         {static_cast<QPushButton *>(sheet->dismissButton()), static_cast<QPushButton *>(sheet->forceButton()),
          static_cast<QPushButton *>(sheet->quitButton())})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();

    store->setIsBatchStopping(false);
    std::vector<StopResult> results = resultsOf(plan, StopOutcome::stopped);
    store->setBatchStopResults(results);
    Buttons done = buttons();
    EXPECT_EQ(done.dismiss, "Done");
    EXPECT_FALSE(done.force);
    EXPECT_FALSE(done.quit);
    EXPECT_EQ(sheet->note(), "") << "nothing left to say";
    EXPECT_TRUE(sheet->dismissButton()->isEnabled());

    // One survivor among the five targets is enough to bring back the force button, with its other
    // text, and the note. Quit stays hidden.
    results[1].outcome = StopOutcome::stillRunning;
    store->setBatchStopResults(results);
    EXPECT_TRUE(sheet->survivors());
    Buttons survivors = buttons();
    EXPECT_EQ(survivors.dismiss, "Done");
    EXPECT_TRUE(survivors.force);
    EXPECT_EQ(survivors.forceText, "Force Quit remaining");
    EXPECT_FALSE(survivors.quit);
    EXPECT_EQ(sheet->note(), survivorNote);

    // The retry's closing phase keeps the force button, disabled.
    store->setIsBatchStopping(true);
    // The first round's results, with their survivor, are still in the store while the flag is up
    // again.
    EXPECT_TRUE(shown(sheet->forceButton()));
    EXPECT_FALSE(sheet->forceButton()->isEnabled());
}

TEST_F(BatchStopSheetTest, AClosingSheetCannotBeDismissed) {
    BatchStopPlan plan = fullPlan();
    auto sheet = open(plan);
    sheet->show();
    store->setIsBatchStopping(true);
    // Sent straight to the sheet, so the test does not depend on which widget has the keyboard
    // focus.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(sheet.get(), &escape);
    EXPECT_TRUE(sheet->close() == false) << "the window's close is refused";
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(store->batchStopPlan.get().has_value());
    // The spinner moves only when visible and with motion allowed, which is why the sheet was
    // shown first and the fixture turns reduced motion off.
    EXPECT_TRUE(sheet->spinner()->moving());

    store->setIsBatchStopping(false);
    // The same key press as before; only the store's flag has changed.
    QApplication::sendEvent(sheet.get(), &escape);
    EXPECT_FALSE(store->batchStopPlan.get().has_value()) << "Escape presses the dismiss button";
    EXPECT_FALSE(sheet->isVisible()) << "clearing the plan closes the sheet";
}

TEST_F(BatchStopSheetTest, StopButtonsRunTheBatchAndDismissingClearsThePlan) {
    BatchStopPlan plan;
    plan.id = Uuid::random();
    plan.processes = {processPlan({targetOf(10, "node")}, std::nullopt)};
    for (bool force : {false, true}) {
        SCOPED_TRACE(force ? "Force Quit" : "Quit selected");
        // Each pass needs a fresh store, as the click leaves the previous one stopping. The
        // previous pass's sheet is already gone, since it went out of scope with the loop body.
        store = makeStore(std::nullopt);
        auto sheet = open(plan);
        (force ? sheet->forceButton() : sheet->quitButton())->click();
        // The second pass expects a single execution again, so the engine's record has to start
        // over with each makeStore().
        ASSERT_EQ(engine->executions.size(), 1u);
        EXPECT_EQ(engine->executions[0].force, force);
        EXPECT_EQ(sheet->phase(), BatchStopSheet::Phase::closing);
    }
    for (const char *dismissal : {"Cancel", "Done"}) {
        SCOPED_TRACE(dismissal);
        store = makeStore(std::nullopt);
        auto sheet = open(plan);
        // Results in the store turn Cancel into Done; both must clear the plan in the same way.
        if (std::string(dismissal) == "Done")
            store->setBatchStopResults(resultsOf(plan, StopOutcome::stopped));
        EXPECT_EQ(sheet->dismissButton()->text(), dismissal);
        sheet->dismissButton()->click();
        EXPECT_FALSE(store->batchStopPlan.get().has_value());
    }
}

TEST_F(BatchStopSheetTest, APreviewStoreDisablesBothStopButtons) {
    MonitorSnapshot::Fields fields;
    fields.date = Date::fromUnix(1'700'000'000);
    fields.logicalCores = 8;
    // A snapshot passed here makes the store a preview; the other cases pass nullopt to get a
    // working one.
    store = makeStore(MonitorSnapshot(std::move(fields)));
    auto sheet = open(fullPlan());
    EXPECT_EQ(sheet->previewLine(), "Preview \u00B7 actions disabled");
    EXPECT_FALSE(sheet->forceButton()->isEnabled());
    EXPECT_FALSE(sheet->quitButton()->isEnabled());
    EXPECT_TRUE(sheet->dismissButton()->isEnabled());
}

TEST_F(BatchStopSheetTest, CzechShowsEveryTextButNamesAndProjectsTranslated) {
    // Comes before the sheet, so the sheet is opened with the Czech desktop in place and destroyed
    // before it.
    CzechDesktop czech;
    BatchStopPlan plan = fullPlan();
    auto sheet = open(plan);
    EXPECT_EQ(sheet->title(), "Dopřeješ počítači pauzu?");
    // Two and three both take the Czech plural form used for two to four.
    EXPECT_EQ(sheet->subtitle(), "2 aplikace \u00B7 3 procesy na pozadí");
    EXPECT_EQ(sheet->quitButton()->text(), "Ukončit vybrané");
    std::vector<BatchStopSheet::Entry> entries = sheet->entries();
    EXPECT_EQ(entries[1].name, "\u2068Mail <b>x</b>\u2069");
    EXPECT_EQ(entries[2].project, "\u2068caldrix-site\u2069");
    render(*sheet, "sheet-review-cs", ColorScheme::light);
}

TEST_F(BatchStopSheetTest, PicturesOfEveryPhase) {
    BatchStopPlan plan = fullPlan();
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        store = makeStore(std::nullopt);
        {
            // The inner block ends this sheet's life before the store it refers to is replaced
            // below.
            auto sheet = open(plan);
            render(*sheet, "sheet-review", scheme);
            store->setIsBatchStopping(true);
            render(*sheet, "sheet-closing", scheme);
            store->setIsBatchStopping(false);
            std::vector<StopResult> results = resultsOf(plan, StopOutcome::stopped);
            // Index 1 is the second application and index 4 the lone script, in the order
            // fullPlan() lists them.
            results[1] = resultOf(results[1].target, StopOutcome::stillRunning,
                                  "Check the app for a save or confirmation dialog.");
            results[4] = resultOf(results[4].target, StopOutcome::alreadyStopped);
            store->setBatchStopResults(results);
            render(*sheet, "sheet-survivors", scheme);
            // Only the outcome changes, so this result keeps its detail. Nothing is still running
            // now, and the picture shows stopped, already stopped and skipped targets together.
            results[1].outcome = StopOutcome::stopped;
            results[3].outcome = StopOutcome::identityChanged;
            store->setBatchStopResults(results);
            render(*sheet, "sheet-done", scheme);
        }
        MonitorSnapshot::Fields fields;
        fields.date = Date::fromUnix(1'700'000'000);
        fields.logicalCores = 8;
        // A store becomes a preview when it is made, so the fifth picture of each scheme needs a
        // new one.
        store = makeStore(MonitorSnapshot(std::move(fields)));
        auto preview = open(plan);
        render(*preview, "sheet-preview", scheme);
    }
}

// Runs without the fixture, so it creates the application and sets and lifts the motion override
// itself.
TEST(Spinner, MovesOnlyWhileVisibleAndMotionIsAllowed) {
    renderingApplication();
    Appearance::shared().overrideReduceMotion(false);
    Spinner spinner;
    EXPECT_FALSE(spinner.moving()) << "hidden";
    spinner.show();
    EXPECT_TRUE(spinner.moving());
    // The spinner is on screen when the setting changes, so it has to react to the change itself
    // and not only when shown or hidden.
    Appearance::shared().overrideReduceMotion(true);
    EXPECT_FALSE(spinner.moving());
    EXPECT_EQ(spinner.leadingSpoke(), 0) << "the still state";
    Appearance::shared().overrideReduceMotion(false);
    EXPECT_TRUE(spinner.moving());
    spinner.hide();
    EXPECT_FALSE(spinner.moving());
    Appearance::shared().overrideReduceMotion(std::nullopt);
}

} // namespace
} // namespace caldrix
