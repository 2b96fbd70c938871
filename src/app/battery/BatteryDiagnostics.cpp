/*
 * Runs a private engine through two sampling passes, saves its battery history and prints the last
 * battery reading, then a summary of the same snapshot. The save comes before the printing because
 * the summary reports its result. A failed print sets the exit status to 1 but does not stop the
 * second document.
 */
#include "app/battery/BatteryDiagnostics.h"

#include "app/diagnostics/ModeEngine.h"
#include "core/base/ReportPrinter.h"
#include "platform/ApplicationCatalog.h"

#include <algorithm>
#include <iostream>

namespace caldrix::BatteryDiagnostics {

namespace {

nlohmann::json summary(const MonitorSnapshot &snapshot, bool historySaved) {
    int measured = 0, partial = 0;
    std::vector<double> impacts;
    for (const ApplicationGroup &group : snapshot.groups) {
        // A group without an impact is left out rather than counted as zero; the partial count is
        // taken separately, so one group may be in both.
        if (std::optional<double> impact = group.energyImpact()) {
            ++measured;
            impacts.push_back(*impact);
        }
        if (group.energyIncomplete())
            ++partial;
    }
    // Descending order makes the cut below keep the highest scores. The min matters for short
    // lists: three scores stay three, where a plain resize to 5 would pad them with zeros.
    std::stable_sort(impacts.begin(), impacts.end(), std::greater<>());
    impacts.resize(std::min<std::size_t>(impacts.size(), 5));
    const BatteryDashboard &battery = snapshot.battery;
    return {{"measuredGroups", measured},
            {"partialGroups", partial},
            {"highestImpactScores", impacts},
            {"historyPoints", battery.archive().points.size()},
            {"healthPoints", battery.archive().health.size()},
            // What this run's save did: an old or foreign file existing there
            // says nothing about it.
            {"historySaved", historySaved},
            {"historyWarning", battery.warning.value_or("none")}};
}

} // namespace

int run() {
    std::optional<std::string> folder = modeEngineFolderOrRefusal("artifacts/battery-module/diagnostic-state");
    // Without a folder the mode ends before any engine exists.
    if (!folder)
        return 1;
    // The mode tells of its files in its report ("historyWarning"), never on
    // standard error.
    EngineSeams quiet;
    quiet.report = [](const std::string &) {};
    MonitorEngine engine(*folder, std::move(quiet));
    ApplicationCatalog &catalog = ApplicationCatalog::shared();
    catalog.loadNow();
    sampleWithApplications(engine, catalog, Thermal::nominal, true);
    sleepOnBootClock(3);
    MonitorSnapshot snapshot = sampleWithApplications(engine, catalog, Thermal::nominal, true);
    bool saved = engine.blocking([](EngineState &state) { return state.saveBatteryHistory(); });

    int status = 0;
    try {
        if (ReportPrint printed = printReport(snapshot.battery.reading.toJson(JsonWriter(DateEncoding::iso8601)));
            !printed) {
            std::cerr << reportFailureLine(printed, "the battery reading") << '\n';
            status = 1;
        }
    } catch (const JsonError &error) {
        // Encoding can throw before anything is printed, so it is caught here and the summary
        // still follows.
        std::cerr << "caldrix: the battery reading could not be encoded: " << error.what() << '\n';
        status = 1;
    }
    if (ReportPrint printed = printReport(summary(snapshot, saved)); !printed) {
        std::cerr << reportFailureLine(printed, "the battery summary") << '\n';
        status = 1;
    }
    return status;
}

} // namespace caldrix::BatteryDiagnostics
