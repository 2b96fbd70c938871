#pragma once

#include "app/cloud/CloudKeychain.h"
#include "app/cloud/CloudStore.h"
#include "app/cloud/ServiceClient.h"
#include "core/monitor/MonitorSnapshot.h"
#include "FixtureTree.h"
#include "ManualExecutor.h"
#include "OffscreenApplication.h"
#include "platform/SecretStore.h"
#include "ProcessStatus.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <QEventLoop>
#include <QTimer>
#include <sstream>
#include <string>
#include <vector>

namespace caldrix::testing {

// The cloud item's secret store as files, counting the calls and failing
// them when told.
class CountingSecrets : public SecretStore {
public:
    explicit CountingSecrets(std::string dataFolder) : files(std::move(dataFolder)) {}

    std::optional<std::string> read(const std::string &service, const std::string &account) override {
        ++reads;
        if (failReads)
            throw SecretStoreError(SecretStoreError::Kind::locked, "locked");
        return files.read(service, account);
    }
    void write(const std::string &service, const std::string &account, const std::string &bytes) override {
        ++writes;
        if (failWrites)
            throw SecretStoreError(SecretStoreError::Kind::locked, "locked");
        files.write(service, account, bytes);
    }
    void remove(const std::string &service, const std::string &account) override {
        ++removes;
        if (failWrites)
            throw SecretStoreError(SecretStoreError::Kind::locked, "locked");
        files.remove(service, account);
    }
    bool encrypted() const override { return false; }

    // The stored item's bytes, read past the counters; absent when none.
    std::optional<std::string> item() { return files.read(CloudKeychain::service(), CloudKeychain::account); }
    std::optional<CloudCredentials> stored() { return CloudKeychain::load(files); }

    FileSecretStore files;
    int reads = 0;
    int writes = 0;
    int removes = 0;
    bool failReads = false;
    bool failWrites = false;
};

inline CloudCredentials account(std::string mode = "private") {
    CloudCredentials credentials;
    credentials.token = "secret-token-7f3a";
    credentials.deviceID = "device-1";
    credentials.accountID = "account-1";
    credentials.email = "you@example.com";
    credentials.generation = "gen-1";
    credentials.mode = std::move(mode);
    return credentials;
}

// A reply of the fake service with a JSON body.
inline nlohmann::json reply(int status, const nlohmann::json &body = nlohmann::json::object()) {
    return {{"status", status}, {"headers", {{"Content-Type", "application/json"}}}, {"body", body.dump()}};
}

inline nlohmann::json refusal(int status, const std::string &code, const std::string &message) {
    return reply(status, {{"error", code}, {"message", message}});
}

// Answers that fail a request, each with the message it leaves; "not in time"
// needs an idle time-out below its 3 s delay (idleLimit).
struct FailedAnswer {
    const char *name;
    nlohmann::json reply;
    std::string message;

    // Short only for the late answer: every other one must land however long
    // a loaded host stalls between two reads.
    std::chrono::milliseconds idleLimit() const {
        return reply.contains("delay") ? std::chrono::seconds(1) : std::chrono::seconds(30);
    }
};
inline std::vector<FailedAnswer> failedAnswers() {
    return {
        {"500", reply(500), "Cloud is unavailable. Local monitoring continues."},
        {"cut short",
         {{"status", 200}, {"headers", {{"Content-Length", "1000"}}}, {"filler", 1000}, {"cut", 10}},
         "The network connection was lost."},
        {"2,000,000 bytes",
         {{"status", 200}, {"filler", 2000000}},
         "The server sent a response that could not be read."},
        {"not in time", {{"status", 200}, {"delay", 3}, {"body", "{}"}}, "The request timed out."},
        {"signature refused", refusal(401, "signature", "The signature does not verify."),
         "The signature does not verify."},
    };
}

inline MonitorSnapshot snapshotAt(double unixDate) {
    MonitorSnapshot::Fields fields;
    fields.date = Date::fromUnix(unixDate);
    fields.logicalCores = 4;
    fields.physicalMemory = 1ull << 30;
    return MonitorSnapshot(std::move(fields));
}

// A cloud store over files of the test's own: the cloud item in a counting
// file keychain, the outbox under data/, the recorder on a manual executor,
// manual clocks, and the loop's sleeps held until the test fires them.
class CloudStoreFixture : public ::testing::Test {
protected:
    struct Sleep {
        double seconds;
        std::function<void()> next;
    };

    CloudStoreFixture() { offscreenApplication(); }

    // endpoint: the client's base URL, empty for none; authority: its test CA.
    std::unique_ptr<CloudStore> make(std::string endpoint = {}, std::string authority = {}, bool renderRun = false) {
        client = std::make_unique<ServiceClient>(std::move(endpoint), identities, false, std::move(authority));
        client->idleTimeout = idleTimeout;
        CloudStore::Services services;
        services.client = client.get();
        services.secrets = &secrets;
        services.recorderExecutor = executor;
        services.clock = clock;
        services.after = [this](double seconds, std::function<void()> next) {
            sleeps.push_back({seconds, std::move(next)});
        };
        services.dataFolder = dataFolder;
        services.renderRun = renderRun;
        if (adjust)
            adjust(services);
        return std::make_unique<CloudStore>(std::move(services));
    }

    // Runs the recorder's jobs and the event loop until done holds; whether it does.
    // The limit only stops a hang: a sanitized run on a crowded host takes
    // over 20 s for thirty batches, so a crowded host stretches it.
    bool drive(const std::function<bool()> &done, std::chrono::seconds limit = std::chrono::seconds(60)) {
        auto started = std::chrono::steady_clock::now();
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(2);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (executor->runUntilIdle() > 0 && advanceEachJob)
                clock->advance(1);
            // The load is read only once the plain limit has passed, not at every turn.
            auto waited = std::chrono::steady_clock::now() - started;
            if (done() || (waited >= limit && waited >= limit * hostCrowding()))
                loop.quit();
        });
        poll.start();
        if (!done())
            loop.exec();
        return done();
    }

    // Fires the oldest held sleep.
    void wake() {
        ASSERT_FALSE(sleeps.empty()) << "no sleep held";
        auto next = std::move(sleeps.front().next);
        sleeps.erase(sleeps.begin());
        next();
    }

    FixtureTree tree;
    std::string dataFolder = (tree.root() / "data").string();
    CountingSecrets secrets{dataFolder};
    FileSecretStore identities{(tree.root() / "identity").string()};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>(clock);
    bool advanceEachJob = false; // one second of both clocks after each round of recorder jobs
    std::chrono::milliseconds idleTimeout{30000};
    std::vector<Sleep> sleeps;
    std::unique_ptr<ServiceClient> client;
    // Changes the services of every store made, after the fixture's own.
    std::function<void(CloudStore::Services &)> adjust;
};

} // namespace caldrix::testing
