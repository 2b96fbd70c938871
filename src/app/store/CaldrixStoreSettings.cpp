/*
 * Carries out changes made in the settings and on findings, and reports how they went through the
 * store's message, warning and error fields. The engine keeps the ignored findings and the
 * history, while the store holds copies that are replaced when the engine answers. Answers can
 * arrive after the store is gone, so each callback tests m_alive before touching a member.
 */
#include "app/store/CaldrixStore.h"
#include "platform/MainThread.h"

#include <algorithm>

namespace caldrix {

namespace {

constexpr qsizetype bookmarkLimit = 100;

} // namespace

std::function<void(StoreEngine::IgnoredMap)> CaldrixStore::mirrorIgnored() {
    std::weak_ptr<bool> alive = m_alive;
    return [this, alive](StoreEngine::IgnoredMap map) {
        if (stillAlive(alive))
            setIgnored(std::move(map));
    };
}

// The finding leaves the shown snapshot at once, without waiting for the engine; the ignored map
// follows with its answer.
void CaldrixStore::ignore(const Finding &finding) {
    Finding recorded = finding; // finding may live in the snapshot replaced below
    // A copy, since the shown snapshot may be shared with the latest one.
    MonitorSnapshot shown = snapshot.get();
    std::erase_if(shown.findings, [&](const Finding &candidate) { return candidate.id == recorded.id; });
    setSnapshot(std::move(shown));
    m_engine->ignore(std::move(recorded), mirrorIgnored());
}

void CaldrixStore::unignore(const std::string &id) {
    m_engine->unignore(id, mirrorIgnored());
}

void CaldrixStore::clearHistory() {
    std::weak_ptr<bool> alive = m_alive;
    m_engine->clearHistory([this, alive](std::optional<std::string> warning) {
        if (!stillAlive(alive))
            return;
        setActions(ActionHistory{});
        setIgnored(StoreEngine::IgnoredMap{});
        // Each pass hands these choices back to the engine, so leaving them here would bring the
        // cleared ones back.
        m_roastEngine.choices.clear();
        setHistoryWarning(warning);
        setSettingsMessage(warning ? *warning : std::string("Local history cleared. Live monitoring continues."));
    });
}

void CaldrixStore::showSettingsFailure() {
    const std::optional<std::string> &failure = m_defaults.saveFailure();
    // No failure also clears a warning left by an earlier save.
    if (failure)
        setSettingsWarning("Settings could not be saved. Changes last until you quit. " + *failure);
    else
        setSettingsWarning(std::nullopt);
}

void CaldrixStore::grantProjectAccess(const std::string &folder) {
    std::variant<QByteArray, std::string> bookmark = m_services.bookmark(folder);
    // Access lasts for the run, whether or not it can be kept.
    addFolderAccess(std::holds_alternative<QByteArray>(bookmark) ? std::get<QByteArray>(bookmark).toStdString()
                                                                 : folder);
    // The variant holds either the bookmark's bytes or the reason there is none.
    if (const std::string *error = std::get_if<std::string>(&bookmark)) {
        setSettingsMessage("Folder selected for this session; persistent access could not be saved: " + *error);
    } else {
        QList<QByteArray> bookmarks = m_defaults.dataList("projectFolderBookmarks").value_or(QList<QByteArray>{});
        bookmarks.append(std::get<QByteArray>(bookmark));
        // The oldest go first: with 101 entries, end minus 100 is index 1, so only entry 0 is
        // dropped.
        if (bookmarks.size() > bookmarkLimit)
            bookmarks.erase(bookmarks.begin(), bookmarks.end() - bookmarkLimit);
        m_defaults.setDataList("projectFolderBookmarks", bookmarks);
        setSettingsMessage(std::string("Folder access saved. Project metadata will be refreshed on the next sample."));
    }
    m_engine->refreshProjectAccess();
}

// Returns whether the login item ended up as wanted, judged by the state read back and not by the
// call having been accepted.
bool CaldrixStore::setLogin(bool wanted) {
    if (isPreview().get())
        return true;
    setLoginError(std::nullopt);
    LoginItemState state = m_services.login->read();
    // An item awaiting approval counts as registered: switching on does not register it again, and
    // switching off still removes it.
    bool registered = state == LoginItemState::enabled || state == LoginItemState::requiresApproval;
    std::optional<std::string> refused;
    if (wanted && !registered)
        refused = m_services.login->registerItem();
    else if (!wanted && registered)
        refused = m_services.login->unregisterItem();
    if (refused) {
        refreshLoginStatus();
        setLoginError("Could not change launch at login: " + *refused);
        return false;
    }
    refreshLoginStatus();
    if (wanted && launchAtLogin.get())
        return true;
    // Off means neither enabled nor waiting for approval.
    if (!wanted && !launchAtLogin.get() && !loginNeedsApproval.get())
        return true;
    // Waiting for approval is not reported as an error, though the result is still false.
    if (!loginNeedsApproval.get())
        setLoginError(std::string(
            "Could not change launch at login. Check that your autostart folder can be written and try again."));
    return false;
}

void CaldrixStore::setNotifications(bool wanted) {
    // A later switch, either way, makes the answer to an earlier request moot.
    unsigned request = ++m_permissionRequests;
    if (!wanted) {
        assignNotifications(false);
        return;
    }
    if (!m_services.permission)
        m_services.permission = std::make_shared<DBusNotificationPermission>();
    std::weak_ptr<bool> alive = m_alive;
    m_services.permission->request([this, alive, request](PermissionAnswer answer) {
        // On, then off: the first request holds 1 while the counter stands at 2, so its late
        // answer is dropped and notifications stay off.
        if (!stillAlive(alive) || request != m_permissionRequests)
            return;
        switch (answer.kind) {
        case PermissionAnswer::Kind::granted:
            assignNotifications(true);
            break;
        case PermissionAnswer::Kind::refused:
            assignNotifications(false);
            setSettingsMessage(
                std::string("No notification service is running on this desktop, so notifications cannot be shown."));
            break;
        case PermissionAnswer::Kind::failed:
            assignNotifications(false);
            setSettingsMessage(answer.error);
            break;
        }
    });
}

} // namespace caldrix
