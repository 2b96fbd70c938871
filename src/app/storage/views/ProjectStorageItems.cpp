/*
 * Derives what a project storage page displays from scan results, filter, search text and running
 * processes. The functions keep no state and leave their inputs unchanged, so they can be called
 * in any order. One group selects and orders families and their members, another builds the short
 * texts for rows, status and empty pages, and the rest find live projects or add up buckets.
 * Locale, time zone and the current time come in as arguments.
 */
#include "app/storage/views/ProjectStorageItems.h"

#include "app/store/ListFilters.h"
#include "core/base/Saturating.h"
#include "core/base/UnicodeText.h"
#include "core/monitor/Display.h"
#include "core/storage/StoragePaths.h"
#include "core/text/DateFormatting.h"
#include "core/text/PluralForms.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace caldrix::ProjectStorageItems {

namespace {

// Exact labels: a source that differs in letter case is not an agent's.
constexpr std::array<std::string_view, 4> agentSources = {"Conductor", "Codex", "Cursor", "Claude Code"};

// The needle must already be case-folded; only the member's text is folded here.
bool matches(const StorageFamily &family, const std::string &needle) {
    for (const StorageProject &member : family.members) {
        // Joining the fields lets one query span neighbours: "app main" finds a member named app
        // on branch main.
        const std::string joined = member.name + " " + member.branch + " " + member.source + " " + member.path;
        if (containsFolded(unicode::caseFolded(joined), needle))
            return true;
    }
    return false;
}

// One agent-made member is enough for the whole family to count.
bool fromAgent(const StorageFamily &family) {
    return std::ranges::any_of(family.members, [](const StorageProject &member) {
        return std::ranges::find(agentSources, member.source) != agentSources.end();
    });
}

bool passesFilter(const StorageFamily &family, const std::string &filter) {
    if (filter == toReview)
        return family.reviewBytes() > 0;
    if (filter == aiWorktrees)
        return fromAgent(family);
    // Reached for "All projects" and also for any unknown filter value, which therefore hides
    // nothing.
    return true;
}

} // namespace

std::vector<Project> liveProjects(const std::vector<ProcessSample> &processes) {
    std::unordered_set<Project> seen;
    std::vector<Project> projects;
    // The set only decides whether a project is new; the vector collects them in order of first
    // appearance. Processes without a project are skipped.
    for (const ProcessSample &process : processes)
        if (process.project && seen.insert(*process.project).second)
            projects.push_back(*process.project);
    return projects;
}

bool active(const StorageProject &project, const std::vector<ProcessSample> &processes) {
    for (const ProcessSample &process : processes) {
        if (StoragePaths::contains(process.executable, project.path))
            return true;
        // The working folder is optional and is tested only when known, so a tool installed
        // elsewhere still counts if it runs inside the project.
        if (process.cwd && StoragePaths::contains(*process.cwd, project.path))
            return true;
    }
    return false;
}

std::vector<StorageFamily> items(const std::vector<StorageFamily> &families, bool scanning, const std::string &filter,
                                 const std::string &query) {
    // Works on a copy, which allows both the sorting and the moves below without touching the
    // caller's families.
    std::vector<StorageFamily> ordered = families;
    if (scanning)
        std::ranges::stable_sort(ordered, {}, &StorageFamily::id);
    // Folded once for all families, as matches expects.
    const std::string needle = unicode::caseFolded(query);
    std::vector<StorageFamily> kept;
    // Search and filter must both pass, though different members may satisfy them: one can match
    // the text while another comes from an agent.
    for (StorageFamily &family : ordered)
        if ((query.empty() || matches(family, needle)) && passesFilter(family, filter))
            kept.push_back(std::move(family));
    return kept;
}

std::vector<StorageProject> orderedMembers(const StorageFamily &family) {
    std::vector<StorageProject> members = family.members;
    // The path breaks ties, so equal sizes keep the same order whatever order the scan found them
    // in.
    std::ranges::stable_sort(members, [](const StorageProject &left, const StorageProject &right) {
        if (left.bytes() != right.bytes())
            return left.bytes() > right.bytes();
        return left.path < right.path;
    });
    return members;
}

