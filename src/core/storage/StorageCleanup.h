#pragma once

#include "core/storage/StorageRecords.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace caldrix {

// Why a reviewed folder was not moved.
enum class StorageCleanupError { changed, unsupported, tracked, busy, incomplete, permission };

// The fixed English message of each refusal.
std::string_view errorDescription(StorageCleanupError error);

// A refusal, thrown by StorageCleanup; what() is its message.
class StorageCleanupRefusal : public std::runtime_error {
public:
    explicit StorageCleanupRefusal(StorageCleanupError error);
    StorageCleanupError error() const { return m_error; }

private:
    StorageCleanupError m_error;
};

// Re-checks a reviewed candidate at the moment of the move, then moves it to
// the Trash. Nothing on disk changes before the move itself.
namespace StorageCleanup {

// Moves the entry name of the open folder parent (the candidate at path) to
// the Trash and gives where it landed; throws PlatformError when it cannot.
using TrashMove =
    std::function<std::optional<std::string>(int parent, const std::string &name, const std::string &path)>;

// Moves the entry at trashed (where a TrashMove put it) back to name in the
// open folder parent, never over an entry there, and drops what recorded it
// in the Trash. False when it stays in the Trash.
using TrashPutBack = std::function<bool(const std::string &trashed, int parent, const std::string &name)>;

// What the checks ask of the system; tests replace each.
struct Seams {
    std::function<double()> clock; // monotonic seconds
    std::function<uid_t()> user;   // the current user id
    std::function<bool(const std::string &, const std::string &)> ignoredAndUntracked;
    TrashMove trash;      // required for moves
    TrashPutBack putBack; // none: a wrong move stays there
};

// The system's own: the monotonic clock, getuid, git; no trash.
Seams systemSeams();

// Throws StorageCleanupRefusal for the first check that fails. activePaths
// are raw paths in use by the user's processes.
void validate(const StorageCandidate &candidate, const std::vector<std::string> &activePaths,
              const Seams &seams = systemSeams());

// Validates, reads the active paths again, re-checks the folder and moves it
// through seams.trash. Throws a refusal, whatever activePaths throws, or the
// trash's PlatformError. The entry that landed in the Trash is checked
// against the candidate's identity: when the folder was swapped for a link
// or another folder in the last instant, that entry goes back (through
// seams.putBack) and the move is refused as changed; a location returned is
// always the candidate's.
std::optional<std::string> moveToTrash(const StorageCandidate &candidate,
                                       const std::function<std::vector<std::string>()> &activePaths,
                                       const Seams &seams);

} // namespace StorageCleanup

} // namespace caldrix
