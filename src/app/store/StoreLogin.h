#pragma once

#include "app/base/Observed.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace caldrix {

// Starting at login and the project folders the user granted.
// Part of CaldrixStore: read here, written through the setters. Main thread only.
class StoreLogin {
public:
    const Observed<bool> &launchAtLogin = m_launchAtLogin;
    const Observed<bool> &loginNeedsApproval = m_loginNeedsApproval;
    const Observed<std::optional<std::string>> &loginError = m_loginError;
    const std::vector<std::string> &folderAccess = m_folderAccess;

    void setLaunchAtLogin(bool value) { m_launchAtLogin.set(std::move(value)); }
    void setLoginNeedsApproval(bool value) { m_loginNeedsApproval.set(std::move(value)); }
    void setLoginError(std::optional<std::string> value) { m_loginError.set(std::move(value)); }
    void setFolderAccess(std::vector<std::string> value) { m_folderAccess = std::move(value); }
    void addFolderAccess(std::string folder) { m_folderAccess.push_back(std::move(folder)); }

private:
    ObservedValue<bool> m_launchAtLogin{false};
    ObservedValue<bool> m_loginNeedsApproval{false};
    ObservedValue<std::optional<std::string>> m_loginError;
    std::vector<std::string> m_folderAccess;
};

} // namespace caldrix