std::string emptyTitle(const std::string &query, const std::string &filter, bool scanning) {
    // An active search or filter is checked before scanning, so a narrowed list reads "Nothing
    // here." even during a scan. emptyMessage tests in the same order to keep title and message
    // paired.
    if (!query.empty() || filter != allProjects)
        return "Nothing here.";
    return scanning ? "Measuring the first folders\u2026" : "No measured space here.";
}

std::string emptyMessage(const std::string &query, const std::string &filter, bool scanning,
                         const std::optional<StorageScan> &scan) {
    if (!query.empty() || filter != allProjects)
        return "Try another search or show all projects.";
    if (scanning)
        return "The map fills in as the scan runs.";
    // Projects exist but the page is empty, so the text points to List view. A missing scan or one
    // without projects falls through to the hint on adding a folder.
    if (scan && !scan->projects.empty())
        return "Unmeasured folders are listed in List view.";
    return "Conductor, Codex and Cursor worktrees are discovered automatically. Add your projects folder to look "
           "elsewhere.";
}

std::string statusText(bool scanning, Date scanned, const std::string &locale, const std::optional<std::string> &zone) {
    // The scanned date is ignored here, so it need not be meaningful during a scan.
    if (scanning)
        return "Scanning \u00B7 No automatic cleanup";
    return "Scanned " + formatDate(scanned, DateStyle::omitted, TimeStyle::shortened, locale, zone) +
           " \u00B7 No automatic cleanup";
}

std::string countsText(const StorageScan &scan) {
    // Counts across the scan's projects, not its families, so two worktrees in one group add 2.
    const auto worktrees = std::ranges::count_if(scan.projects, &StorageProject::worktree);
    return countedText(scan.families().size(), "group", "groups") + " \u00B7 " +
           countedText(static_cast<std::size_t>(worktrees), "worktree", "worktrees");
}

std::string sizeText(std::uint64_t bytes, bool partial) {
    return (partial ? "\u2265 " : "") + Display::fileSize(bytes);
}

std::string sourcesLine(const StorageFamily &family) {
    return family.sources() + " \u00B7 " +
           countedText(static_cast<std::size_t>(family.worktreeCount()), "worktree", "worktrees");
}

std::string familyStatus(const StorageFamily &family, bool expanded) {
    // The expanded state matters only for a complete family; a partial one shows its progress
    // either way.
    if (!family.partial())
        return expanded ? "Combined size" : "Combined size \u00B7 Expand to see each folder";
    const auto measured = std::ranges::count_if(family.members, &StorageProject::measured);
    // The noun follows the total, not the measured count: one of five reads "1/5 folders
    // measured".
    return std::to_string(measured) + "/" + countedText(family.members.size(), "folder measured", "folders measured");
}

std::string projectTitle(const StorageProject &project, bool grouped) {
    if (!grouped)
        return project.name;
    // The container is optional, so its presence is tested before the comparison. A family member
    // whose path is the container itself stands for the shared files and shows no branch.
    if (project.container && *project.container == project.path)
        return "Shared files";
    return project.branch;
}

std::optional<std::string> changedText(const StorageProject &project, Date now, const std::string &locale,
                                       const std::optional<std::string> &zone) {
    if (!project.lastModified)
        return std::nullopt;
    return "Files changed " + formatRelative(*project.lastModified, now, RelativeStyle::named, locale, zone);
}

StorageBuckets bucketTotals(const StorageScan &scan) {
    StorageBuckets totals;
    // Every listed bucket starts at zero, so each has an entry even when the scan has no projects.
    for (StorageBucket bucket : allStorageBuckets)
        totals[bucket] = 0;
    for (const StorageProject &project : scan.projects)
        for (const auto &[bucket, bytes] : project.buckets)
            totals[bucket] = saturatingAdd(totals[bucket], bytes);
    return totals;
}

} // namespace caldrix::ProjectStorageItems
