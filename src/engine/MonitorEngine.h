#pragma once

#include "core/monitor/StopRecords.h"
#include "engine/EngineState.h"
#include "engine/SerialExecutor.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace caldrix {

// The monitoring engine: one serial executor that runs every operation on the
// engine's state. Operations return at once; their completion handlers run on
// the engine's thread with value copies (the application forwards them to the
// main thread). blocking() serves command-line modes, tools and tests.
class MonitorEngine {
public:
    // storageURL: the data folder as given (nothing appended); the default
    // data folder otherwise. executor: the engine's own thread by default.
    explicit MonitorEngine(std::optional<std::string> storageURL = std::nullopt, EngineSeams seams = {},
                           std::shared_ptr<Executor> executor = nullptr);
    // Lets a running operation finish and drops the queued ones.
    ~MonitorEngine();
    MonitorEngine(const MonitorEngine &) = delete;
    MonitorEngine &operator=(const MonitorEngine &) = delete;

    using Done = std::function<void()>;
    template <class T> using Completion = std::function<void(T)>;

    // One sampling pass; the shared snapshot goes to done.
    void sample(std::vector<ApplicationDescriptor> applications, Thermal thermal, bool isUIVisible,
                Completion<SharedSnapshot> done);
    // Stops a reviewed plan; the results (one per target, in plan order) go
    // to done once every target has exited or the wait has run out. Passes and
    // other operations run between its polls.
    void execute(StopPlan plan, bool force, Completion<std::vector<StopResult>> done);
    void resetAfterSleep(Done done = {});
    // The completion gets the restore's error, or null on success.
    void restoreBattery(BatteryArchive archive, Completion<std::exception_ptr> done = {});
    void saveBatteryHistory(Done done = {});
    void ignore(Finding finding, Done done = {});
    void refreshProjectAccess(Done done = {});
    void ignored(Completion<std::map<std::string, Date>> done);
    void unignore(std::string id, Done done = {});
    void action(HistoryRecord record, Done done = {});
    void actions(Completion<std::vector<HistoryRecord>> done);
    void roastChoices(Completion<std::map<std::string, std::int64_t>> done);
    void setRoastChoices(std::map<std::string, std::int64_t> choices, Done done = {});
    void clearHistory(Done done = {});
    void historyError(Completion<std::optional<std::string>> done);

    // Runs work(state) on the engine and waits for its result. Throws
    // ExecutorError when called from the engine's own thread.
    template <class Work> auto blocking(Work work) {
        return runBlocking(*m_executor, [this, work = std::move(work)]() mutable { return work(*m_state); });
    }

    Executor &executor() { return *m_executor; }

    // Posts work(state) and hands its result to done on the engine's thread:
    // several reads in one engine job.
    template <class Work, class Handler> void perform(Work work, Handler done) {
        run(std::move(work), std::move(done));
    }

private:
    // Posts work(state) and hands its result to done on the engine's thread.
    template <class Work, class Handler> void run(Work work, Handler done) {
        m_executor->post([this, work = std::move(work), done = std::move(done)]() mutable {
            if constexpr (std::is_void_v<decltype(work(*m_state))>) {
                work(*m_state);
                if (done)
                    done();
            } else {
                auto result = work(*m_state);
                if (done)
                    done(std::move(result));
            }
        });
    }

    std::unique_ptr<EngineState> m_state;
    std::shared_ptr<Executor> m_executor; // declared last: stopped first
};

} // namespace caldrix
