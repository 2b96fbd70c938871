// StorageScanner::measure: one walk of a project's tree by category.
#include "core/base/PathText.h"
#include "core/base/Saturating.h"
#include "core/base/SystemText.h"
#include "core/storage/DiskWalk.h"
#include "core/storage/FileTests.h"
#include "core/storage/StorageGit.h"
#include "core/storage/StoragePaths.h"
#include "core/storage/StorageScanner.h"
#include "core/text/PluralForms.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace caldrix {

namespace {

constexpr std::int64_t reportEvery = 512; // entries
constexpr double reportInterval = 0.5;    // seconds
constexpr double gitTimeout = 3;          // seconds
constexpr std::int32_t walkThreads = 4;   // readers ahead of the walk
constexpr std::size_t parallelChecks = 4; // git runs beside the walk at once

struct CandidateFolder {
    StorageBucket bucket;
    DiskIdentity identity;
    std::uint64_t bytes = 0;
    bool blocked = false;      // holds a repository of its own
    std::future<bool> ignored; // git's answer, asked as soon as the folder is found
};

// The folder whose package.json makes a dependency or cache folder a
// candidate; nothing when the entry is not such a folder.
std::optional<std::string> candidateMarkerFolder(const std::string &path) {
    std::string_view name = lastPathComponent(path);
    if (name == "node_modules" || name == ".turbo")
        return parentFolder(path);
    if (name == "cache" && path.ends_with("/.next/cache"))
        return parentFolder(parentFolder(path));
    return std::nullopt;
}

// An optional sign and digits only, within the signed 64-bit range.
std::optional<std::int64_t> parseCount(std::string_view text) {
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty() || text.front() == '+')
        return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Work beside the walk on a thread of its own; an invalid future when no
// thread can be started (the machine is out of them), and the caller does
// the work itself later.
template <typename Work> auto beside(Work work) -> std::future<decltype(work())> {
    try {
        return std::async(std::launch::async, std::move(work));
    } catch (const std::system_error &) {
        return {};
    }
}

// The working copy's state in one line; runs beside the walk, so it reads
// nothing of the scanner.
std::string gitStatusSummary(const std::string &path, const StorageGit::Unwanted &unwanted) {
    std::optional<StorageGit::Result> status =
        StorageGit::run(path, {"status", "--porcelain=v1", "-z", "--untracked-files=normal"}, gitTimeout, unwanted);
    if (!status || status->code != 0)
        return "Git status unavailable";
    std::string summary = status->output.empty() ? "No uncommitted files found" : "Uncommitted or untracked files";
    std::optional<StorageGit::Result> ahead =
        StorageGit::run(path, {"rev-list", "--count", "@{upstream}..HEAD"}, gitTimeout, unwanted);
    std::optional<std::int64_t> count;
    if (ahead && ahead->code == 0)
        count = parseCount(ahead->text());
    if (!count)
        return summary + " \u00b7 upstream not verified";
    if (*count <= 0)
        return summary;
    return summary + " \u00b7 " + countedText(static_cast<std::size_t>(*count), "unpushed commit", "unpushed commits");
}

// Where a walk was cut short and why, as the scan's notes say it.
std::string unreadNote(std::string_view path, int error) {
    return "Couldn\u2019t measure " + std::string(path) + ": " + errorText(error != 0 ? error : EIO) + ".";
}

std::string limitNote(std::string_view path) {
    return "Measuring stopped at " + std::string(path) + ": the scan reached its configured limit.";
}

} // namespace

