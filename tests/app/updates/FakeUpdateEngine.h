/*
 * Answers the engine interface from counters and observed values that a test reads and writes
 * directly, with no request and no timer behind them. Each getter reads the same value that
 * observe subscribes to, so a write to that field is what both later reads and subscribers see.
 * The delegate is kept for the test; no method here calls it.
 */
#pragma once

#include "app/updates/UpdateEngine.h"

#include <functional>
#include <optional>
#include <string>

namespace caldrix {

// An update engine that does what the test sets and counts what it was
// asked: failures failed starts come first; refuseOff keeps automatic checks
// on whatever is written.
class FakeUpdateEngine : public UpdateEngine {
public:
    explicit FakeUpdateEngine(UpdateEngineDelegate &delegate) : delegate(delegate) {}

    // With failures = 2 the first two calls return the text and the third returns nullopt, which
    // means started; starts is then 3.
    std::optional<std::string> start() override {
        ++starts;
        if (failures > 0) {
            --failures;
            return std::string("The feed is unreachable.");
        }
        return std::nullopt;
    }
    bool canCheckForUpdates() const override { return canCheck.get(); }
    bool sessionInProgress() const override { return session.get(); }
    bool automaticallyChecksForUpdates() const override { return automatic.get(); }
    void setAutomaticallyChecksForUpdates(bool on) override { automatic = refuseOff ? true : on; }
    std::optional<Date> lastUpdateCheckDate() const override { return lastCheck.get(); }
    void checkForUpdates() override { ++userChecks; }
    Subscription observe(Property property, std::function<void()> changed) override {
        switch (property) {
        case Property::canCheckForUpdates:
            return canCheck.observe(std::move(changed));
        case Property::sessionInProgress:
            return session.observe(std::move(changed));
        case Property::automaticallyChecks:
            return automatic.observe(std::move(changed));
        case Property::lastUpdateCheckDate:
            return lastCheck.observe(std::move(changed));
        }
        // The four enumerators have returned by here; an empty subscription covers a value outside
        // them.
        return {};
    }

    UpdateEngineDelegate &delegate;
    int starts = 0;
    int failures = 0;
    int userChecks = 0;
    bool refuseOff = false;
    ObservedValue<bool> canCheck{true};
    ObservedValue<bool> session{false};
    ObservedValue<bool> automatic{true};
    // Empty until a test writes it: checkForUpdates counts the request and records no date.
    ObservedValue<std::optional<Date>> lastCheck;
};

} // namespace caldrix
