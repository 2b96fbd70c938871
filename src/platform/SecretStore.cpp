/*
 * Picks the place for secrets once per process: the keyring if the bus offers one, otherwise
 * files, unless a marker in the data folder shows that items already went to a keyring.
 */
#include "platform/SecretStore.h"

#include "core/base/DataFolder.h"

#include <sys/stat.h>

namespace caldrix {

namespace {

// Items once moved into a keyring that this run cannot reach: failing beats
// minting a second identity in a file.
class UnavailableSecretStore : public SecretStore {
public:
    std::optional<std::string> read(const std::string &, const std::string &) override { fail(); }
    void write(const std::string &, const std::string &, const std::string &) override { fail(); }
    void remove(const std::string &, const std::string &) override { fail(); }
    bool encrypted() const override { return true; }

private:
    [[noreturn]] static void fail() {
        throw SecretStoreError(SecretStoreError::Kind::unavailable, "The secrets are in a keyring that is not running");
    }
};

} // namespace

std::unique_ptr<SecretStore> SecretStore::choose(const std::string &dataFolder) {
    if (KeyringSecretStore::available())
        return std::make_unique<KeyringSecretStore>(dataFolder);
    auto files = std::make_unique<FileSecretStore>(dataFolder);
    struct stat status;
    // lstat does not follow links, so a marker that is a dangling link still counts as present.
    if (lstat(files->keyringMarker().c_str(), &status) == 0)
        return std::make_unique<UnavailableSecretStore>();
    return files;
}

// The cap itself is allowed: 65536 bytes pass, 65537 throw.
void SecretStore::checkItemSize(std::size_t size) {
    if (size > itemCap)
        throw SecretStoreError(SecretStoreError::Kind::tooLarge, "The secret is larger than 64 KiB");
}

SecretStore &SecretStore::shared() {
    // The choice holds until the process ends, even if a keyring appears later.
    static std::unique_ptr<SecretStore> store = choose(defaultDataFolder().value_or(""));
    return *store;
}

} // namespace caldrix
