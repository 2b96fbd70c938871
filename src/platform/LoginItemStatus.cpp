/*
 * Turns starting at login on and off through a desktop entry in the user's autostart folder. The
 * constructor fixes the path, enable() writes the entry, read() judges its text and disable()
 * deletes it. With no configuration folder the path is empty: read() then reports notRegistered,
 * enable() fails and disable() has nothing to do. Methods that return an optional string give the
 * error's text, and nothing on success.
 */
#include "platform/LoginItemStatus.h"

#include "core/base/AtomicFile.h"
#include "core/base/BoundedFile.h"
#include "core/base/DataFolder.h"
#include "core/base/SystemText.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <system_error>

namespace caldrix {

namespace {

constexpr std::size_t entryCap = 64 * 1024;

} // namespace

std::string AutostartLoginItem::defaultConfigHome() {
    const char *config = std::getenv("XDG_CONFIG_HOME");
    // A relative value is ignored, as the XDG base directory rules demand.
    if (config != nullptr && config[0] == '/')
        return config;
    std::optional<std::string> home = homeFolder();
    return home ? *home + "/.config" : std::string();
}

AutostartLoginItem::AutostartLoginItem(std::string configHome)
    : m_path(configHome.empty() ? std::string() : configHome + "/autostart/caldrix.desktop") {}

// An entry counts as enabled when it has the [Desktop Entry] group and no key there turns it off.
// A file that is missing, unreadable or over the cap is notRegistered.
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
        // Keys in other groups, such as desktop actions, must not affect the result.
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

namespace caldrix {

// Quotes one argument for an Exec line in two layers. The path /a b$c first becomes "/a b\$c" with
// its quotes, then "/a b\\$c" in the file. An empty argument becomes a pair of quotes.
std::optional<std::string> execArgument(const std::string &argument) {
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    bool quote = argument.empty();
    std::string inner;
    for (char c : argument) {
        // A line break would end the Exec line early. The cast keeps UTF-8 bytes above 0x7F from
        // comparing as negative.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return std::nullopt;
        if (reserved.find(c) != std::string::npos)
            quote = true;
        // A single percent sign would start a field code.
        if (c == '%') {
            inner += "%%";
            continue;
        }
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            inner += '\\';
        inner += c;
    }
    std::string word = quote ? "\"" + inner + "\"" : inner;
    // The value is a desktop-entry string: every backslash is written twice.
    std::string escaped;
    for (char c : word) {
        escaped += c;
        if (c == '\\')
            escaped += '\\';
    }
    return escaped;
}

std::optional<std::string> AutostartLoginItem::enable(const std::string &executable) const {
    if (m_path.empty())
        return errorText(ENOENT);
    std::optional<std::string> program = execArgument(executable);
    if (!program)
        return std::string("The program's path holds a control character.");
    // The installed entry's icon name.
    std::string entry = "[Desktop Entry]\nType=Application\nName=Caldrix\nIcon=caldrix\nExec=" + *program +
                        " --login-item\nX-GNOME-Autostart-enabled=true\n";
    try {
        // The autostart folder may not exist yet.
        atomicFile::createFolders(parentFolder(m_path));
        atomicFile::write(m_path, entry);
    } catch (const std::system_error &error) {
        return errorText(error.code().value());
    }
    return std::nullopt;
}

std::optional<std::string> AutostartLoginItem::registerItem() {
    std::string executable = ownExecutable();
    if (executable.empty())
        return errorText(errno);
    return enable(executable);
}

std::optional<std::string> AutostartLoginItem::disable() const {
    // An entry that is already gone is the wanted state, so ENOENT is success.
    if (m_path.empty() || std::remove(m_path.c_str()) == 0 || errno == ENOENT)
        return std::nullopt;
    return errorText(errno);
}

} // namespace caldrix
