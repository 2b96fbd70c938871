// The monitoring loop: about once a second a pass samples through the engine
// and fans the snapshot out to the menu-bar figures, the views (while a
// window is visible), the restarted-server watch and the notifications.
#include "app/store/CaldrixStore.h"
#include "core/monitor/RestartedServices.h"
#include "platform/MainThread.h"

#include <algorithm>

namespace caldrix {

namespace {

constexpr double stoppedServiceWindow = 120; // seconds, wall dates

bool differs(const MonitorSnapshot &fresh, const MonitorSnapshot &shown) {
    return fresh.date != shown.date || fresh.error != shown.error;
}

} // namespace

void CaldrixStore::beginLoop() {
    std::weak_ptr<bool> alive = m_alive;
    // The roast decks continue where earlier runs left them.
    m_engine->roastChoices([this, alive](std::map<std::string, std::int64_t> choices) {
        if (!stillAlive(alive))
            return;
        m_roastEngine.choices = std::move(choices);
        runPass();
    });
}

void CaldrixStore::runPass() {
    if (!loopRunning())
        return;
    // The engine matches the applications among the pass's own processes, so
    // the list is never older than the pass; the catalogue keeps what it found.
    std::shared_ptr<ThermalSource> thermal = m_services.thermal;
    std::weak_ptr<bool> alive = m_alive;
    m_engine->sample(
        m_services.applicationMatching(), [thermal] { return thermal->rawLevel(); }, visibleUI(),
        [this, alive](SharedSnapshot fresh, std::vector<ApplicationDescriptor> applications) {
            if (!stillAlive(alive))
                return;
            m_services.applicationsMatched(applications);
            finishPass(std::move(fresh));
        });
}

void CaldrixStore::finishPass(SharedSnapshot sampled) {
    // Kept once; the rest of the pass reads the kept one.
    setLatestSnapshot(std::move(sampled));
    const MonitorSnapshot &fresh = *latestSnapshot;
    m_collection->observe(fresh);
    m_services.cloudCapture(latestSnapshot, m_collection->collection.get().archive());
    m_services.dockFlame(fresh);
    Roast made = m_roastEngine.make(fresh, visibleUI());
    m_engine->setRoastChoices(m_roastEngine.choices);
    setMenuCPU(fresh.error ? std::nullopt : fresh.systemCPU);
    setMenuFindingCount(static_cast<int>(fresh.findings.size()));
    if (visibleUI() && differs(fresh, snapshot.get())) {
        setSnapshot(latestSnapshot); // shared, not copied
        setRoast(std::move(made));
    }
    std::weak_ptr<bool> alive = m_alive;
    auto rest = [this, alive] {
        if (!stillAlive(alive))
            return;
        if (m_notifications.get())
            notifyIfNeeded(latestSnapshot);
        scheduleNextPass();
    };
    if (!visibleUI()) {
        rest();
        return;
    }
    Date now = Date::now();
    forgetStoppedServices([&](const StoppedService &record) { return now - record.date > stoppedServiceWindow; });
    watchRestarts();
    m_engine->historyState([this, alive, rest](StoreEngine::HistoryState state) {
        if (!stillAlive(alive))
            return;
        setIgnored(std::move(state.ignored));
        setActions(std::move(state.actions));
        setHistoryWarning(std::move(state.warning));
        rest();
    });
}

void CaldrixStore::watchRestarts() {
    const MonitorSnapshot &shown = snapshot.get();
    std::vector<Finding> added = restartedServiceFindings(shown, stoppedServices, *ignored.get());
    if (added.empty())
        return;
    // The shown record is shared: a changed copy replaces it.
    MonitorSnapshot updated = shown;
    // In record order, each at the front: the last record's finding ends first.
    for (Finding &finding : added)
        updated.findings.insert(updated.findings.begin(), std::move(finding));
    setSnapshot(std::move(updated));
}

void CaldrixStore::scheduleNextPass() {
    if (!loopRunning())
        return;
    std::weak_ptr<bool> alive = m_alive;
    m_services.afterSecond([this, alive] {
        if (stillAlive(alive))
            runPass();
    });
}

} // namespace caldrix