StorageProject StorageScanner::measure(const StorageProject &given, const std::set<std::string> &excludedRoots,
                                       const ProjectUpdate &update) {
    StorageProject project = given;
    project.partial = false;
    project.gitSummary = "Measuring\u2026";
    errno = 0;
    DiskWalkHandle walk(cx_disk_open_threaded(project.path.c_str(), walkThreads));
    if (!walk) {
        m_measureNotes.push_back(unreadNote(project.path, errno));
        project.partial = true;
        return project;
    }
    // One note per project: the first place its walk was cut short.
    bool noted = false;
    auto note = [&](std::string text) {
        if (!noted)
            m_measureNotes.push_back(std::move(text));
        noted = true;
    };
    // Git looks at the same tree while the walk runs: each costs about as
    // much as the other on a warm tree.
    const bool sharedFiles = project.container && *project.container == project.path;
    // Nobody reads git's answers once the scan stops or this measurement is
    // over: a command still running then is killed, not waited for.
    auto over = std::make_shared<std::atomic<bool>>(false);
    const StorageGit::Unwanted unwanted = [over, token = m_token] { return *over || token->cancelled(); };
    std::future<std::string> summary;
    if (!sharedFiles && !stopped())
        summary = beside([path = project.path, unwanted] { return gitStatusSummary(path, unwanted); });
    const std::string ownGit = project.path + "/.git";
    const std::size_t relativeStart = project.path == "/" ? 1 : project.path.size() + 1;
    std::map<std::string, CandidateFolder> candidates; // ascending byte order
    // After every future: on the way out the answers still awaited end first.
    struct Over {
        std::atomic<bool> &flag;
        ~Over() { flag = true; }
    } endsGit{*over};
    CandidateFolder *lastHolder = nullptr;
    std::string lastHolderPath;
    double lastReport = m_clock();
    bool incomplete = false;
    std::optional<std::int64_t> newest;

    CXDiskEntry entry{};
    int next;
    while ((errno = 0, next = cx_disk_next(walk.get(), &entry)) == 1) {
        if (stopped()) {
            // A stop asked for has a note of its own; a limit says where it hit.
            if (!m_token->cancelled())
                note(limitNote(entry.path != nullptr ? entry.path : project.path));
            project.partial = true;
            incomplete = true;
            break;
        }
        ++m_visitedEntries;
        if (entry.path == nullptr) {
            note(unreadNote(project.path, ENOMEM)); // the walk had no room for the path
            project.partial = incomplete = true;
            continue;
        }
        std::string_view path = entry.path;
        // Another project's folder is its own to measure, readable or not.
        if ((entry.kind == CX_DISK_DIRECTORY || entry.kind == CX_DISK_ERROR) &&
            excludedRoots.contains(std::string(path))) {
            cx_disk_skip(walk.get());
            continue;
        }
        if (entry.kind == CX_DISK_ERROR) {
            note(unreadNote(path, entry.error));
            project.partial = incomplete = true;
            continue;
        }
        project.entryCount = saturatingAdd<std::uint64_t>(project.entryCount, 1);
        std::string_view relative = path.size() > relativeStart ? path.substr(relativeStart) : std::string_view();
        StorageBucket bucket = StoragePaths::bucket(relative);
        if (entry.kind != CX_DISK_DIRECTORY && entry.links >= 2 &&
            !m_seenLinks.insert(FileKey{entry.device, entry.inode}).second)
            continue;
        project.buckets[bucket] = saturatingAdd(project.buckets[bucket], entry.allocated);
        project.logicalBytes = saturatingAdd(project.logicalBytes, entry.size);

        if (lastPathComponent(path) == ".git" && path != ownGit)
            for (auto &[folder, candidate] : candidates)
                if (StoragePaths::contains(path, folder))
                    candidate.blocked = true;
        if (entry.kind == CX_DISK_DIRECTORY)
            if (std::optional<std::string> marker = candidateMarkerFolder(entry.path))
                if (storageFiles::exists(*marker + "/package.json") &&
                    !(lastHolder && StoragePaths::contains(path, lastHolderPath))) {
                    bool inside = false;
                    for (const auto &[folder, candidate] : candidates)
                        inside = inside || StoragePaths::contains(path, folder);
                    if (!inside) {
                        auto added = candidates.emplace(
                            std::string(path),
                            CandidateFolder{bucket, {entry.device, entry.inode, entry.uid}, 0, false, {}});
                        std::size_t running = 0;
                        for (const auto &[folder, candidate] : candidates)
                            if (candidate.ignored.valid() &&
                                candidate.ignored.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                                ++running;
                        if (running < parallelChecks)
                            added.first->second.ignored =
                                beside([folder = added.first->first, root = project.path, unwanted] {
                                    return StorageGit::ignoredAndUntracked(folder, root, unwanted);
                                });
                    }
                }
        // Candidates never nest, so at most one holds the entry.
        if (!(lastHolder && StoragePaths::contains(path, lastHolderPath))) {
            lastHolder = nullptr;
            for (auto &[folder, candidate] : candidates)
                if (StoragePaths::contains(path, folder)) {
                    lastHolder = &candidate;
                    lastHolderPath = folder;
                    break;
                }
        }
        if (lastHolder)
            lastHolder->bytes = saturatingAdd(lastHolder->bytes, entry.allocated);
        if (entry.kind == CX_DISK_FILE && bucket == StorageBucket::files)
            newest = std::max(newest.value_or(entry.modified), entry.modified);

        if (m_visitedEntries % reportEvery == 0 && update) {
            double now = m_clock();
            if (now - lastReport > reportInterval) {
                StorageProject interim = project;
                interim.partial = true;
                if (newest)
                    interim.lastModified = std::max(project.lastModified.value_or(Date::distantPast()),
                                                    Date::fromUnix(static_cast<double>(*newest)));
                update(interim);
                lastReport = now;
            }
        }
    }
    if (next < 0) {
        note(unreadNote(project.path, errno));
        project.partial = true;
        incomplete = true;
    }
    if (newest)
        project.lastModified =
            std::max(project.lastModified.value_or(Date::distantPast()), Date::fromUnix(static_cast<double>(*newest)));

    project.measured = !stopped();
    if (sharedFiles)
        project.gitSummary = "Shared files outside worktrees";
    else if (!stopped())
        project.gitSummary = summary.valid() ? summary.get() : gitStatusSummary(project.path, unwanted);
    else
        project.gitSummary = "Git status unavailable";
    if (incomplete || !project.measured) {
        project.candidates.clear();
    } else if (!stopped()) {
        uid_t user = getuid();
        for (auto &[folder, candidate] : candidates) {
            if (stopped()) {
                project.partial = true;
                project.candidates.clear();
                break;
            }
            if (candidate.blocked || candidate.identity.owner != user || candidate.bytes == 0)
                continue;
            if (!(candidate.ignored.valid() ? candidate.ignored.get()
                                            : StorageGit::ignoredAndUntracked(folder, project.path, unwanted)))
                continue;
            project.candidates.push_back({folder, project.path, candidate.bucket, candidate.bytes, candidate.identity});
        }
    }
    return project;
}

} // namespace caldrix
