#pragma once

#include "LoginItemStatus.h"
#include "store/StoreEngine.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace caldrix {

// A settings file of the test's own, never the user's.
inline QString settingsAt(const std::filesystem::path &file) { return QString::fromStdString(file.string()); }

// The translation of a store whose texts the test reads in English.
inline std::string untranslated(std::string_view english) { return std::string(english); }

// The engine calls of the store's actions, each held until the test
// completes it. Engine fakes derive from it and add the loop's calls.
class EngineActionCalls : public StoreEngine {
public:
    struct Execution {
        StopPlan plan;
        bool force = false;
        std::function<void(std::vector<StopResult>)> done;
    };

    void execute(StopPlan plan, bool force, std::function<void(std::vector<StopResult>)> done) override {
        executions.push_back({std::move(plan), force, std::move(done)});
    }
    void ignore(Finding finding, std::function<void(IgnoredMap)> done) override {
        ignoredFindings.push_back(std::move(finding));
        ignoreDone.push_back(std::move(done));
    }
    void unignore(std::string id, std::function<void(IgnoredMap)> done) override {
        unignoredIds.push_back(std::move(id));
        ignoreDone.push_back(std::move(done));
    }
    void clearHistory(std::function<void(std::optional<std::string>)> done) override {
        clears.push_back(std::move(done));
    }
    void refreshProjectAccess() override { ++projectRefreshes; }
    void recordAction(HistoryRecord record) override { records.push_back(std::move(record)); }

    std::vector<Execution> executions;
    std::vector<Finding> ignoredFindings;
    std::vector<std::string> unignoredIds;
    std::vector<std::function<void(IgnoredMap)>> ignoreDone; // ignore and unignore, in call order
    std::vector<std::function<void(std::optional<std::string>)>> clears;
    int projectRefreshes = 0;
    std::vector<HistoryRecord> records;
};

// An engine for the actions alone: the loop's calls never complete, resets
// run at once.
class ActionEngine : public EngineActionCalls {
public:
    void resetAfterSleep(std::function<void()> done) override {
        if (done)
            done();
    }
    void sample(ApplicationMatching, std::function<int()>, bool, Sampled) override {}
    void roastChoices(std::function<void(std::map<std::string, std::int64_t>)>) override {}
    void setRoastChoices(std::map<std::string, std::int64_t>) override {}
    void historyState(std::function<void(HistoryState)>) override {}
};

// A login item whose state and platform answers the test sets.
class ScriptedLogin : public LoginItemStatus {
public:
    LoginItemState read() const override {
        ++reads;
        return state;
    }
    std::optional<std::string> registerItem() override {
        ++registrations;
        if (!registerError && followsRequests)
            state = LoginItemState::enabled;
        return registerError;
    }
    std::optional<std::string> unregisterItem() override {
        ++unregistrations;
        if (!unregisterError && followsRequests)
            state = LoginItemState::notRegistered;
        return unregisterError;
    }

    LoginItemState state = LoginItemState::notRegistered;
    bool followsRequests = true; // false: requests go through but nothing changes
    std::optional<std::string> registerError;
    std::optional<std::string> unregisterError;
    mutable int reads = 0;
    int registrations = 0;
    int unregistrations = 0;
};

} // namespace caldrix
