#pragma once

#include "app/store/CaldrixStore.h"
#include "app/store/StoreEngine.h"
#include "app/text/AppLocalization.h"
#include "FixtureTree.h"
#include "platform/LoginItemStatus.h"
#include "platform/NotificationPermission.h"
#include "platform/RunningApplication.h"
#include "platform/SleepWake.h"
#include "platform/UserDefaults.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <QString>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace caldrix {

// A settings file of the test's own, never the user's.
inline QString settingsAt(const std::filesystem::path &file) {
    return QString::fromStdString(file.string());
}

// The translation of a store whose texts the test reads in English.
inline std::string untranslated(std::string_view english) {
    return std::string(english);
}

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
        if (onExecute)
            onExecute();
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
    // Held like execute's: the test completes it.
    void recordAction(HistoryRecord record, std::function<void()> done) override {
        records.push_back(std::move(record));
        recordDone.push_back(std::move(done));
    }

    // Held like execute's: the test completes it.
    void restoreBattery(BatteryArchive archive, std::function<void(std::exception_ptr)> done) override {
        batteryRestores.push_back(std::move(archive));
        restoreDone.push_back(std::move(done));
    }

    std::function<void()> onExecute; // called as each execution arrives
    std::vector<Execution> executions;
    std::vector<Finding> ignoredFindings;
    std::vector<std::string> unignoredIds;
    std::vector<std::function<void(IgnoredMap)>> ignoreDone; // ignore and unignore, in call order
    std::vector<std::function<void(std::optional<std::string>)>> clears;
    int projectRefreshes = 0;
    std::vector<HistoryRecord> records;
    std::vector<std::function<void()>> recordDone; // one per record, possibly empty
    std::vector<BatteryArchive> batteryRestores;
    std::vector<std::function<void(std::exception_ptr)>> restoreDone;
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

// What the store did with an application it attached; outlives it.
struct Handle {
    int terminates = 0;
    int forceTerminates = 0;
    int checks = 0;
    bool accepts = true;
    bool terminated = false;
    // Set when a request is accepted: the application quits at once.
    bool quitsOnRequest = false;
};

class FakeRunningApplication : public RunningApplication {
public:
    explicit FakeRunningApplication(std::shared_ptr<Handle> handle) : m_handle(std::move(handle)) {}
    bool terminate() override {
        ++m_handle->terminates;
        return answer();
    }
    bool forceTerminate() override {
        ++m_handle->forceTerminates;
        return answer();
    }
    bool isTerminated() override {
        ++m_handle->checks;
        return m_handle->terminated;
    }

private:
    bool answer() {
        if (m_handle->accepts && m_handle->quitsOnRequest)
            m_handle->terminated = true;
        return m_handle->accepts;
    }

    std::shared_ptr<Handle> m_handle;
};

// Running applications as the test describes them: an install root and a
// handle per pid (the shared handle for pids without one of their own), the
// presence of each pid (running with the start and uid the test gives, gone
// when not given), and pids that change or exit just before the attach.
class FakeRunningApplications : public RunningApplications {
public:
    struct Attach {
        std::int32_t pid;
        std::uint64_t start;
        std::uint32_t uid;
    };

