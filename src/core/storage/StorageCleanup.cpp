/*
 * Checks a candidate folder against the disk, git and running processes, then moves it to the
 * Trash through the given seams. validate() runs the checks in a fixed order and throws at the
 * first that fails. moveToTrash() calls it, repeats the checks that can go stale, and pins the
 * parent folder with a descriptor before moving. After the move it compares what landed with the
 * candidate's identity, since only then is it certain what was moved.
 */
#include "core/storage/StorageCleanup.h"

#include "core/base/FileDescriptor.h"
#include "core/base/PathText.h"
#include "core/base/PlatformError.h"
#include "core/base/SystemText.h"
#include "core/storage/DiskWalk.h"
#include "core/storage/FileTests.h"
#include "core/storage/StorageGit.h"
#include "core/storage/StoragePaths.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace caldrix {

namespace {

constexpr double enumerationLimit = 20; // seconds

// Indexed by the value of StorageCleanupError, so the order must match the enum: busy is 3 and
// picks the fourth text.
constexpr std::array<std::string_view, 6> messages = {
    "The folder changed since the scan. Rescan before cleaning.",
    "Only reviewed dependency and build-cache folders can be moved.",
    "Git protection could not be verified. Nothing was moved.",
    "A process is using this project. Stop its tasks, then try again.",
    "The folder could not be fully checked. Nothing was moved.",
    "This folder is not owned by the current user. Nothing was moved.",
};

[[noreturn]] void refuse(StorageCleanupError error) {
    throw StorageCleanupRefusal(error);
}

// Paths stay bytes: a name that is not UTF-8 still matches its project.
std::string canonicalBytes(const std::string &path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    // realpath fails for a path that no longer exists, such as the former path of a removed
    // working folder; the fallback still gives a path to compare.
    return resolved ? std::string(resolved.get()) : standardizedPath(path);
}

// Tests against the whole project, not just the candidate folder: a process working elsewhere in
// the project also blocks the move.
void checkNotBusy(const StorageCandidate &candidate, const std::vector<std::string> &activePaths) {
    for (const std::string &active : activePaths)
        if (StoragePaths::contains(canonicalBytes(active), candidate.projectPath))
            refuse(StorageCleanupError::busy);
}

void checkSupportedKind(const std::string &path) {
    std::string_view name = lastPathComponent(path);
    std::string marker;
    // For "/p/.next/cache" the marker folder is two levels up, "/p"; for "/p/node_modules" it is
    // one level up, also "/p". A "cache" folder outside ".next" is refused.
    if (name == "cache" && lastPathComponent(parentFolder(path)) == ".next")
        marker = parentFolder(parentFolder(path));
    else if (name == "node_modules" || name == ".turbo")
        marker = parentFolder(path);
    else
        refuse(StorageCleanupError::unsupported);
    if (!storageFiles::exists(marker + "/package.json"))
        refuse(StorageCleanupError::unsupported);
}

// Every entry readable, no repository inside, within the time limit.
void checkWholeFolder(const std::string &path, const StorageCleanup::Seams &seams) {
    DiskWalkHandle walk(cx_disk_open(path.c_str()));
    if (!walk)
        refuse(StorageCleanupError::incomplete);
    // The limit is tested once per entry: with the clock at 100 on opening, an entry met after 120
    // refuses the folder.
    double deadline = seams.clock() + enumerationLimit;
    CXDiskEntry entry{};
    int next;
    while ((next = cx_disk_next(walk.get(), &entry)) == 1) {
        if (seams.clock() > deadline || entry.path == nullptr || entry.kind == CX_DISK_ERROR)
            refuse(StorageCleanupError::incomplete);
        // Goes by name alone, so a ".git" file refuses the folder just as a ".git" directory does.
        if (lastPathComponent(entry.path) == ".git")
            refuse(StorageCleanupError::unsupported);
    }
    // The loop ends both at the end of the walk and on failure; a negative result means entries
    // may have been missed.
    if (next < 0)
        refuse(StorageCleanupError::incomplete);
}

void checkSameFolder(const std::string &path, const DiskIdentity &expected) {
    std::optional<DiskIdentity> identity = DiskIdentity::read(path);
    if (!identity || *identity != expected)
        refuse(StorageCleanupError::changed);
    // The identity alone would also match when a link now stands somewhere on the way, so the path
    // must still resolve to itself.
    if (StoragePaths::canonical(path) != path)
        refuse(StorageCleanupError::changed);
}

// Opens the folder that holds path one component at a time from "/", no
// link followed, so the move acts on the folder that was checked.
int openParent(const std::string &path) {
    int folder = open("/", O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    std::string parent = parentFolder(path);
    std::string_view rest = parent;
    while (folder >= 0) {
        while (rest.starts_with('/'))
            rest.remove_prefix(1);
        if (rest.empty())
            break;
        std::size_t slash = rest.find('/');
        std::string component(rest.substr(0, slash));
        // For "/home/a/node_modules" the parent is "/home/a": the first round takes "home" and
        // leaves "/a", the second takes "a" and leaves nothing, which ends the loop with "/home/a"
        // open.
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        int next = openat(folder, component.c_str(), O_DIRECTORY | O_NOFOLLOW | O_RDONLY | O_CLOEXEC);
        close(folder);
        // A failed open makes folder negative, which ends the loop and is returned; the earlier
        // descriptor is already closed. On success the caller owns the descriptor.
        folder = next;
    }
    return folder;
}

// Whether the entry at trashed, not followed, is still the candidate folder.
bool isCandidate(const std::string &trashed, const DiskIdentity &identity) {
    FileDescriptor folder(open(parentFolder(trashed).c_str(), O_DIRECTORY | O_NOFOLLOW | O_RDONLY | O_CLOEXEC));
    std::string name(lastPathComponent(trashed));
    struct stat status {};
    return folder.get() >= 0 && fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(status.st_mode) && DiskIdentity::of(status) == identity;
}

} // namespace

std::string_view errorDescription(StorageCleanupError error) {
    return messages[static_cast<std::size_t>(error)];
}

StorageCleanupRefusal::StorageCleanupRefusal(StorageCleanupError error)
    : std::runtime_error(std::string(errorDescription(error))), m_error(error) {}

namespace StorageCleanup {

Seams systemSeams() {
    // The values follow the field order of Seams; the two empty ones are trash and putBack. That
    // is enough for validate(), while moveToTrash() needs a trash filled in.
    return {
        [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); },
        [] { return getuid(); },
        [](const std::string &path, const std::string &root) { return StorageGit::ignoredAndUntracked(path, root); },
        {},
        {}};
}

void validate(const StorageCandidate &candidate, const std::vector<std::string> &activePaths, const Seams &seams) {
    const std::string &path = candidate.path;
    const std::string &project = candidate.projectPath;
    if (path == project || !StoragePaths::contains(path, project))
        refuse(StorageCleanupError::changed);
    if (StoragePaths::canonical(path) != path || StoragePaths::canonical(project) != project)
        refuse(StorageCleanupError::changed);
    std::optional<DiskIdentity> identity = DiskIdentity::read(path);
    if (!identity || *identity != candidate.identity)
        refuse(StorageCleanupError::changed);
    if (identity->owner != seams.user())
        refuse(StorageCleanupError::permission);
    checkSupportedKind(path);
    checkNotBusy(candidate, activePaths);
    if (!seams.ignoredAndUntracked(path, project))
        refuse(StorageCleanupError::tracked);
    checkWholeFolder(path, seams);
    // The git query and the walk take time, so the folder is compared once more with the identity
    // read before them.
    checkSameFolder(path, *identity);
}

std::optional<std::string> moveToTrash(const StorageCandidate &candidate,
                                       const std::function<std::vector<std::string>()> &activePaths,
                                       const Seams &seams) {
    validate(candidate, activePaths(), seams);
    // validate() may have spent many seconds in the walk, and a process may have started in the
    // project since, so the active paths are read afresh.
    checkNotBusy(candidate, activePaths());
    checkSameFolder(candidate.path, candidate.identity);
    FileDescriptor parent(openParent(candidate.path));
    if (parent.get() < 0)
        refuse(StorageCleanupError::changed);
    std::string name(lastPathComponent(candidate.path));
    struct stat status {};
    // Looks the name up through the open parent, the same pair the move gets, so a later change to
    // the path above it cannot redirect the move. A link under that name is not a directory here
    // and is refused.
    if (fstatat(parent.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(status.st_mode) ||
        DiskIdentity::of(status) != candidate.identity)
        refuse(StorageCleanupError::changed);
    // Tested after the checks, so a refusal comes before this error.
    if (!seams.trash)
        throw PlatformError::fromErrno(ENOSYS);
    std::optional<std::string> landed = seams.trash(parent.get(), name, candidate.path);
    // The folder may have been swapped between the check above and the
    // rename: what moved is only known now.
    if (landed && !isCandidate(*landed, candidate.identity)) {
        // The move is refused whether or not the entry could be put back.
        if (seams.putBack)
            seams.putBack(*landed, parent.get(), name);
        refuse(StorageCleanupError::changed);
    }
    return landed;
}

} // namespace StorageCleanup

} // namespace caldrix
