#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace caldrix {

// A secret store refused or failed an operation.
class SecretStoreError : public std::runtime_error {
public:
    enum class Kind {
        unavailable, // no store to reach, or secrets moved to a keyring that is gone
        locked,      // the keyring is locked; nothing prompts here
        tooLarge,    // an item over SecretStore::itemCap
        failed,      // any other failure
    };
    SecretStoreError(Kind kind, const std::string &text) : std::runtime_error(text), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// Where the cloud credentials and the installation identity live, named by a
// service and an account text. Implementations never log the secrets.
class SecretStore {
public:
    // The most bytes an item holds, on writing and reading alike: a store
    // never keeps an item its own read would refuse.
    static constexpr std::size_t itemCap = 64 * 1024;

    virtual ~SecretStore() = default;

    // The item's bytes, or absent when there is none; throws SecretStoreError.
    virtual std::optional<std::string> read(const std::string &service, const std::string &account) = 0;
    // Adds or replaces the item; throws SecretStoreError (tooLarge over
    // itemCap, the stored item left as it was).
    virtual void write(const std::string &service, const std::string &account, const std::string &bytes) = 0;
    // Deletes the item; a missing one counts as done. Throws SecretStoreError.
    virtual void remove(const std::string &service, const std::string &account) = 0;
    // Whether the items are stored encrypted (a keyring) or in the clear.
    virtual bool encrypted() const = 0;

    // The process's store, chosen once: the desktop keyring when the session
    // bus offers one, else private files in the data folder.
    static SecretStore &shared();
    // The store shared() would make over dataFolder: the keyring when the
    // session bus has one, else files, or a store whose every call fails as
    // unavailable when the secrets once moved to a keyring.
    static std::unique_ptr<SecretStore> choose(const std::string &dataFolder);

protected:
    // Throws tooLarge when an item of size bytes would be over itemCap.
    static void checkItemSize(std::size_t size);
};

// Items as files in dataFolder/secrets (0700), one 0600 file each. A
// "secrets" folder that is a link or belongs to another user is refused, as
// is an item that is a link (a write replaces the link, never its target).
// An item that cannot be read (not a regular file, over itemCap, unreadable)
// fails every read and stays; standard error says so once a process.
class FileSecretStore : public SecretStore {
public:
    explicit FileSecretStore(std::string dataFolder);

    std::optional<std::string> read(const std::string &service, const std::string &account) override;
    void write(const std::string &service, const std::string &account, const std::string &bytes) override;
    void remove(const std::string &service, const std::string &account) override;
    bool encrypted() const override { return false; }

    // The item's file: service and account with every byte outside
    // [A-Za-z0-9._-] as "_", joined by "--".
    std::string itemPath(const std::string &service, const std::string &account) const;
    // The marker that says items once moved into a keyring.
    std::string keyringMarker() const { return m_dataFolder + "/secrets-in-keyring"; }

private:
    // The secrets folder, checked; created when create is set.
    std::string folder(bool create) const;

    std::string m_dataFolder;
};

// Items in the desktop keyring through the Secret Service, found by the
// attributes "service" and "account". Nothing here unlocks or prompts: a
// locked item or collection fails as locked. An item still held as a file
// moves into the keyring at its first read (written, read back, file
// removed); the keyring's copy wins over a file's. A keyring item over
// itemCap fails every read, as a file does. Once an item is stored,
// the data folder's "secrets-in-keyring" marker is written; until then reads
// and removals leave the Secret Service alone, so a start with nothing stored
// (no paired account, no installation identity) wakes no keyring daemon.
class KeyringSecretStore : public SecretStore {
public:
    explicit KeyringSecretStore(std::string dataFolder);

    std::optional<std::string> read(const std::string &service, const std::string &account) override;
    void write(const std::string &service, const std::string &account, const std::string &bytes) override;
    void remove(const std::string &service, const std::string &account) override;
    bool encrypted() const override { return true; }

    // Whether the session bus has org.freedesktop.secrets, owned or activatable.
    static bool available();

private:
    // Whether an item was ever stored in the keyring from this data folder.
    bool holdsItems() const;
    void markStored();
    void dropFileCopy(const std::string &service, const std::string &account);

    FileSecretStore m_files;
    std::string m_dataFolder;
};

} // namespace caldrix
