#pragma once

#include "MonitorEngine.h"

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
};

// The production seam: each call is posted to the engine's executor and its
// completion comes back to the main thread through a queued call, dropped
// when the seam (and so the store that owns it) is gone.
class MonitorStoreEngine : public StoreEngine {
public:
    explicit MonitorStoreEngine(std::optional<std::string> folder);
    ~MonitorStoreEngine() override;

    void resetAfterSleep(std::function<void()> done) override;

    MonitorEngine &engine() { return *m_engine; }

private:
    // Runs done on the main thread, unless this seam is gone by then.
    std::function<void()> onMainThread(std::function<void()> done) const;

    std::unique_ptr<MonitorEngine> m_engine;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace caldrix
