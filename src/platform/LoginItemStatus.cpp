#include "LoginItemStatus.h"

#include "base/BoundedFile.h"

#include <cstdlib>
#include <pwd.h>
#include <sstream>
#include <unistd.h>

namespace caldrix {

namespace {

constexpr std::size_t entryCap = 64 * 1024;

} // namespace

std::string AutostartLoginItem::defaultConfigHome() {
    const char *config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        return config;
    const char *home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.config";
    if (const passwd *entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return std::string(entry->pw_dir) + "/.config";
    return {};
}

AutostartLoginItem::AutostartLoginItem(std::string configHome)
    : m_path(configHome.empty() ? std::string() : configHome + "/autostart/caldrix.desktop") {}

LoginItemState AutostartLoginItem::read() const {
    if (m_path.empty())
        return LoginItemState::notRegistered;
    auto content = boundedFile::read(m_path, entryCap);
    const std::string *text = std::get_if<std::string>(&content);
    if (text == nullptr)
        return LoginItemState::notRegistered;
    std::istringstream lines(*text);
    std::string line;
    bool inGroup = false, sawGroup = false, hidden = false, disabled = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[') {
            inGroup = line == "[Desktop Entry]";
            sawGroup = sawGroup || inGroup;
            continue;
        }
        std::size_t equals = line.find('=');
        if (!inGroup || equals == std::string::npos)
            continue;
        auto trimmed = [](std::string text) {
            std::size_t begin = text.find_first_not_of(' '), end = text.find_last_not_of(' ');
            return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
        };
        std::string key = trimmed(line.substr(0, equals)), value = trimmed(line.substr(equals + 1));
        if (key == "Hidden" && value == "true")
            hidden = true;
        else if (key == "X-GNOME-Autostart-enabled" && value == "false")
            disabled = true;
    }
    return sawGroup && !hidden && !disabled ? LoginItemState::enabled : LoginItemState::notRegistered;
}

} // namespace caldrix
