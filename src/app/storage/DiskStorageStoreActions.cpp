/*
 * Fills in the services the store was not given and carries out the page's small actions: adding
 * and removing folders, showing paths or the Trash, and launching Conductor. The actions reach the
 * system through m_services, so replacing one member there replaces the chooser, the file manager
 * or the launcher. The list of added folders is kept in m_savedFolders and written to the defaults
 * by saveFolders. addFolder ends in a full refresh, while removeFolder only drops the scan. In a
 * preview store the actions answer with a message or do nothing outside memory.
 */
#include "app/storage/DiskStorageStore.h"
#include "app/storage/FolderChooser.h"
#include "app/text/AppLocalization.h"
#include "core/base/DataFolder.h"
#include "core/base/SystemText.h"
#include "core/storage/ActivePaths.h"
#include "core/storage/StoragePaths.h"
#include "platform/ApplicationCatalog.h"
#include "platform/DesktopLaunch.h"
#include "platform/FileReveal.h"
#include "platform/Trash.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <array>
#include <QStringList>
#include <string_view>

namespace caldrix {

namespace {

// Folders whose scan would be the whole disk or a whole system tree.
constexpr std::array<std::string_view, 14> refusedFolders = {"/",     "/System", "/Library", "/Applications", "/Users",
                                                             "/home", "/usr",    "/etc",     "/var",          "/boot",
                                                             "/proc", "/sys",    "/dev",     "/run"};

// Returned as a shared pointer so that the entries stay alive while the caller searches them, even
// if the catalogue loads a new list meanwhile.
std::shared_ptr<const DesktopEntries> installedEntries() {
    if (std::shared_ptr<const DesktopEntries> loaded = ApplicationCatalog::shared().entries())
        return loaded;
    // Before the catalogue's first load: one read on this click.
    return std::make_shared<const DesktopEntries>(DesktopEntries::load(DesktopEntries::systemSources()));
}

} // namespace

// The constructor passes its services through here once, and the other methods then call the
// members without checking them for empty.
DiskStorageStore::Services DiskStorageStore::withSystemServices(Services services) {
    // Filled first: the default scan below captures the value, and home() dereferences it.
    if (!services.home)
        services.home = homeFolder().value_or("/");
    if (!services.scan)
        services.scan = [home = *services.home](std::shared_ptr<StorageCancellation> token,
                                                const std::vector<StorageLocation> &locations, bool related,
                                                const StorageScanner::Progress &progress,
                                                const StorageScanner::Update &update) {
            // Each scan builds its own scanner around the token of that refresh, so no scanner
            // state carries over from one scan to the next.
            StorageScanner scanner(std::move(token), std::nullopt, std::nullopt, home);
            return scanner.scan(locations, related, progress, update);
        };
    if (!services.chooseFolder)
        services.chooseFolder = chooseFolder;
    if (!services.reveal)
        services.reveal = [](const std::vector<std::string> &paths, HandOffFailed failed) {
            return revealInFileManager(paths, std::nullopt, std::move(failed));
        };
    if (!services.showTrash)
        services.showTrash = [](const std::string &filesFolder, HandOffFailed failed) {
            return showTrashInFileManager(filesFolder, std::nullopt, std::move(failed));
        };
    if (!services.conductorEntry)
        services.conductorEntry = [] {
            return findConductor(*installedEntries(), ApplicationCatalog::shared().snapshot());
        };
    if (!services.launch)
        services.launch = [](const DesktopEntry &entry) { return launchDesktopEntry(entry); };
    if (!services.moveToTrash)
        services.moveToTrash = [](const StorageCandidate &candidate,
                                  const std::function<std::vector<std::string>()> &activePaths) {
            // Starts from the system's seams and replaces two of them, so that the move and its
            // undo both go through Trash.
            StorageCleanup::Seams seams = StorageCleanup::systemSeams();
            seams.trash = [](int parent, const std::string &name, const std::string &path) {
                return std::optional<std::string>(Trash().move(parent, name, path));
            };
            seams.putBack = [](const std::string &trashed, int parent, const std::string &name) {
                return Trash().putBack(trashed, parent, name);
            };
            return StorageCleanup::moveToTrash(candidate, activePaths, seams);
        };
    if (!services.activePaths)
        services.activePaths = [] { return caldrix::activePaths(); };
    return services;
}

// Compares whole paths, not prefixes. With the home "/home/user", both "/home" and "/home/user"
// are refused, while "/home/user/code" is accepted.
bool DiskStorageStore::refusedFolder(const std::string &canonicalPath, const std::string &home) {
    // A home reached through a link resolves to its canonical form.
    if (canonicalPath == home || canonicalPath == StoragePaths::canonical(home))
        return true;
    return std::find(refusedFolders.begin(), refusedFolders.end(), canonicalPath) != refusedFolders.end();
}

void DiskStorageStore::addFolder(const std::vector<Project> &projects) {
    if (m_preview) {
        m_message = std::string("Example data. Add folders in the installed app.");
        return;
    }
    // An injected localization wins over the shared one. The chooser's texts are looked up here
    // because the dialog shows them as given, unlike m_message, which the page looks up itself.
    AppLocalization &localization =
        m_services.localization != nullptr ? *m_services.localization : AppLocalization::shared();
    std::optional<std::string> chosen =
        m_services.chooseFolder(localization.text(QStringLiteral("Choose a projects or worktrees folder")),
                                localization.text(QStringLiteral("Add folder")));
    if (!chosen || chosen->empty())
        return;
    // Made canonical before the checks, so a link to the home folder is refused and a folder
    // reached by two routes is saved once.
    std::string path = StoragePaths::canonical(*chosen);
    if (refusedFolder(path, *m_services.home)) {
        m_message = std::string("Choose a folder containing projects, rather than your whole disk or home folder.");
        return;
    }
    const std::vector<std::string> &saved = savedFolders.get();
    // A folder already in the list is not added again, but the refresh below still runs.
    if (std::find(saved.begin(), saved.end(), path) == saved.end()) {
        // The list is copied, changed and assigned as a whole, since the observed value is
        // read-only through get() and the assignment is what notifies.
        std::vector<std::string> folders = saved;
        folders.push_back(path);
        m_savedFolders = std::move(folders);
        saveFolders();
    }
    // Without a location this is a full scan, which also ends any focus on one folder. While a
    // scan or a cleanup runs it does nothing, and the new folder waits for the next full refresh.
    refresh(projects);
}

void DiskStorageStore::removeFolder(const std::string &path) {
    // Works on a copy, so path may refer to an entry of the saved list itself.
    std::vector<std::string> folders = savedFolders.get();
    std::erase(folders, path);
    m_savedFolders = std::move(folders);
    // A preview store changes the list in memory and leaves the user's defaults as they are.
    if (!m_preview)
        saveFolders();
    // The old scan may still count the removed folder, so the page shows none until the next
    // refresh.
    m_scan = std::nullopt;
}

// Writes the whole list in its order under the key the constructor reads at the next start.
void DiskStorageStore::saveFolders() {
    QStringList folders;
    for (const std::string &folder : savedFolders.get())
        folders.append(QString::fromStdString(folder));
    m_defaults.setTextList("storageFolders", folders);
}

void DiskStorageStore::reveal(const std::string &path, HandOffFailed failed) {
    if (m_preview) {
        m_message = std::string("Example folder. Nothing to reveal on your computer.");
        return;
    }
    m_services.reveal({path}, std::move(failed));
}

void DiskStorageStore::revealTrash(HandOffFailed failed) {
    if (m_preview) {
        m_message = std::string("Example folder. Nothing to reveal on your computer.");
        return;
    }
    // The file manager's trash view shows every trash; the folder is the
    // last resort's, where the first item went.
    if (!trashLocations.get().empty())
        m_services.showTrash(parentFolder(trashLocations.get().front()), std::move(failed));
}

void DiskStorageStore::openConductor() {
    if (m_preview)
        return;
    std::optional<DesktopEntry> entry = m_services.conductorEntry();
    // A missing entry and a failed launch end the same way: the message tells the user to open
    // Conductor by hand.
    if (entry && m_services.launch(*entry))
        return;
    m_message = std::string("Open Conductor and archive the workspace there. This preserves its workspace records.");
}

// Tries three matches from the most to the least specific and returns a copy, so the result
// outlives entries.
std::optional<DesktopEntry> DiskStorageStore::findConductor(const DesktopEntries &entries,
                                                            const std::vector<ApplicationDescriptor> &running) {
    auto withId = [&](const std::string &id) -> std::optional<DesktopEntry> {
        for (const DesktopEntry &entry : entries.entries())
            if (entry.id == id)
                return entry;
        return std::nullopt;
    };
    if (std::optional<DesktopEntry> entry = withId("com.conductor.app"))
        return entry;
    // A running application named "Conductor" counts only if its bundleID is also the id of an
    // entry; otherwise the search goes on to the entries' own names.
    for (const ApplicationDescriptor &application : running)
        if (application.name == "Conductor")
            if (std::optional<DesktopEntry> entry = withId(application.bundleID))
                return entry;
    for (const DesktopEntry &entry : entries.entries())
        if (entry.name == "Conductor")
            return entry;
    return std::nullopt;
}

} // namespace caldrix
