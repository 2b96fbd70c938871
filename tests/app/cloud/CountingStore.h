/*
 * Keeps secrets in a map keyed by service and account, which tests may also inspect or fill
 * directly through the public fields. The read, write and remove calls are counted before the
 * flags are checked, so a refused call counts too.
 */
#pragma once

#include "platform/SecretStore.h"

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace caldrix {

// Items in memory, every call counted; a test can lock it or make writes fail.
class CountingStore : public SecretStore {
public:
    std::optional<std::string> read(const std::string &service, const std::string &account) override {
        ++calls;
        if (locked)
            throw SecretStoreError(SecretStoreError::Kind::locked, "locked");
        auto found = items.find({service, account});
        return found == items.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    void write(const std::string &service, const std::string &account, const std::string &bytes) override {
        ++calls;
        // A locked store refuses a write with the kind failed, while read and remove throw the
        // kind locked; the old item stays in place.
        if (locked || failWrites)
            throw SecretStoreError(SecretStoreError::Kind::failed, "refused");
        items[{service, account}] = bytes;
    }
    void remove(const std::string &service, const std::string &account) override {
        ++calls;
        if (locked)
            throw SecretStoreError(SecretStoreError::Kind::locked, "locked");
        items.erase({service, account});
    }
    bool encrypted() const override { return true; }

    std::map<std::pair<std::string, std::string>, std::string> items;
    int calls = 0;
    bool locked = false;
    bool failWrites = false;
};

} // namespace caldrix
