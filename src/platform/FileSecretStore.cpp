/*
 * Keeps each secret as one file in a private "secrets" folder under the data folder. read, write
 * and remove go through folder(), which checks that folder's type, owner and mode, before they
 * touch the path itemPath builds. An absent item is an ordinary result, nullopt from read and
 * success from remove, while other failures of these steps are thrown as SecretStoreError.
 */
#include "core/base/AtomicFile.h"
#include "core/base/BoundedFile.h"
#include "core/base/SystemText.h"
#include "core/base/UnusableFile.h"
#include "platform/SecretStore.h"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <variant>

namespace caldrix {

namespace {

// A slash becomes "_" too, so a service or account name cannot add a folder level: "mail/a b"
// gives "mail_a_b".
std::string safeName(const std::string &text) {
    std::string name = text;
    for (char &c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            c = '_';
    return name;
}

[[noreturn]] void fail(const std::string &what, int error) {
    throw SecretStoreError(SecretStoreError::Kind::failed, what + ": " + errorText(error));
}

// An item that cannot be read stays where it is, and every read of it fails:
// said once a process, not at every read.
void tellUnreadableSecret(const std::string &path, const std::string &reason) {
    unusableFile::tellOnce(
        unusableFile::leftInPlaceLine(path, reason, "the secret it holds is not used until it is fixed or replaced"));
}

} // namespace

FileSecretStore::FileSecretStore(std::string dataFolder) : m_dataFolder(std::move(dataFolder)) {}

std::string FileSecretStore::itemPath(const std::string &service, const std::string &account) const {
    return m_dataFolder + "/secrets/" + safeName(service) + "--" + safeName(account);
}

// Returns the path once it has passed the checks. With create false a missing folder's path is
// returned as it is, and the caller's own call on the item then meets ENOENT.
std::string FileSecretStore::folder(bool create) const {
    if (m_dataFolder.empty())
        throw SecretStoreError(SecretStoreError::Kind::unavailable, "No data folder for secrets");
    std::string path = m_dataFolder + "/secrets";
    struct stat status;
    // lstat, not stat: a symbolic link at this path is seen as a link and refused below as no
    // folder.
    if (lstat(path.c_str(), &status) != 0) {
        if (errno != ENOENT)
            fail("The secrets folder cannot be read", errno);
        if (!create)
            return path; // no folder, so no items
        try {
            atomicFile::createFolders(path);
        } catch (const std::system_error &error) {
            fail("The secrets folder cannot be created", error.code().value());
        }
        // The failed first call left status unfilled, and the checks below need it.
        if (lstat(path.c_str(), &status) != 0)
            fail("The secrets folder cannot be read", errno);
    }
    if (!S_ISDIR(status.st_mode) || status.st_uid != geteuid())
        throw SecretStoreError(SecretStoreError::Kind::failed, "The secrets folder is not a folder of this user's own");
    // 077 covers the group and other bits: mode 0755 leaves 055 and is tightened to 0700, while
    // 0700 leaves 0 and skips chmod.
    if ((status.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0)
        fail("The secrets folder cannot be made private", errno);
    return path;
}

std::optional<std::string> FileSecretStore::read(const std::string &service, const std::string &account) {
    folder(false);
    std::string path = itemPath(service, account);
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        fail("The secret cannot be read", errno);
    }
    // A symbolic link fails here as well, since lstat does not follow it.
    if (!S_ISREG(status.st_mode)) {
        tellUnreadableSecret(path, unusableFile::notRegular);
        throw SecretStoreError(SecretStoreError::Kind::failed, "The secret is not a regular file");
    }
    std::variant<std::string, boundedFile::Error> content = boundedFile::read(path, itemCap);
    if (auto *bytes = std::get_if<std::string>(&content))
        return std::move(*bytes);
    boundedFile::Error error = std::get<boundedFile::Error>(content);
    // The file can vanish between lstat and this read; that counts as no item, too.
    if (error == boundedFile::Error::missing)
        return std::nullopt;
    tellUnreadableSecret(path, unusableFile::reason(error, itemCap));
    throw SecretStoreError(SecretStoreError::Kind::failed, "The secret cannot be read");
}

void FileSecretStore::write(const std::string &service, const std::string &account, const std::string &bytes) {
    checkItemSize(bytes.size());
    folder(true);
    try {
        atomicFile::write(itemPath(service, account), bytes);
    } catch (const std::system_error &error) {
        fail("The secret cannot be written", error.code().value());
    }
}

void FileSecretStore::remove(const std::string &service, const std::string &account) {
    folder(false);
    // An item already gone counts as removed, so a repeated call succeeds.
    if (unlink(itemPath(service, account).c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
        fail("The secret cannot be removed", errno);
}

} // namespace caldrix
