#pragma once

#include "app/components/Palette.h"
#include "core/monitor/StopRecords.h"

#include <optional>
#include <string>
#include <vector>

namespace caldrix {

// What the stop sheet shows for one plan, worked out from the store's
// results and whether a stop runs, and from whether the sheet's last stop was
// forced. The sheet keeps no phase of its own: this is all of it. Texts are
// English, composed whole (outside names through outsideText), for the view
// to look up.
struct StopSheetModel {
    enum class Phase { review, stopping, survivors, results };

    struct Button {
        bool shown = false;
        bool enabled = false;
    };

    // One target of the plan, in plan order.
    struct Row {
        std::string id;   // the target's identity, which its result must match
        std::string name; // as the plan has it; shown verbatim
        std::string pid;  // "PID 4242"
        std::optional<StopOutcome> outcome;
        std::string detail; // the result's, empty without one
    };

    Phase phase = Phase::review;
    std::string symbol; // "stop.circle" before any result, then "checklist"
    std::string title;
    std::string subtitle;
    std::optional<std::string> origin;
    // While a stop runs: the waiting line beside the spinner.
    std::optional<std::string> progress;
    // Otherwise: the explanation lines, possibly none.
    std::vector<std::string> notes;
    std::string dismissLabel; // "Cancel" or "Done"
    Button dismiss;
    Button force;
    Button quit;
    std::vector<Row> rows;

    static StopSheetModel make(const StopPlan &plan, const std::optional<std::vector<StopResult>> &results,
                               bool stopping, bool forcing);

    // Some result says a target is still running; other failures do not count.
    static bool hasSurvivors(const std::optional<std::vector<StopResult>> &results);
    // The project (or "No project identified"), " · ", then the ports as
    // ":3000, :5173" (or "Background process" without any).
    static std::string subtitleOf(const StopPlan &plan);
    // "Codex · Likely origin"; none without an origin.
    static std::optional<std::string> originOf(const StopPlan &plan);
};

// An outcome as the sheet labels it: its English text and colour, mint for a
// target that is gone, the warning tone otherwise.
struct OutcomeLook {
    const char *label;
    AdaptiveColor color;
};
OutcomeLook outcomeLook(StopOutcome outcome);

} // namespace caldrix
