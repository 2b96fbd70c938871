#pragma once

#include <optional>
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
    // Register this program to start at login, or unregister it; an error
    // description when the platform refused, absent otherwise.
    virtual std::optional<std::string> registerItem() = 0;
    virtual std::optional<std::string> unregisterItem() = 0;
};

// Reads the autostart entry: enabled when it is a regular file (at most
// 64 KiB, never a FIFO) with a [Desktop Entry] group, Hidden not true and
// X-GNOME-Autostart-enabled not false.
class AutostartLoginItem : public LoginItemStatus {
public:
    // configHome: $XDG_CONFIG_HOME (absolute), else ~/.config.
    explicit AutostartLoginItem(std::string configHome = defaultConfigHome());

    LoginItemState read() const override;
    // The running program's own file with --login-item.
    std::optional<std::string> registerItem() override;
    std::optional<std::string> unregisterItem() override { return disable(); }
    const std::string &path() const { return m_path; }

    // Writes the entry (atomically) that starts executable with --login-item
    // at login; an error text when it cannot, absent on success.
    std::optional<std::string> enable(const std::string &executable) const;
    // Removes the entry; an error text when it cannot, absent on success.
    std::optional<std::string> disable() const;

    static std::string defaultConfigHome();

private:
    std::string m_path;
};

// One argument of an Exec line: quoted when it holds a blank or a reserved
// character (with " ` $ \\ escaped inside), % doubled, then the string escape
// that doubles every backslash. Absent for a control character, which no Exec
// line can carry.
std::optional<std::string> execArgument(const std::string &argument);

} // namespace caldrix
