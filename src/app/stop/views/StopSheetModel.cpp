/*
 * Works out what the stop dialog shows from the plan, the results and two flags, keeping no state
 * between calls. make settles the phase first, with a running stop outranking any results, then
 * fills texts and buttons, and finally pairs each target with its result. Row names stay as the
 * plan has them, for the view to filter. outcomeLook stands apart because the view asks for it row
 * by row.
 */
#include "app/stop/views/StopSheetModel.h"

#include "app/components/OutsideText.h"

#include <algorithm>

namespace caldrix {

namespace {

// The first result for the target, matched by its whole identity: a result
// of a reused pid belongs to another process.
const StopResult *resultFor(const std::optional<std::vector<StopResult>> &results, const std::string &id) {
    // Both absent results and a target without a result give null. The pointer leads into the
    // caller's vector, so it is good only while that lives; make copies from it at once.
    if (!results)
        return nullptr;
    auto found = std::find_if(results->begin(), results->end(),
                              [&](const StopResult &result) { return result.target.id() == id; });
    return found == results->end() ? nullptr : &*found;
}

} // namespace

bool StopSheetModel::hasSurvivors(const std::optional<std::vector<StopResult>> &results) {
    return results && std::any_of(results->begin(), results->end(),
                                  [](const StopResult &result) { return result.outcome == StopOutcome::stillRunning; });
}

std::string StopSheetModel::subtitleOf(const StopPlan &plan) {
    std::string ports;
    for (int port : plan.ports)
        ports += (ports.empty() ? ":" : ", :") + std::to_string(port);
    std::string project = plan.project ? outsideText(*plan.project) : std::string("No project identified");
    return project + " \u00B7 " + (plan.ports.empty() ? std::string("Background process") : ports);
}

std::optional<std::string> StopSheetModel::originOf(const StopPlan &plan) {
    if (!plan.origin)
        return std::nullopt;
    return outsideText(plan.origin->agent) + " \u00B7 " + std::string(rawValue(plan.origin->confidence)) + " origin";
}

StopSheetModel StopSheetModel::make(const StopPlan &plan, const std::optional<std::vector<StopResult>> &results,
                                    bool stopping, bool forcing) {
    StopSheetModel model;
    bool hasResults = results.has_value();
    bool survivors = hasSurvivors(results);
    // The order decides: during a second stop the earlier results are still passed in, yet the
    // phase is stopping. Present but empty results count as results, without survivors.
    model.phase = stopping      ? Phase::stopping
                  : !hasResults ? Phase::review
                  : survivors   ? Phase::survivors
                                : Phase::results;
    model.symbol = hasResults ? "checklist" : "stop.circle";
    model.title = stopping      ? "Stopping\u2026"
                  : !hasResults ? "Stop " + outsideText(plan.name) + "?"
                                : "Here\u2019s what happened.";
    model.subtitle = subtitleOf(plan);
    model.origin = originOf(plan);

    if (stopping) {
        model.progress = forcing ? "Force quit sent. Confirming exits\u2026"
                                 : "Waiting for confirmed exits (up to 10 seconds)\u2026";
    } else if (!hasResults || survivors) {
        // Review gets both notes, survivors only the Force Quit one, and finished results none.
        if (!hasResults)
            model.notes.push_back("Quit asks the processes to finish and close.");
        model.notes.push_back("Force Quit stops them immediately. Unsaved work may be lost.");
    }

    // While a stop runs the buttons of the phase before stay, disabled: the
    // earlier results decide which.
    model.dismissLabel = hasResults ? "Done" : "Cancel";
    model.dismiss = {true, !stopping};
    model.force = {!hasResults || survivors, !stopping};
    // Quit is offered only before the first results; survivors are left with Force Quit.
    model.quit = {!hasResults, !stopping};

    for (const StopTarget &target : plan.targets) {
        // The pid is only for display; the result is looked up by the full id.
        Row row{target.id(), target.name, "PID " + std::to_string(target.identity.pid), std::nullopt, {}};
        if (const StopResult *result = resultFor(results, row.id)) {
            row.outcome = result->outcome;
            row.detail = result->detail;
        }
        model.rows.push_back(std::move(row));
    }
    return model;
}

OutcomeLook outcomeLook(StopOutcome outcome) {
    // Without a default the compiler can warn about an outcome that has no case. Such a value
    // would read "Failed", like failed itself.
    switch (outcome) {
    case StopOutcome::stopped:
        return {"Stopped", Palette::mint};
    case StopOutcome::alreadyStopped:
        return {"Already stopped", Palette::mint};
    case StopOutcome::stillRunning:
        return {"Still running", Palette::warningText};
    case StopOutcome::identityChanged:
        return {"Identity changed \u00B7 skipped", Palette::warningText};
    case StopOutcome::denied:
        return {"Access denied", Palette::warningText};
    case StopOutcome::failed:
        break;
    }
    return {"Failed", Palette::warningText};
}

} // namespace caldrix
