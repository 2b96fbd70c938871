// The stop sheet's phases as the store's results, a running stop and the
// sheet's last choice make them: titles, lines, buttons and outcome labels.

#include "app/stop/views/StopSheetModel.h"

#include "app/components/OutsideText.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace caldrix::stopmodeltests {
namespace {

// Each identity that target() builds carries this one boot value, so two of them can differ only
// in pid or start time.
constexpr std::uint64_t boot = 1'699'990'000;

// A start of 0 means "derive one from the pid": pid 4100 gets 1'700'000'000'004'100. Repeated
// calls with one pid therefore give equal identities, while different pids differ in start as
// well. A caller that wants another process under the same pid has to pass a start of its own, and
// cannot ask for a start of 0.
StopTarget target(std::int32_t pid, std::string name, std::uint64_t start = 0) {
    return StopTarget{ProcessIdentity{boot, pid, start != 0 ? start : 1'700'000'000'000'000ULL + pid}, 1000,
                      std::move(name)};
}

// The base plan the tests start from and then change. It leaves origin unset, which the origin
// test relies on for its first check.
StopPlan webPlan() {
    StopPlan plan;
    plan.id = Uuid::random();
    plan.name = "web";
    plan.project = "site";
    plan.ports = {3000, 5173};
    plan.targets = {target(4100, "web"), target(4101, "esbuild")};
    // The root is copied from the first target, so targets has to be filled before this line;
    // front() on an empty vector is undefined. serviceID is derived from the root in turn, which
    // fixes the order of these three steps.
    plan.root = plan.targets.front().identity;
    plan.serviceID = plan.root.id();
    return plan;
}

// Pairs outcomes with targets by position, each[0] with plan.targets[0] and so on, with an empty
// detail. The index into targets is unchecked, so each must not be longer than the plan's targets.
// A shorter list simply leaves the later targets without a result.
std::vector<StopResult> outcomes(const StopPlan &plan, std::vector<StopOutcome> each) {
    std::vector<StopResult> results;
    for (std::size_t index = 0; index < each.size(); ++index)
        results.push_back({plan.targets[index], each[index], {}});
    return results;
}

// Built with the same outsideText() the other expected texts use, so the rows pin where the name
// appears in the title and not how outsideText() renders it.
const std::string reviewTitle = "Stop " + outsideText("web") + "?";
const std::string quitLine = "Quit asks the processes to finish and close.";
const std::string forceLine = "Force Quit stops them immediately. Unsaved work may be lost.";
const std::string waiting = "Waiting for confirmed exits (up to 10 seconds)\u2026";
// This text replaces the ten-second one when forcing is set; the rows quittingFromReview and
// forcingFromReview differ in nothing else but that flag and this line.
const std::string forceWaiting = "Force quit sent. Confirming exits\u2026";

using Phase = StopSheetModel::Phase;
using Outcomes = std::optional<std::vector<StopOutcome>>;

// One table row: after the name come three inputs (results, stopping, forcing), and the rest is
// what the model must answer. The rows are filled by position, so moving a field here means moving
// it in each row below; two neighbouring bools swapped by mistake would still compile.
struct PhaseCase {
    const char *name;
    // No value means that no stop has reported yet, which is a different input from an empty list
    // of results.
    Outcomes results;
    bool stopping;
    bool forcing;
    Phase phase;
    std::string symbol;
    std::string title;
    std::optional<std::string> progress;
    std::vector<std::string> notes;
    std::string dismiss;
    // Shown is expected separately from enabled: a button can be visible and disabled while a stop
    // runs, so these two flags say nothing about whether it can be pressed.
    bool forceShown;
    bool quitShown;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// PhaseCase. A failing row is then printed by its name and not as a dump of the object's bytes.
void PrintTo(const PhaseCase &row, std::ostream *out) {
    *out << row.name;
}

class StopSheetModelPhase : public ::testing::TestWithParam<PhaseCase> {};

// Builds the model for one row and compares its fields with the row's. The checks are EXPECTs, so
// a wrong row reports each field that differs in one run.
TEST_P(StopSheetModelPhase, FollowsResultsStoppingAndForcing) {
    const PhaseCase &row = GetParam();
    StopPlan plan = webPlan();
    std::optional<std::vector<StopResult>> results;
    // The conversion runs only when the row has outcomes. Otherwise results stays empty and make()
    // sees the state before any stop has reported, which is what the review rows need.
    if (row.results)
        results = outcomes(plan, *row.results);
    StopSheetModel model = StopSheetModel::make(plan, results, row.stopping, row.forcing);
    EXPECT_EQ(model.phase, row.phase);
    EXPECT_EQ(model.symbol, row.symbol);
    EXPECT_EQ(model.title, row.title);
    EXPECT_EQ(model.progress, row.progress);
    EXPECT_EQ(model.notes, row.notes);
    EXPECT_EQ(model.dismissLabel, row.dismiss);
    // Every button of the phase shows; a running stop disables them all.
    EXPECT_TRUE(model.dismiss.shown);
    EXPECT_EQ(model.force.shown, row.forceShown);
    EXPECT_EQ(model.quit.shown, row.quitShown);
    // Hidden buttons are checked too: in the row allGone both force and quit are hidden, yet they
    // still have to be enabled because nothing is stopping.
    for (StopSheetModel::Button button : {model.dismiss, model.force, model.quit})
        EXPECT_EQ(button.enabled, !row.stopping);
}

using enum StopOutcome;
// The apostrophe is U+2019. A straight one in the model's title would make the comparison fail.
const std::string done = "Here\u2019s what happened.";

// A running stop decides phase, title, progress and notes, but symbol, dismiss label and the shown
// buttons still follow the results: forcingSurvivors is stopping, yet keeps the checklist, "Done"
// and a hidden Quit. Without a running stop, stillRunning leads to survivors and keeps Force Quit;
// denied, failed or identityChanged beside a stopped target gives plain results without it. The
// last argument turns the row's name into the test's suffix, so names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(StopSheetModel, StopSheetModelPhase,
                         ::testing::Values(PhaseCase{"review",
                                                     std::nullopt,
                                                     false,
                                                     false,
                                                     Phase::review,
                                                     "stop.circle",
                                                     reviewTitle,
                                                     std::nullopt,
                                                     {quitLine, forceLine},
                                                     "Cancel",
                                                     true,
                                                     true},
                                           PhaseCase{"quittingFromReview",
                                                     std::nullopt,
                                                     true,
                                                     false,
                                                     Phase::stopping,
                                                     "stop.circle",
                                                     "Stopping\u2026",
                                                     waiting,
                                                     {},
                                                     "Cancel",
                                                     true,
                                                     true},
                                           PhaseCase{"forcingFromReview",
                                                     std::nullopt,
                                                     true,
                                                     true,
                                                     Phase::stopping,
                                                     "stop.circle",
                                                     "Stopping\u2026",
                                                     forceWaiting,
                                                     {},
                                                     "Cancel",
                                                     true,
                                                     true},
                                           PhaseCase{"oneStillRunning",
                                                     Outcomes({stillRunning, stopped}),
                                                     false,
                                                     false,
                                                     Phase::survivors,
                                                     "checklist",
                                                     done,
                                                     std::nullopt,
                                                     {forceLine},
                                                     "Done",
                                                     true,
                                                     false},
                                           PhaseCase{"forcingSurvivors",
                                                     Outcomes({stillRunning, stopped}),
                                                     true,
                                                     true,
                                                     Phase::stopping,
                                                     "checklist",
                                                     "Stopping\u2026",
                                                     forceWaiting,
                                                     {},
                                                     "Done",
                                                     true,
                                                     false},
                                           PhaseCase{"allGone",
                                                     Outcomes({stopped, alreadyStopped}),
                                                     false,
                                                     false,
                                                     Phase::results,
                                                     "checklist",
                                                     done,
                                                     std::nullopt,
                                                     {},
                                                     "Done",
                                                     false,
                                                     false},
                                           PhaseCase{"deniedAlone",
                                                     Outcomes({denied, stopped}),
                                                     false,
                                                     false,
                                                     Phase::results,
                                                     "checklist",
                                                     done,
                                                     std::nullopt,
                                                     {},
                                                     "Done",
                                                     false,
                                                     false},
                                           PhaseCase{"failedAlone",
                                                     Outcomes({failed, stopped}),
                                                     false,
                                                     false,
                                                     Phase::results,
                                                     "checklist",
                                                     done,
                                                     std::nullopt,
                                                     {},
                                                     "Done",
                                                     false,
                                                     false},
                                           PhaseCase{"identityChangedAlone",
                                                     Outcomes({identityChanged, stopped}),
                                                     false,
                                                     false,
                                                     Phase::results,
                                                     "checklist",
                                                     done,
                                                     std::nullopt,
                                                     {},
                                                     "Done",
                                                     false,
                                                     false}),
                         [](const ::testing::TestParamInfo<PhaseCase> &info) { return std::string(info.param.name); });

// The two halves of the subtitle are chosen independently, so one plan is taken through three
// states: project and ports, neither, and ports without a project. The last state shows that a
// missing project does not suppress the ports.
TEST(StopSheetModel, SubtitleNamesTheProjectAndPortsOrSaysWhatIsMissing) {
    StopPlan plan = webPlan();
    EXPECT_EQ(StopSheetModel::subtitleOf(plan), outsideText("site") + " \u00B7 :3000, :5173");
    plan.project.reset();
    plan.ports.clear();
    EXPECT_EQ(StopSheetModel::subtitleOf(plan), "No project identified \u00B7 Background process");
    plan.ports = {8000};
    EXPECT_EQ(StopSheetModel::subtitleOf(plan), "No project identified \u00B7 :8000");
}

// A plan without an origin gives no text at all. With one, the text holds the agent's name and the
// word for the confidence; the attribution's process and its "test" string do not appear in it.
TEST(StopSheetModel, OriginReadsTheAgentAndItsConfidence) {
    StopPlan plan = webPlan();
    EXPECT_EQ(StopSheetModel::originOf(plan), std::nullopt);
    for (auto [confidence, word] :
         {std::pair{Confidence::observed, "Observed"}, std::pair{Confidence::likely, "Likely"},
          std::pair{Confidence::unknown, "Unknown"}}) {
        plan.origin = Attribution{"Codex", ProcessIdentity{boot, 2, 1}, confidence, "test", {}};
        EXPECT_EQ(StopSheetModel::originOf(plan), outsideText("Codex") + " \u00B7 " + word + " origin");
    }
}

// The mint flag of a case drives two checks, the colour of the label and StopResult::gone(), so
// the two cannot drift apart unnoticed. An outcome added to the enum needs a row here to be
// covered.
TEST(StopSheetModel, OutcomesAreMintOnlyForTargetsThatAreGone) {
    struct Case {
        StopOutcome outcome;
        const char *label;
        bool mint;
    };
    const Case cases[] = {{stopped, "Stopped", true},
                          {alreadyStopped, "Already stopped", true},
                          {stillRunning, "Still running", false},
                          {identityChanged, "Identity changed \u00B7 skipped", false},
                          {denied, "Access denied", false},
                          {failed, "Failed", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        OutcomeLook look = outcomeLook(c.outcome);
        EXPECT_STREQ(look.label, c.label);
        const AdaptiveColor &expected = c.mint ? Palette::mint : Palette::warningText;
        // The colours are compared by what they resolve to, once for each scheme, so a colour that
        // is right in light and wrong in dark still fails.
        EXPECT_EQ(look.color.text().resolve(ColorScheme::light), expected.text().resolve(ColorScheme::light));
        EXPECT_EQ(look.color.text().resolve(ColorScheme::dark), expected.text().resolve(ColorScheme::dark));
        // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so
        // the commas inside them would otherwise split the macro's arguments.
        EXPECT_EQ((StopResult{StopTarget{}, c.outcome, {}}.gone()), c.mint);
    }
}

TEST(StopSheetModel, ARowTakesOnlyTheResultOfItsOwnProcess) {
    StopPlan plan = webPlan();
    // The second target's pid, started at another time: another process.
    StopTarget reused = target(plan.targets[1].identity.pid, "esbuild", plan.targets[1].identity.start + 1);
    // There are as many results as targets and they stand in the same order, so matching by
    // position or by pid alone would give the second row "denied". Only a comparison that includes
    // the start time leaves that row without an outcome.
    std::vector<StopResult> results{{plan.targets[0], stopped, {}}, {reused, denied, "Operation not permitted"}};
    StopSheetModel model = StopSheetModel::make(plan, results, false, false);
    // An ASSERT, because the lines below index the rows and would read past the end if one were
    // missing.
    ASSERT_EQ(model.rows.size(), 2u);
    EXPECT_EQ(model.rows[0].name, "web");
    EXPECT_EQ(model.rows[0].pid, "PID 4100");
    EXPECT_EQ(model.rows[0].outcome, stopped);
    EXPECT_EQ(model.rows[1].outcome, std::nullopt);
    // The detail is dropped together with the outcome: "Operation not permitted" belongs to the
    // other process and must not show up here.
    EXPECT_EQ(model.rows[1].detail, "");
}

} // namespace
} // namespace caldrix::stopmodeltests
