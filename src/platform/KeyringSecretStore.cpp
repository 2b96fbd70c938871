/*
 * Keeps secrets in the desktop keyring through libsecret and moves in those an earlier run left in
 * files. The public methods open the keyring with service() and work through lookup(), store() and
 * erase(), which find items with search(). A marker file in the data folder records that the
 * keyring has been used; until it exists, read() and remove() do not look for items there. The
 * order is fixed: store in the keyring, write the marker, then delete the file copy, so an
 * interruption leaves the secret findable. Locked items are reported as locked, never unlocked
 * here.
 */
#include "core/base/AtomicFile.h"
#include "platform/SecretStore.h"

#include <libsecret/secret.h>
#include <memory>
#include <sys/stat.h>
#include <system_error>

namespace caldrix {

namespace {

constexpr const char *secretsName = "org.freedesktop.secrets";

// These deleters tie GLib's manual reference counts to scope, so the errors thrown throughout this
// code do not leak objects.
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T> using GObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct ErrorFree {
    void operator()(GError *error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
struct ValueFree {
    void operator()(SecretValue *value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueFree>;
struct TableFree {
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};
using TablePtr = std::unique_ptr<GHashTable, TableFree>;
// Frees the list nodes and drops the reference on each item. An item pointer taken from the list
// is valid only while the list lives.
struct ItemListFree {
    void operator()(GList *list) const { g_list_free_full(list, g_object_unref); }
};
using ItemListPtr = std::unique_ptr<GList, ItemListFree>;

// Built once and shared by searching and creating. Items are matched by schema name as well as
// attributes, so changing the name or the attribute names would make secrets already stored
// impossible to find.
const SecretSchema &schema() {
    static const SecretSchema value = [] {
        // Zeroing matters: libsecret reads the attributes up to the first one without a name.
        SecretSchema made{};
        made.name = "com.caldrix.app.Secret";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0].name = "service";
        made.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        made.attributes[1].name = "account";
        made.attributes[1].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return made;
    }();
    return value;
}

// The table borrows the strings' memory and has no functions to free it, so both arguments must
// outlive the table. Never pass temporaries that end before it does.
TablePtr attributesOf(const std::string &service, const std::string &account) {
    TablePtr table(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(table.get(), const_cast<char *>("service"), const_cast<char *>(service.c_str()));
    g_hash_table_insert(table.get(), const_cast<char *>("account"), const_cast<char *>(account.c_str()));
    return table;
}

// Takes ownership of raw, which may be null, and throws the kind that fits: locked, unavailable
// when the bus or the service is gone, and failed for the rest. The domain is compared along with
// the code because GLib's error codes are unique only within their domain.
[[noreturn]] void fail(const std::string &what, GError *raw) {
    ErrorPtr error(raw);
    std::string text = what;
    if (error != nullptr && error->message != nullptr)
        text += std::string(": ") + error->message;
    if (error != nullptr && error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED)
        throw SecretStoreError(SecretStoreError::Kind::locked, text);
    if (error != nullptr && error->domain == G_DBUS_ERROR &&
        (error->code == G_DBUS_ERROR_SERVICE_UNKNOWN || error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER ||
         error->code == G_DBUS_ERROR_NO_REPLY || error->code == G_DBUS_ERROR_DISCONNECTED))
        throw SecretStoreError(SecretStoreError::Kind::unavailable, text);
    if (error != nullptr && error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CLOSED)
        throw SecretStoreError(SecretStoreError::Kind::unavailable, text);
    throw SecretStoreError(SecretStoreError::Kind::failed, text);
}

[[noreturn]] void failLocked() {
    throw SecretStoreError(SecretStoreError::Kind::locked, "The keyring is locked");
}

// The process's session bus connection, which libsecret shares. A bus that
// goes away must not end the program, as GLib's default would.
GObjectPtr<GDBusConnection> sessionBus() {
    GError *error = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    // The reason is dropped; callers learn of a failure from the null pointer alone.
    g_clear_error(&error);
    if (bus != nullptr)
        g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
    return bus;
}

// The service with a session for moving secrets; libsecret keeps one per process.
GObjectPtr<SecretService> service() {
    // Tested first so that a missing bus is reported as unavailable, whatever error code GLib
    // gives for it.
    if (sessionBus() == nullptr)
        throw SecretStoreError(SecretStoreError::Kind::unavailable, "The session bus cannot be reached");
    GError *error = nullptr;
    SecretService *opened = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (opened == nullptr)
        fail("The keyring cannot be reached", error);
    return GObjectPtr<SecretService>(opened);
}

// Every item of ours under service and account, locked ones too; nothing is
// unlocked, so nothing prompts.
ItemListPtr search(SecretService *keyring, const std::string &serviceName, const std::string &account) {
    TablePtr attributes = attributesOf(serviceName, account);
    GError *error = nullptr;
    // SECRET_SEARCH_ALL asks for every match instead of just the first. A null list is also the
    // normal answer for no match, so only error tells a failed search apart.
    GList *items = secret_service_search_sync(keyring, &schema(), attributes.get(), SECRET_SEARCH_ALL, nullptr, &error);
    if (error != nullptr)
        fail("The keyring cannot be searched", error);
    return ItemListPtr(items);
}

// Returns nothing only when no item matches. If items match but all are locked it throws, so that
// a caller does not take a locked secret for a missing one.
std::optional<std::string> lookup(SecretService *keyring, const std::string &serviceName, const std::string &account) {
    ItemListPtr items = search(keyring, serviceName, account);
    if (items == nullptr)
        return std::nullopt;
    SecretItem *found = nullptr;
    // The first unlocked match is used; locked ones beside it are passed over.
    for (GList *entry = items.get(); entry != nullptr && found == nullptr; entry = entry->next)
        if (!secret_item_get_locked(static_cast<SecretItem *>(entry->data)))
            found = static_cast<SecretItem *>(entry->data);
    if (found == nullptr)
        failLocked();
    GError *error = nullptr;
    // The search returned items without their secrets, so the secret has to be fetched before it
    // can be read.
    if (!secret_item_load_secret_sync(found, nullptr, &error))
        fail("The keyring item cannot be read", error);
    ValuePtr value(secret_item_get_secret(found));
    if (value == nullptr)
        throw SecretStoreError(SecretStoreError::Kind::failed, "The keyring item has no secret");
    gsize length = 0;
    const gchar *bytes = secret_value_get(value.get(), &length);
    // write() checks the size too, but another program can have changed the item.
    if (length > SecretStore::itemCap)
        throw SecretStoreError(SecretStoreError::Kind::tooLarge, "The keyring item is larger than 64 KiB");
    // Copied with its length, as a secret may contain zero bytes and the buffer goes away with
    // value.
    return std::string(bytes, length);
}

// Creates the item in the default collection or replaces the one there with the same attributes.
// All checks for locks come before the write.
void store(SecretService *keyring, const std::string &serviceName, const std::string &account,
           const std::string &bytes) {
    GError *error = nullptr;
    GObjectPtr<SecretCollection> collection(
        secret_collection_for_alias_sync(keyring, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error));
    if (error != nullptr)
        fail("The keyring's default collection cannot be found", error);
    if (collection == nullptr)
        throw SecretStoreError(SecretStoreError::Kind::unavailable, "The keyring has no default collection");
    // Creating in a locked collection would ask for the password.
    if (secret_collection_get_locked(collection.get()))
        failLocked();
    ItemListPtr existing = search(keyring, serviceName, account);
    // The search is not limited to the default collection, so a locked match anywhere stops the
    // write.
    for (GList *entry = existing.get(); entry != nullptr; entry = entry->next)
        if (secret_item_get_locked(static_cast<SecretItem *>(entry->data)))
            failLocked();
    TablePtr attributes = attributesOf(serviceName, account);
    // The length is passed explicitly; libsecret would otherwise stop at the first zero byte.
    ValuePtr value(secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "application/octet-stream"));
    GObjectPtr<SecretItem> item(secret_item_create_sync(collection.get(), &schema(), attributes.get(),
                                                        serviceName.c_str(), value.get(), SECRET_ITEM_CREATE_REPLACE,
                                                        nullptr, &error));
    if (item == nullptr)
        fail("The keyring item cannot be written", error);
}

void erase(SecretService *keyring, const std::string &serviceName, const std::string &account) {
    ItemListPtr items = search(keyring, serviceName, account);
    // All items are checked before any is deleted. With two matches of which the second is locked,
    // the first stays too. No match at all is not an error.
    for (GList *entry = items.get(); entry != nullptr; entry = entry->next)
        if (secret_item_get_locked(static_cast<SecretItem *>(entry->data)))
            failLocked();
    for (GList *entry = items.get(); entry != nullptr; entry = entry->next) {
        GError *error = nullptr;
        if (!secret_item_delete_sync(static_cast<SecretItem *>(entry->data), nullptr, &error))
            fail("The keyring item cannot be removed", error);
    }
}

} // namespace

// An empty dataFolder means there are no files and no marker: the keyring is then the only place
// for secrets.
KeyringSecretStore::KeyringSecretStore(std::string dataFolder) : m_files(dataFolder), m_dataFolder(dataFolder) {}

// Asks the bus itself whether the secrets service runs or could be started, without opening the
// keyring. Any failed question counts as no.
bool KeyringSecretStore::available() {
    GObjectPtr<GDBusConnection> bus = sessionBus();
    if (bus == nullptr)
        return false;
    GError *error = nullptr;
    // Returns a reply the caller must release, or null on failure. The error is cleared each time
    // so that the next call starts with an empty one. Each call waits at most five seconds.
    auto ask = [&](const char *method, GVariant *arguments) -> GVariant * {
        GVariant *reply = g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", method, arguments, nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        g_clear_error(&error);
        return reply;
    };
    bool found = false;
    if (GVariant *reply = ask("NameHasOwner", g_variant_new("(s)", secretsName))) {
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
        found = owned != FALSE;
    }
    // A service that is not running still counts if the bus can start it on demand.
    if (!found)
        if (GVariant *reply = ask("ListActivatableNames", nullptr)) {
            GVariantIter *names = nullptr;
            g_variant_get(reply, "(as)", &names);
            const gchar *name = nullptr;
            // The name points into the reply, so it must be compared before the reply is released.
            while (!found && g_variant_iter_next(names, "&s", &name))
                found = g_strcmp0(name, secretsName) == 0;
            g_variant_iter_free(names);
            g_variant_unref(reply);
        }
    return found;
}

// Looks in the keyring first, then in the files, and moves a secret found in a file. When the
// marker exists and the keyring cannot be reached, service() throws, so the trouble is not
// mistaken for a missing secret.
std::optional<std::string> KeyringSecretStore::read(const std::string &serviceName, const std::string &account) {
    GObjectPtr<SecretService> keyring;
    if (holdsItems()) {
        keyring = service();
        if (std::optional<std::string> bytes = lookup(keyring.get(), serviceName, account)) {
            dropFileCopy(serviceName, account);
            return bytes;
        }
    }
    if (m_dataFolder.empty())
        return std::nullopt;
    std::optional<std::string> bytes = m_files.read(serviceName, account);
    if (!bytes)
        return std::nullopt;
    // A file from a run without keyring moves in; it goes only once the keyring
    // gives the same bytes back.
    if (!keyring)
        keyring = service();
    store(keyring.get(), serviceName, account, *bytes);
    // If the bytes differ or are gone, the error leaves the file in place and the next read can
    // try again.
    if (lookup(keyring.get(), serviceName, account) != bytes)
        throw SecretStoreError(SecretStoreError::Kind::failed, "The keyring did not keep the moved secret");
    // Must come before the file is removed: without the marker the next read would skip the
    // keyring and find nothing.
    markStored();
    m_files.remove(serviceName, account);
    return bytes;
}

void KeyringSecretStore::write(const std::string &serviceName, const std::string &account, const std::string &bytes) {
    // Checked before the keyring is contacted, so a rejected size changes nothing.
    checkItemSize(bytes.size());
    GObjectPtr<SecretService> keyring = service();
    store(keyring.get(), serviceName, account, bytes);
    // If the marker cannot be written this throws, and an older file copy stays.
    markStored();
    dropFileCopy(serviceName, account);
}

void KeyringSecretStore::remove(const std::string &serviceName, const std::string &account) {
    // Without the marker there is nothing of ours to erase, so the keyring is not contacted. If
    // erasing fails, the file stays as well.
    if (holdsItems()) {
        GObjectPtr<SecretService> keyring = service();
        erase(keyring.get(), serviceName, account);
    }
    // A file left behind would move back in at the next read.
    if (!m_dataFolder.empty())
        m_files.remove(serviceName, account);
}

// Without a data folder no marker can exist, so the keyring is always asked.
bool KeyringSecretStore::holdsItems() const {
    if (m_dataFolder.empty())
        return true;
    struct stat status;
    return lstat(m_files.keyringMarker().c_str(), &status) == 0;
}

void KeyringSecretStore::markStored() {
    if (m_dataFolder.empty())
        return;
    std::string marker = m_files.keyringMarker();
    struct stat status;
    if (lstat(marker.c_str(), &status) == 0)
        return;
    // File errors are turned into SecretStoreError, so callers have one type to catch.
    try {
        atomicFile::createFolders(m_dataFolder);
        atomicFile::write(marker, "");
    } catch (const std::system_error &error) {
        throw SecretStoreError(SecretStoreError::Kind::failed,
                               std::string("The keyring marker cannot be written: ") + error.what());
    }
}

void KeyringSecretStore::dropFileCopy(const std::string &serviceName, const std::string &account) {
    // The keyring wins; an old copy in the clear has no use left. A folder we
    // refuse to touch is reported by the next file access, not here.
    if (m_dataFolder.empty())
        return;
    try {
        m_files.remove(serviceName, account);
    } catch (const SecretStoreError &) {
    }
}

} // namespace caldrix
