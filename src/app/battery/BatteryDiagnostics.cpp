#include "BatteryDiagnostics.h"

#include "ApplicationCatalog.h"
#include "MonitorEngine.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <time.h>

namespace caldrix::BatteryDiagnostics {

namespace {

// The catalogue learns the applications from the engine's pass, as in the
// application; this mode has no event loop, so its entries load here.
MonitorSnapshot sample(MonitorEngine &engine, ApplicationCatalog &catalog) {
    ApplicationMatching matching = catalog.matching();
    auto [snapshot, applications] = engine.blocking([&](EngineState &state) {
        MonitorSnapshot sampled = state.sampleMatching(matching, Thermal::nominal, true);
        return std::make_pair(std::move(sampled), state.lastApplications);
    });
    catalog.update(applications);
    return snapshot;
}

nlohmann::json summary(const MonitorSnapshot &snapshot, bool historySaved) {
    int measured = 0, partial = 0;
    std::vector<double> impacts;
    for (const ApplicationGroup &group : snapshot.groups) {
        if (std::optional<double> impact = group.energyImpact()) {
            ++measured;
            impacts.push_back(*impact);
        }
        if (group.energyIncomplete())
            ++partial;
    }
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

// Pretty-printed with sorted keys (nlohmann keeps object keys sorted).
bool print(const nlohmann::json &document) {
    try {
        std::cout << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

int run() {
    std::string folder = (std::filesystem::current_path() / "artifacts/battery-module/diagnostic-state").string();
    MonitorEngine engine(folder);
    ApplicationCatalog &catalog = ApplicationCatalog::shared();
    catalog.loadNow();
    sample(engine, catalog);
    timespec wait{3, 0}; // on the boot clock, which counts through a suspend
    clock_nanosleep(CLOCK_BOOTTIME, 0, &wait, nullptr);
    MonitorSnapshot snapshot = sample(engine, catalog);
    bool saved = engine.blocking([](EngineState &state) { return state.saveBatteryHistory(); });

    int status = 0;
    try {
        if (!print(snapshot.battery.reading.toJson(JsonWriter(DateEncoding::iso8601))))
            status = 1;
    } catch (const JsonError &error) {
        std::cerr << "caldrix: the battery reading could not be encoded: " << error.what() << '\n';
        status = 1;
    }
    if (!print(summary(snapshot, saved))) {
        std::cerr << "caldrix: the battery summary could not be encoded\n";
        status = 1;
    }
    return status;
}

} // namespace caldrix::BatteryDiagnostics
