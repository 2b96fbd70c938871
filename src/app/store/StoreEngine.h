#pragma once

#include "engine/MonitorEngine.h"
#include "platform/MainThread.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace caldrix {

// The operations of the monitoring engine that the store awaits. Completions
// run on the main thread. Tests script this seam.
class StoreEngine {
public:
    virtual ~StoreEngine() = default;
    virtual void resetAfterSleep(std::function<void()> done) = 0;
    // One sampling pass, whose applications the matcher finds among the
    // pass's processes on the engine's thread; done gets the snapshot and the
    // applications of the last pass that matched them. thermalLevel is read
    // on the engine's side, right before the pass (never a /sys read on the
    // main thread); its raw level maps to Thermal, anything unknown to nominal.
    // While the engine's last pass still stands, done runs before this returns.
    using Sampled = std::function<void(SharedSnapshot, std::vector<ApplicationDescriptor>)>;
    virtual void sample(ApplicationMatching matching, std::function<int()> thermalLevel, bool isUIVisible,
                        Sampled done) = 0;
    virtual void roastChoices(std::function<void(std::map<std::string, std::int64_t>)> done) = 0;
    virtual void setRoastChoices(std::map<std::string, std::int64_t> choices) = 0;
    // The ignored map, the action history and the history warning together.
    struct HistoryState {
        IgnoredFindings ignored;
        ActionHistory actions;
        std::optional<std::string> warning;
    };
    virtual void historyState(std::function<void(HistoryState)> done) = 0;

    // Stops a reviewed plan; the results come in plan order.
    virtual void execute(StopPlan plan, bool force, std::function<void(std::vector<StopResult>)> done) = 0;
    // Each saves the archive, then hands over the whole ignored map.
    using IgnoredMap = IgnoredFindings;
    virtual void ignore(Finding finding, std::function<void(IgnoredMap)> done) = 0;
    virtual void unignore(std::string id, std::function<void(IgnoredMap)> done) = 0;
    // Empties the history; done gets the warning left after the saves.
    virtual void clearHistory(std::function<void(std::optional<std::string>)> done) = 0;
    virtual void refreshProjectAccess() = 0;
    // Puts the record at the front of the action history and saves; then
    // done, when given.
    virtual void recordAction(HistoryRecord record, std::function<void()> done) = 0;
    // Replaces the battery history on the engine's thread (keeping a copy of
    // the old file); done gets the restore's error, or null.
    virtual void restoreBattery(BatteryArchive archive, std::function<void(std::exception_ptr)> done) = 0;
};

// Nominal, fair, serious, critical for 0 to 3; anything else is nominal.
Thermal thermalFromLevel(int level);

// The production seam: each call is posted to the engine's executor and its
// completion comes back to the main thread through a queued call, dropped
// when the seam (and so the store that owns it) is gone.
class MonitorStoreEngine : public StoreEngine {
public:
    explicit MonitorStoreEngine(std::optional<std::string> folder);
    ~MonitorStoreEngine() override;

    void resetAfterSleep(std::function<void()> done) override;
    void sample(ApplicationMatching matching, std::function<int()> thermalLevel, bool isUIVisible,
                Sampled done) override;
    void roastChoices(std::function<void(std::map<std::string, std::int64_t>)> done) override;
    void setRoastChoices(std::map<std::string, std::int64_t> choices) override;
    void historyState(std::function<void(HistoryState)> done) override;
    void execute(StopPlan plan, bool force, std::function<void(std::vector<StopResult>)> done) override;
    void ignore(Finding finding, std::function<void(IgnoredMap)> done) override;
    void unignore(std::string id, std::function<void(IgnoredMap)> done) override;
    void clearHistory(std::function<void(std::optional<std::string>)> done) override;
    void refreshProjectAccess() override;
    void recordAction(HistoryRecord record, std::function<void()> done) override;
    void restoreBattery(BatteryArchive archive, std::function<void(std::exception_ptr)> done) override;

    MonitorEngine &engine() { return *m_engine; }

private:
    // Runs done on the main thread, unless this seam is gone by then. The
    // wrappers hold only a weak handle, never the seam itself.
    std::function<void()> onMainThread(std::function<void()> done) const;
    template <class T> std::function<void(T)> onMainThread(std::function<void(T)> done) const {
        std::weak_ptr<bool> alive = m_alive;
        return [alive, done](T value) {
            // Called once: the value moves on rather than being copied again.
            toMainThread(alive, [done, value = std::move(value)]() mutable { done(std::move(value)); });
        };
    }

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true); // outlives the engine's last job
    std::unique_ptr<MonitorEngine> m_engine;
    // What the engine holds after the jobs posted so far; none: unknown.
    std::optional<std::map<std::string, std::int64_t>> m_sentRoastChoices;
    // The last pass, while a pass with the same visibility would return it
    // unmeasured: such a pass is answered here, without waking the engine.
    struct CachedPass {
        SharedSnapshot snapshot;
        std::vector<ApplicationDescriptor> applications;
        bool visible;
        double until; // boot-clock seconds, as the engine counts
    };
    std::optional<CachedPass> m_cachedPass;
};

} // namespace caldrix
