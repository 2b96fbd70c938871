/*
 * Assembles the services a store runs on in tests, replacing the engine, login item, clocks and
 * alerts with fakes. actionEngineServices gives the basic set, and the harness's services() builds
 * on it, pointing the callbacks at its own members so a test can script and inspect them.
 * makeStore then turns any such set into a store.
 */
#include "StoreFakes.h"

namespace caldrix {

// Keeps only a pointer to defaults, which must outlive the services and any store made over them.
StoreServices actionEngineServices(UserDefaults &defaults) {
    StoreServices services;
    services.defaults = &defaults;
    services.makeEngine = [](std::optional<std::string>) -> std::unique_ptr<StoreEngine> {
        return std::make_unique<ActionEngine>();
    };
    services.login = std::make_shared<ScriptedLogin>();
    services.visibleUI = [] { return false; };
    return services;
}

ActionStoreHarness::ActionStoreHarness(std::optional<MonitorSnapshot> preview, DiskStorageStore::Services storage) {
    store = makeStore(std::move(preview), services(std::move(storage)));
}

StoreServices ActionStoreHarness::services(DiskStorageStore::Services storage) {
    StoreServices services = actionEngineServices(defaults);
    // Notes the raw pointer before ownership passes to the caller, so engine is valid only as long
    // as that engine lives.
    services.makeEngine = [this](std::optional<std::string>) -> std::unique_ptr<StoreEngine> {
        auto made = std::make_unique<ActionEngine>();
        engine = made.get();
        return made;
    };
    services.updater = &updater;
    services.login = login;
    services.permission = permission;
    services.sleepWake = std::make_shared<QuietSleepWake>();
    services.localization = &localization;
    services.runningApplications = running;
    // Records the alert before answering, and reads answer at call time, so a test may replace it
    // after the store is made.
    services.confirmQuit = [this](const QuitAlert &alert) {
        alerts.push_back(alert);
        return answer(alert);
    };
    services.applicationMatching = [] { return ApplicationMatching{}; };
    services.applicationsMatched = [](const std::vector<ApplicationDescriptor> &) {};
    services.stopApplicationCatalog = [] {};
    services.monotonic = [] { return 0.0; };
    // Delayed work is dropped, not queued: these callbacks never run.
    services.after = [](double, std::function<void()>) {};
    services.afterSecond = [](std::function<void()>) {};
    services.storage = std::move(storage);
    return services;
}

std::unique_ptr<CaldrixStore> ActionStoreHarness::makeStore(std::optional<MonitorSnapshot> preview,
                                                            StoreServices services, std::optional<std::string> folder) {
    // Without a folder, each store of one harness uses the same data folder, so a second can find
    // what the first left there.
    return std::make_unique<CaldrixStore>(std::move(preview), folder ? *folder : tree.path("data").string(),
                                          std::move(services));
}

} // namespace caldrix
