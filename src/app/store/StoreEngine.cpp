/*
 * Passes the store's requests as jobs to a MonitorEngine and brings their results back to the main
 * thread through onMainThread. A job works on EngineState on the engine's side and returns values,
 * so completions never touch that state. Two notes kept on the main thread save jobs: m_cachedPass
 * answers a repeated sample, and m_sentRoastChoices skips a set that would change nothing.
 */
#include "app/store/StoreEngine.h"

#include "core/base/SystemText.h"

namespace caldrix {

MonitorStoreEngine::MonitorStoreEngine(std::optional<std::string> folder)
    : m_engine(std::make_unique<MonitorEngine>(std::move(folder))) {}

// m_alive is destroyed after m_engine, so a weak handle can still be locked while the engine shuts
// down. The false value marks the seam as gone during that time.
MonitorStoreEngine::~MonitorStoreEngine() {
    *m_alive = false;
}

std::function<void()> MonitorStoreEngine::onMainThread(std::function<void()> done) const {
    std::weak_ptr<bool> alive = m_alive;
    return [alive, done = std::move(done)] { toMainThread(alive, done); };
}

void MonitorStoreEngine::resetAfterSleep(std::function<void()> done) {
    // Otherwise the next sample could still be answered with the pass from before the reset.
    m_cachedPass.reset();
    m_engine->resetAfterSleep(onMainThread(std::move(done)));
}

Thermal thermalFromLevel(int level) {
    switch (level) {
    case 1:
        return Thermal::fair;
    case 2:
        return Thermal::serious;
    case 3:
        return Thermal::critical;
    default:
        return Thermal::nominal;
    }
}

void MonitorStoreEngine::sample(ApplicationMatching matching, std::function<int()> thermalLevel, bool isUIVisible,
                                Sampled done) {
    struct Result {
        SharedSnapshot snapshot;
        std::vector<ApplicationDescriptor> applications;
        bool merged;
        double cachedFor;
    };
    // Taken before the job is posted, so the engine's own window, counted
    // from the pass's start, never ends before this one.
    double sent = bootClockSeconds();
    // Answered at once: posted, the answer would cost the loop another turn.
    if (m_cachedPass && m_cachedPass->visible == isUIVisible && sent < m_cachedPass->until) {
        // done takes both by value, so the cached pass stays whole for further calls within its
        // window.
        done(m_cachedPass->snapshot, m_cachedPass->applications);
        return;
    }
    // The old pass has run out or was made for the other visibility. It must go now, since a
    // result with a cachedFor of 0 would not overwrite it.
    m_cachedPass.reset();
    m_engine->perform(
        [matching = std::move(matching), thermalLevel = std::move(thermalLevel), isUIVisible](EngineState &state) {
            Thermal thermal = thermalFromLevel(thermalLevel ? thermalLevel() : 0);
            state.mergesAfterThePass = true;
            SharedSnapshot snapshot = state.sampleMatching(matching, thermal, isUIVisible);
            return Result{std::move(snapshot), state.lastApplications, state.lastReport.merged,
                          state.lastReport.cachedFor};
        },
        onMainThread(std::function<void(Result)>([this, done = std::move(done), isUIVisible, sent](Result result) {
            // The merge may prune the stored choices: the next ones go again.
            if (result.merged)
                m_sentRoastChoices.reset();
            // The window counts from sent, not from the arrival of the result: sent at 100 with a
            // cachedFor of 5, a call at 104.9 is answered from here and one at 105 goes to the
            // engine.
            if (result.cachedFor > 0)
                m_cachedPass = CachedPass{result.snapshot, result.applications, isUIVisible, sent + result.cachedFor};
            // Comes last because it moves the result away, which the cached pass has to copy
            // first. A sample started from within done also finds the new cache in place.
            done(std::move(result.snapshot), std::move(result.applications));
        })));
    // The pass's save comes after its snapshot is on the way.
    m_engine->perform([](EngineState &state) { state.mergeDue(); }, MonitorEngine::Done());
}

void MonitorStoreEngine::roastChoices(std::function<void(std::map<std::string, std::int64_t>)> done) {
    m_engine->roastChoices(onMainThread(std::move(done)));
}

void MonitorStoreEngine::setRoastChoices(std::map<std::string, std::int64_t> choices) {
    // Most passes leave the choices as they were: no job, no wake-up.
    if (choices == m_sentRoastChoices)
        return;
    // Noted when the job is posted, not when it has run, so a later call compares with what the
    // engine will hold by then. An unset note equals no map, not even an empty one, so the first
    // call after a reset is sent.
    m_sentRoastChoices = choices;
    m_engine->setRoastChoices(std::move(choices));
}

void MonitorStoreEngine::historyState(std::function<void(HistoryState)> done) {
    m_engine->perform(
        [](EngineState &state) {
            // Read in one job, so no other job can change the history between the three values.
            return HistoryState{state.ignored(), state.actions(), state.historyError()};
        },
        onMainThread(std::move(done)));
}

void MonitorStoreEngine::execute(StopPlan plan, bool force, std::function<void(std::vector<StopResult>)> done) {
    m_engine->execute(std::move(plan), force, onMainThread(std::move(done)));
}

void MonitorStoreEngine::ignore(Finding finding, std::function<void(IgnoredMap)> done) {
    m_engine->perform(
        [finding = std::move(finding)](EngineState &state) {
            // The change and the read share one job, so the map handed over already includes this
            // finding.
            state.ignore(finding);
            return state.ignored();
        },
        onMainThread(std::move(done)));
}

void MonitorStoreEngine::unignore(std::string id, std::function<void(IgnoredMap)> done) {
    m_engine->perform(
        [id = std::move(id)](EngineState &state) {
            state.unignore(id);
            return state.ignored();
        },
        onMainThread(std::move(done)));
}

void MonitorStoreEngine::clearHistory(std::function<void(std::optional<std::string>)> done) {
    // Clearing may drop the engine's choices too, so the next setRoastChoices has to be sent even
    // if its map is the same as before.
    m_sentRoastChoices.reset();
    m_engine->perform(
        [](EngineState &state) {
            state.clearHistory();
            return state.historyError();
        },
        onMainThread(std::move(done)));
}

void MonitorStoreEngine::refreshProjectAccess() {
    m_engine->refreshProjectAccess();
}

// An empty done is passed on as an empty function. Wrapped by onMainThread it would look callable,
// and calling it would throw std::bad_function_call. restoreBattery does the same.
void MonitorStoreEngine::recordAction(HistoryRecord record, std::function<void()> done) {
    m_engine->action(std::move(record), done ? onMainThread(std::move(done)) : std::function<void()>());
}

void MonitorStoreEngine::restoreBattery(BatteryArchive archive, std::function<void(std::exception_ptr)> done) {
    m_engine->restoreBattery(std::move(archive),
                             done ? onMainThread(std::move(done)) : std::function<void(std::exception_ptr)>());
}

} // namespace caldrix