    ProcessPresence presence(std::int32_t pid) override {
        ++presenceReads;
        auto found = presences.find(pid);
        return found == presences.end() ? ProcessPresence{ProcessPresence::State::gone} : found->second;
    }
    std::optional<std::string> bundlePath(std::int32_t pid) override {
        bundleReads.push_back(pid);
        auto found = bundles.find(pid);
        return found == bundles.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    void activate(const ApplicationDescriptor &application) override { activated.push_back(application); }
    std::unique_ptr<RunningApplication> attach(std::int32_t pid, std::uint64_t start, std::uint32_t uid) override {
        attaches.push_back({pid, start, uid});
        if (vanishOnAttach.count(pid) != 0)
            presences.erase(pid);
        if (changeOnAttach.count(pid) != 0 || vanishOnAttach.count(pid) != 0)
            return nullptr;
        return std::make_unique<FakeRunningApplication>(handleFor(pid));
    }

    std::shared_ptr<Handle> handleFor(std::int32_t pid) {
        auto found = handles.find(pid);
        return found == handles.end() ? handle : found->second;
    }

    std::map<std::int32_t, std::string> bundles;
    std::map<std::int32_t, ProcessPresence> presences;
    std::map<std::int32_t, std::shared_ptr<Handle>> handles;
    // Between the checks and the attach, the pid came to name another
    // process, or its process exited: attach answers null.
    std::set<std::int32_t> changeOnAttach;
    std::set<std::int32_t> vanishOnAttach;
    std::vector<Attach> attaches;
    std::vector<ApplicationDescriptor> activated; // every activate, in order
    std::vector<std::int32_t> bundleReads;
    int presenceReads = 0;
    std::shared_ptr<Handle> handle = std::make_shared<Handle>();
};

// Keeps the store off the system bus.
class QuietSleepWake : public SleepWakeSource {
public:
    void observe(std::function<void()>, std::function<void()>) override {}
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

// Holds every request for notification permission until the test answers it.
class FakePermission : public NotificationPermission {
public:
    void request(std::function<void(PermissionAnswer)> done) override { pending.push_back(std::move(done)); }
    void answer(PermissionAnswer given) {
        ASSERT_FALSE(pending.empty()) << "nothing was asked";
        auto done = std::move(pending.front());
        pending.erase(pending.begin());
        done(std::move(given));
    }
    std::vector<std::function<void(PermissionAnswer)>> pending;
};

// The services of a store over the action engine that its test never starts:
// a scripted login and no visible interface. Tests add what they watch.
StoreServices actionEngineServices(UserDefaults &defaults);

// A live store over the action engine that its test never starts: settings
// in files of the test's own, English texts left untranslated, the login
// item and the notification permission as the test scripts them, running
// applications as the test describes them, the quit alert recorded and
// answered by answer (dismissed unless the test says otherwise), and clocks
// that never move, so the loop never schedules a second pass. preview: the
// fixture it shows, which makes it a preview store; storage: the storage
// stores' system, the real one where empty. Views over it need the
// application object first (InterfaceDefaults).
//
// A test that changes some of its services (its clocks, its language)
// starts it without a store and makes its own over services() (makeStore).
class ActionStoreHarness {
public:
    explicit ActionStoreHarness(std::optional<MonitorSnapshot> preview = std::nullopt,
                                DiskStorageStore::Services storage = {});
    struct NoStore {};
    static constexpr NoStore noStore{};
    explicit ActionStoreHarness(NoStore) {}
    ActionStoreHarness(const ActionStoreHarness &) = delete;
    ActionStoreHarness &operator=(const ActionStoreHarness &) = delete;

    // What the harness's store is made over; engine follows the store made last.
    StoreServices services(DiskStorageStore::Services storage = {});
    // A store over services in the harness's data folder, or in folder.
    std::unique_ptr<CaldrixStore> makeStore(std::optional<MonitorSnapshot> preview, StoreServices services,
                                            std::optional<std::string> folder = std::nullopt);

    FixtureTree tree;
    UserDefaults defaults{settingsAt(tree.path("Caldrix.conf"))};
    UserDefaults languageDefaults{settingsAt(tree.path("Language.conf"))};
    AppLocalization localization{std::vector<std::string>{}, languageDefaults, untranslated};
    AppUpdater updater;
    std::shared_ptr<ScriptedLogin> login = std::make_shared<ScriptedLogin>();
    std::shared_ptr<FakePermission> permission = std::make_shared<FakePermission>();
    std::shared_ptr<FakeRunningApplications> running = std::make_shared<FakeRunningApplications>();
    std::vector<QuitAlert> alerts;
    // The button the quit alert's answer names; none: dismissed.
    std::function<std::optional<int>(const QuitAlert &)> answer = [](const QuitAlert &) -> std::optional<int> {
        return std::nullopt;
    };
    ActionEngine *engine = nullptr; // the store's
    std::unique_ptr<CaldrixStore> store;
};

} // namespace caldrix
