/*
 * Turns the shown snapshot and the page, search, agent and sort choices into the lists and counts
 * the views read, and moves the selection about. The queries work on the shown snapshot, which can
 * lag behind the latest sample until publishLatest carries that one over. Opening an item sets the
 * selection first and calls the openMain hook last, if one is set.
 */
#include "app/store/CaldrixStore.h"
#include "app/text/AppLocalization.h"

#include <algorithm>

namespace caldrix {

namespace {

bool hasMeasured(const MonitorSnapshot &shown) {
    return !shown.processes.empty() || shown.systemCPU.has_value();
}

} // namespace

std::vector<GroupRef> CaldrixStore::filteredGroups() const {
    const MonitorSnapshot &shown = snapshot.get();
    // The result refers to groups inside the shown snapshot instead of copying them, so it should
    // not outlive that snapshot.
    return filterGroups(shown.groups, page.get(), search.get(), agentFilter.get(), sort.get(),
                        locale(localization().language()), shown.logicalCores);
}

std::optional<int> CaldrixStore::itemCount(Page shownPage) const {
    const MonitorSnapshot &shown = snapshot.get();
    switch (shownPage) {
    case Page::storage:
    case Page::battery:
        return std::nullopt;
    case Page::hall:
        // The badges earned, whatever the snapshot says.
        return static_cast<int>(m_collection->collection.get().archive().unlocked.size());
    default:
        break;
    }
    // No count, rather than a 0 that would read as a measured one.
    if (shown.error || !hasMeasured(shown))
        return std::nullopt;
    // The same split as the page filter: whatever is not a project counts as an app.
    auto countKind = [&](bool project) {
        return static_cast<int>(std::count_if(shown.groups.begin(), shown.groups.end(), [&](const ApplicationGroup &g) {
            return (g.kind == GroupKind::project) == project;
        }));
    };
    switch (shownPage) {
    case Page::apps:
        return countKind(false);
    case Page::projects:
        return countKind(true);
    case Page::servers:
        return static_cast<int>(shown.services.size());
    default:
        return static_cast<int>(shown.groups.size());
    }
}

void CaldrixStore::publishLatest() {
    if (latestSnapshot->processes.empty() && !latestSnapshot->error)
        return; // nothing sampled yet: the placeholder stays
    setSnapshot(latestSnapshot);
    updateRoast();
}

// Snapshot and roast go into fields of their own, so later passes do not change what is being
// presented.
void CaldrixStore::presentRoast() {
    setRoastSnapshot(snapshot.get());
    setFrozenRoast(roast.get());
    setShowRoast(true);
}

void CaldrixStore::showPage(Page shown) {
    setPage(shown);
    setSelectedGroup(std::nullopt);
    setSelectedService(std::nullopt);
    setSearch(std::string());
    // The list filter compares against this exact text to let every group through.
    setAgentFilter(std::string("All agents"));
}

void CaldrixStore::inspect(const ApplicationGroup &group) {
    if (!isPreview().get())
        m_collection->inspect(group.kind);
    setSelectedGroup(group.id);
    setSelectedService(std::nullopt);
    // The sources page keeps its place; from elsewhere the page follows the group's kind.
    if (page.get() != Page::sources)
        setPage(group.kind == GroupKind::project ? Page::projects : Page::apps);
    if (openMain.get())
        openMain.get()();
}

void CaldrixStore::inspect(const Finding &finding) {
    setSelectedGroup(finding.groupID);
    std::optional<std::string> chosen;
    // The first service in snapshot order whose root is a target wins: with roots A, B, C and
    // targets C and B, B is chosen. Without a match the apps page opens.
    for (const Service &service : snapshot.get().services) {
        if (std::find(finding.targets.begin(), finding.targets.end(), service.root.id) != finding.targets.end()) {
            chosen = service.id();
            break;
        }
    }
    setSelectedService(chosen);
    setPage(chosen ? Page::servers : Page::apps);
    if (openMain.get())
        openMain.get()();
}

void CaldrixStore::openServer(const std::string &id) {
    setSelectedGroup(std::nullopt);
    setSelectedService(id);
    if (openMain.get())
        openMain.get()();
}

} // namespace caldrix
