#pragma once

// A service client over an in-memory secret store, talking to a fake web
// service, with manual wall and monotonic clocks and the schedule's sleeps
// held until the test runs them.

#include "app/cloud/ServiceClient.h"
#include "CountingStore.h"
#include "EventLoop.h"
#include "FakeService.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace caldrix::usage {

inline const std::string identityService = "com.caldrix.app.installation.v1";
inline const std::string consentPath = "/api/usage/consent";
inline const std::string reportPath = "/api/usage/telemetry";
inline const nlohmann::json accepted = {{"status", 200}, {"body", ""}};
inline const nlohmann::json refused = {{"status", 500}, {"body", "{}"}};

class UsageRun {
public:
    static constexpr double startWall = 1767700000;
    static constexpr const char *version = "1.4.0";
    static constexpr const char *build = "57";

    // Requests the service logged before count for nothing.
    explicit UsageRun(FakeService &service) : m_service(service), m_earlier(service.requests().size()) {}

    // The stored identity: a new one with the given usage fields.
    InstallationIdentity storeIdentity(bool telemetry, bool pending, double lastTelemetry, std::string reportedBuild) {
        InstallationIdentity identity = InstallationIdentity::create();
        identity.telemetry = telemetry;
        identity.consentPending = pending;
        identity.lastTelemetry = lastTelemetry;
        identity.reportedBuild = std::move(reportedBuild);
        item() = identity.encode();
        return identity;
    }
    std::string &item() { return store.items[{identityService, std::string("installation")}]; }
    bool stored() const { return store.items.contains({identityService, std::string("installation")}); }
    InstallationIdentity storedIdentity() { return InstallationIdentity::decode(item()); }

    // A client as the application makes it, loading what is stored.
    ServiceClient &open(std::chrono::milliseconds timeout = ServiceClient::usageTimeout) {
        client = std::make_unique<ServiceClient>(m_service.base(), store, false, m_service.authorityPath());
        ServiceClient::UsageServices services;
        services.monotonic = [this] { return monotonic; };
        services.wall = [this] { return wall; };
        services.after = [this](double seconds, std::function<void()> next) {
            sleeps.push_back({seconds, std::move(next)});
        };
        services.version = version;
        services.build = build;
        services.timeout = timeout;
        client->setUsageServices(std::move(services));
        return *client;
    }

    // Starts the schedule and waits until its first pass is done.
    void start() {
        client->startUsage();
        ASSERT_TRUE(waitUntil([&] { return !sleeps.empty(); })) << "the first pass never ended";
    }
    // Moves both clocks by the held sleep, runs it, and waits until that pass
    // is done (it asked for its own sleep).
    void nextPass() {
        ASSERT_EQ(sleeps.size(), 1u);
        auto [seconds, next] = std::move(sleeps.front());
        sleeps.clear();
        EXPECT_EQ(seconds, 30);
        monotonic += seconds;
        wall += seconds;
        next();
        ASSERT_TRUE(waitUntil([&] { return !sleeps.empty(); })) << "a pass never ended";
    }
    void passes(int count) {
        for (int pass = 0; pass < count && !::testing::Test::HasFatalFailure(); ++pass)
            nextPass();
    }

    std::vector<nlohmann::json> requests(const std::string &path) const {
        std::vector<nlohmann::json> all = m_service.requests();
        std::vector<nlohmann::json> found;
        for (std::size_t index = m_earlier; index < all.size(); ++index)
            if (all[index]["path"] == path)
                found.push_back(std::move(all[index]));
        return found;
    }
    std::size_t sent(const std::string &path) const { return requests(path).size(); }

    CountingStore store;
    double monotonic = 5000;
    double wall = startWall;
    std::vector<std::pair<double, std::function<void()>>> sleeps;
    std::unique_ptr<ServiceClient> client;

private:
    FakeService &m_service;
    std::size_t m_earlier;
};

} // namespace caldrix::usage
