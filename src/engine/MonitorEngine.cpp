#include "engine/MonitorEngine.h"

#include "core/base/ProcessEnd.h"
#include "engine/StopExecution.h"

namespace caldrix {

MonitorEngine::MonitorEngine(std::optional<std::string> storageURL, EngineSeams seams,
                             std::shared_ptr<Executor> executor) {
    seams = EngineSeams::system(std::move(seams));
    m_executor = executor ? std::move(executor) : std::make_shared<SerialExecutor>(seams.clock);
    // The state reads the saved history: on the engine's thread, so a large
    // one never holds up whoever makes the engine (the window's start).
    m_executor->post([this, storageURL = std::move(storageURL), seams = std::move(seams)]() mutable {
        m_state = std::make_unique<EngineState>(std::move(storageURL), std::move(seams));
    });
}

MonitorEngine::~MonitorEngine() {
    // The executor must stop before the state its jobs use goes away.
    m_executor.reset();
    // At the program's end the state's teardown would only free a crowd's
    // worth of small blocks and close its descriptors one by one, a tenth of
    // a second of the quit on a busy host; the kernel takes both back at once.
    if (processEnd::begun())
        processEnd::leave(std::move(m_state));
}

void MonitorEngine::sample(std::vector<ApplicationDescriptor> applications, Thermal thermal, bool isUIVisible,
                           Completion<SharedSnapshot> done) {
    run([applications = std::move(applications), thermal,
         isUIVisible](EngineState &state) { return state.sample(applications, thermal, isUIVisible); },
        std::move(done));
}

void MonitorEngine::execute(StopPlan plan, bool force, Completion<std::vector<StopResult>> done) {
    m_executor->post([this, plan = std::move(plan), force, done = std::move(done)]() mutable {
        executeStop(*m_executor, *m_state, std::move(plan), force, std::move(done));
    });
}

void MonitorEngine::resetAfterSleep(Done done) {
    run([](EngineState &state) { state.resetAfterSleep(); }, std::move(done));
}

void MonitorEngine::restoreBattery(BatteryArchive archive, Completion<std::exception_ptr> done) {
    run(
        [archive = std::move(archive)](EngineState &state) mutable -> std::exception_ptr {
            try {
                state.restoreBattery(std::move(archive));
                return nullptr;
            } catch (...) {
                return std::current_exception();
            }
        },
        std::move(done));
}

void MonitorEngine::saveBatteryHistory(Done done) {
    run([](EngineState &state) { state.saveBatteryHistory(); }, std::move(done));
}

void MonitorEngine::ignore(Finding finding, Done done) {
    run([finding = std::move(finding)](EngineState &state) { state.ignore(finding); }, std::move(done));
}

void MonitorEngine::refreshProjectAccess(Done done) {
    run([](EngineState &state) { state.refreshProjectAccess(); }, std::move(done));
}

void MonitorEngine::ignored(Completion<std::map<std::string, Date>> done) {
    run([](EngineState &state) { return state.ignored(); }, std::move(done));
}

void MonitorEngine::unignore(std::string id, Done done) {
    run([id = std::move(id)](EngineState &state) { state.unignore(id); }, std::move(done));
}

void MonitorEngine::action(HistoryRecord record, Done done) {
    run([record = std::move(record)](EngineState &state) mutable { state.action(std::move(record)); }, std::move(done));
}

void MonitorEngine::actions(Completion<std::vector<HistoryRecord>> done) {
    run([](EngineState &state) { return state.actions(); }, std::move(done));
}

void MonitorEngine::roastChoices(Completion<std::map<std::string, std::int64_t>> done) {
    run([](EngineState &state) { return state.roastChoices(); }, std::move(done));
}

void MonitorEngine::setRoastChoices(std::map<std::string, std::int64_t> choices, Done done) {
    run([choices = std::move(choices)](EngineState &state) mutable { state.setRoastChoices(std::move(choices)); },
        std::move(done));
}

void MonitorEngine::clearHistory(Done done) {
    run([](EngineState &state) { state.clearHistory(); }, std::move(done));
}

void MonitorEngine::historyError(Completion<std::optional<std::string>> done) {
    run([](EngineState &state) { return state.historyError(); }, std::move(done));
}

} // namespace caldrix
