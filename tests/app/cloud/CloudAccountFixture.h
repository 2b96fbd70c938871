#pragma once

#include "CloudStoreFixture.h"
#include "core/cloud/CloudOutbox.h"
#include "FakeService.h"
#include "OutboxFixture.h"

#include <sqlite3.h>
#include <string>
#include <vector>

namespace caldrix::testing {

inline nlohmann::json rawReply(const std::string &body) {
    return {{"status", 200}, {"body", body}};
}

// A list of replies or records given in braces: "{x}" of one JSON value is
// that value itself, not a list of it.
inline nlohmann::json listOf(const nlohmann::json &items) {
    return items.is_array() ? items : nlohmann::json::array({items});
}

// Holds the outbox's write lock from another connection, so the store's
// deletes wait out SQLite's busy time and fail.
class OutboxLock {
public:
    explicit OutboxLock(const std::string &path) {
        sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        held = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~OutboxLock() {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }
    OutboxLock(const OutboxLock &) = delete;
    OutboxLock &operator=(const OutboxLock &) = delete;
    bool held = false;

private:
    sqlite3 *m_db = nullptr;
};

// A cloud store against a fake service: the browser is a recording opener,
// the activation a counter; the outbox lies in the fixture's data folder.
class CloudAccountFixture : public CloudStoreFixture {
protected:
    CloudAccountFixture() {
        adjust = [this](CloudStore::Services &services) {
            services.opener = [this](const std::string &url) {
                opened.push_back(url);
                return true;
            };
            services.activate = [this] { ++activations; };
            if (random)
                services.random = random;
        };
    }

    // A store over stored credentials (none for absent), against the fake
    // service unless another endpoint is given.
    std::unique_ptr<caldrix::CloudStore> open(const std::optional<CloudCredentials> &stored,
                                              std::optional<std::string> endpoint = std::nullopt) {
        CloudKeychain::save(secrets.files, stored);
        return make(endpoint.value_or(service.base() + "/"), service.authorityPath());
    }
    // Drives the store until it is no longer busy; whether it got there.
    bool settle(caldrix::CloudStore &store) {
        return drive([&] { return !store.busy.get(); });
    }

    // The operations requested so far, in order, without "/api/cloud/".
    std::vector<std::string> operations() const {
        std::vector<std::string> names;
        for (const nlohmann::json &request : service.requests())
            names.push_back(request["path"].get<std::string>().substr(std::string("/api/cloud/").size()));
        return names;
    }
    std::vector<nlohmann::json> payloads(const std::string &operation) const {
        std::vector<nlohmann::json> found;
        for (const nlohmann::json &request : service.requests())
            if (request["path"] == "/api/cloud/" + operation)
                found.push_back(request["payload"]);
        return found;
    }

    std::string outboxPath() const { return dataFolder + "/cloud/outbox.sqlite"; }
    // count "day" rows for the scope.
    void fillOutbox(const std::string &scope, int count = 3) {
        CloudOutbox outbox(outboxPath());
        std::vector<CloudItem> items;
        for (int index = 0; index < count; ++index)
            items.emplace_back("day", "d" + std::to_string(index), 1767600000 + index, nlohmann::json{{"n", index}});
        outbox.capture(items, scope);
    }
    std::int64_t rowsOf(const std::string &scope) const {
        return countRows(outboxPath(), "SELECT COUNT(*) FROM items WHERE scope='" + scope + "'");
    }

    FakeService service;
    std::vector<std::string> opened;
    int activations = 0;
    std::function<std::optional<std::string>(std::size_t)> random; // the system's when empty
};

} // namespace caldrix::testing
