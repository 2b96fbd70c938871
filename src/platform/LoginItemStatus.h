#pragma once

#include <string>

namespace caldrix {

// Whether Caldrix starts at login: the XDG autostart entry
// $XDG_CONFIG_HOME/autostart/caldrix.desktop. requiresApproval never occurs
// on Linux; it stays a state for fakes of other readers.
enum class LoginItemState { notRegistered, enabled, requiresApproval };

class LoginItemStatus {
public:
    virtual ~LoginItemStatus() = default;
    virtual LoginItemState read() const = 0;
};

// Reads the autostart entry: enabled when it is a regular file (at most
// 64 KiB, never a FIFO) with a [Desktop Entry] group, Hidden not true and
// X-GNOME-Autostart-enabled not false.
class AutostartLoginItem : public LoginItemStatus {
public:
    // configHome: $XDG_CONFIG_HOME (absolute), else ~/.config.
    explicit AutostartLoginItem(std::string configHome = defaultConfigHome());

    LoginItemState read() const override;
    const std::string &path() const { return m_path; }

    static std::string defaultConfigHome();

private:
    std::string m_path;
};

} // namespace caldrix
