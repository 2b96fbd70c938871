#include "ApplicationCatalog.h"

#include "base/UnicodeText.h"
#include "base/SystemText.h"
#include "cx_probe.h"

#include <climits>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace caldrix {

namespace {

std::vector<std::string> components(const std::string &path) {
    std::vector<std::string> parts;
    std::stringstream stream(path);
    std::string part;
    while (std::getline(stream, part, '/'))
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

std::string joined(const std::vector<std::string> &parts, std::size_t count) {
    std::string path;
    for (std::size_t index = 0; index < count; ++index)
        path += "/" + parts[index];
    return path;
}

std::string readText(const std::string &path) {
    std::ifstream input(path, std::ios::binary);
    std::stringstream content;
    content << input.rdbuf();
    return content.str();
}

std::vector<std::string> nulSeparated(const std::string &text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\0', start);
        if (end == std::string::npos)
            end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string realPath(const std::string &path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

std::string baseName(const std::string &path) { return path.substr(path.rfind('/') + 1); }

// The value of NAME in a process's environment.
std::string environmentValue(const std::string &processFolder, const std::string &name) {
    for (const std::string &entry : nulSeparated(readText(processFolder + "/environ")))
        if (entry.starts_with(name + "="))
            return entry.substr(name.size() + 1);
    return {};
}

// A key of an .ini-style group ("[Application]" / "name").
std::string iniValue(const std::string &text, const std::string &group, const std::string &key) {
    std::stringstream lines(text);
    std::string line;
    bool inGroup = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] == '[')
            inGroup = line == "[" + group + "]";
        else if (inGroup && line.starts_with(key + "="))
            return line.substr(key.size() + 1);
    }
    return {};
}

// Programs that run another program given as their first operand.
bool isInterpreter(const std::string &executable) {
    static const std::set<std::string> names = {"sh",   "bash", "dash",  "zsh",  "ksh",    "fish", "perl",
                                                "ruby", "node", "nodejs", "gjs", "php",    "lua",  "tclsh",
                                                "wish", "python", "python2", "python3"};
    std::string name = executable.substr(executable.rfind('/') + 1);
    // Versioned names: python3.11, perl5.36, lua5.4, ruby3.1.
    std::size_t version = name.find_first_of("0123456789");
    return names.contains(name) || (version != std::string::npos && version > 0 && names.contains(name.substr(0, version))) ||
           (name.starts_with("python3.") && names.contains("python3"));
}

constexpr double rebuildInterval = 60; // seconds

} // namespace

std::string installRoot(const std::string &executable) {
    std::vector<std::string> parts = components(executable);
    // The root is a folder: something must lie below it.
    auto below = [&](std::size_t depth) { return parts.size() > depth ? joined(parts, depth) : executable; };
    if (parts.size() >= 2) {
        const std::string &top = parts[0];
        if (top == "opt" || top == "snap")
            return below(2);
        if (top == "usr" && parts.size() >= 3) {
            const std::string &second = parts[1];
            if (second == "lib") {
                bool multiarch = parts[2].find("-linux-") != std::string::npos;
                return below(multiarch ? 4 : 3);
            }
            if (second == "lib64" || second == "share")
                return below(3);
            if (second == "local" && parts[2] == "lib")
                return below(4);
        }
    }
    return executable;
}

ApplicationCatalog::Environment ApplicationCatalog::systemEnvironment() {
    Environment environment;
    environment.entries = DesktopEntries::systemSources();
    environment.uid = static_cast<std::uint32_t>(getuid());
    environment.monotonic = bootClockSeconds;
    return environment;
}

ApplicationCatalog::ApplicationCatalog(Environment environment) : m_environment(std::move(environment)) {
    if (!m_environment.monotonic)
        m_environment.monotonic = bootClockSeconds;
}

ApplicationCatalog &ApplicationCatalog::shared() {
    static ApplicationCatalog catalog(systemEnvironment());
    return catalog;
}

std::map<std::int32_t, ApplicationCatalog::Process> ApplicationCatalog::readProcesses() const {
    std::map<std::int32_t, Process> processes;
    DIR *proc = opendir(m_environment.procRoot.c_str());
    if (proc == nullptr)
        return processes;
    while (const dirent *entry = readdir(proc)) {
        char *end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0)
            continue;
        std::string folder = m_environment.procRoot + "/" + entry->d_name;
        Process process;
        process.pid = static_cast<std::int32_t>(pid);
        std::stringstream status(readText(folder + "/status"));
        std::string line;
        bool hasUid = false;
        while (std::getline(status, line)) {
            if (line.starts_with("PPid:"))
                process.parent = std::atoi(line.c_str() + 5);
            else if (line.starts_with("Uid:")) {
                std::stringstream ids(line.substr(4));
                std::uint32_t real = 0, effective = 0;
                hasUid = static_cast<bool>(ids >> real >> effective);
                process.uid = effective;
            }
        }
        if (!hasUid)
            continue;
        process.executable = realPath(folder + "/exe");
        processes.emplace(process.pid, std::move(process));
    }
    closedir(proc);
    return processes;
}

std::optional<ApplicationCatalog::Match> ApplicationCatalog::match(const Process &process) const {
    if (process.uid != m_environment.uid || process.executable.empty())
        return std::nullopt;
    std::string folder = m_environment.procRoot + "/" + std::to_string(process.pid);
    if (const DesktopEntry *entry = m_entries.byProgram(process.executable))
        return Match{entry, installRoot(process.executable)};
    // An interpreter running the program as its script.
    std::vector<std::string> arguments =
        isInterpreter(process.executable) ? nulSeparated(readText(folder + "/cmdline")) : std::vector<std::string>();
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        if (arguments[index].starts_with("-"))
            continue;
        std::string script = arguments[index][0] == '/' ? arguments[index]
                                                        : realPath(folder + "/cwd") + "/" + arguments[index];
        if (const DesktopEntry *entry = m_entries.byProgram(realPath(script)))
            return Match{entry, installRoot(realPath(script))};
        break;
    }
    std::string flatpakInfo = readText(folder + "/root/.flatpak-info");
    if (std::string id = iniValue(flatpakInfo, "Application", "name"); !id.empty())
        if (const DesktopEntry *entry = m_entries.byFlatpak(id)) {
            // ".../app/ID/ARCH/BRANCH/HASH/files": the app folder ends at the ID.
            std::string appPath = iniValue(flatpakInfo, "Instance", "app-path");
            std::size_t at = appPath.find("/app/" + id);
            return Match{entry, at == std::string::npos ? process.executable : appPath.substr(0, at + 5 + id.size())};
        }
    if (process.executable.starts_with("/snap/")) {
        std::vector<std::string> parts = components(process.executable);
        if (parts.size() > 2)
            if (const DesktopEntry *entry = m_entries.bySnap(parts[1]))
                return Match{entry, installRoot(process.executable)};
    }
    if (std::string appImage = environmentValue(folder, "APPIMAGE"); !appImage.empty())
        if (const DesktopEntry *entry = m_entries.byProgram(realPath(appImage))) {
            std::string appDir = environmentValue(folder, "APPDIR");
            return Match{entry, appDir.empty() ? realPath(appImage) : appDir};
        }
    if (const DesktopEntry *entry = m_entries.byWindowClass(baseName(process.executable)))
        return Match{entry, installRoot(process.executable)};
    return std::nullopt;
}

std::optional<ApplicationDescriptor>
ApplicationCatalog::describe(const Process &process, const std::map<std::int32_t, Process> &processes) const {
    std::optional<Match> found = match(process);
    if (!found)
        return std::nullopt;
    // A process started by another instance of the same entry is part of it.
    std::set<std::int32_t> visited{process.pid};
    for (auto parent = processes.find(process.parent); parent != processes.end() && visited.insert(parent->first).second;
         parent = processes.find(parent->second.parent)) {
        std::optional<Match> ancestor = match(parent->second);
        if (ancestor && ancestor->entry == found->entry)
            return std::nullopt;
    }
    ApplicationDescriptor descriptor;
    descriptor.bundlePath = found->root;
    descriptor.bundleID = found->entry->id;
    descriptor.name = found->entry->name;
    descriptor.pid = process.pid;
    std::uint64_t start = 0;
    std::uint32_t uid = 0;
    if (cx_identity(process.pid, &start, &uid) == 0)
        descriptor.processStart = start;
    return descriptor;
}

void ApplicationCatalog::rebuild(const std::map<std::int32_t, Process> &processes) {
    m_entries = DesktopEntries::load(m_environment.entries);
    m_cached.clear();
    for (const auto &[pid, process] : processes)
        if (std::optional<ApplicationDescriptor> descriptor = describe(process, processes))
            m_cached.emplace(pid, std::move(*descriptor));
}

std::vector<ApplicationDescriptor> ApplicationCatalog::snapshot() {
    std::map<std::int32_t, Process> processes = readProcesses();
    double now = m_environment.monotonic();
    if (!m_refreshed || now - *m_refreshed >= rebuildInterval) {
        rebuild(processes);
        m_refreshed = now;
    } else {
        // What the launch and terminate notices would have told.
        std::erase_if(m_cached, [&](const auto &entry) {
            std::uint64_t start = 0;
            std::uint32_t uid = 0;
            bool same = processes.contains(entry.first) && cx_identity(entry.first, &start, &uid) == 0 &&
                        (!entry.second.processStart || *entry.second.processStart == start);
            return !same;
        });
        for (const auto &[pid, process] : processes)
            if (!m_known.contains(pid))
                if (std::optional<ApplicationDescriptor> descriptor = describe(process, processes))
                    m_cached.insert_or_assign(pid, std::move(*descriptor));
    }
    m_known.clear();
    for (const auto &[pid, process] : processes)
        m_known.insert(pid);
    std::vector<ApplicationDescriptor> list;
    for (const auto &[pid, descriptor] : m_cached)
        list.push_back(descriptor);
    return list;
}

const DesktopEntries &ApplicationCatalog::entries() {
    if (!m_refreshed) {
        m_entries = DesktopEntries::load(m_environment.entries);
        m_refreshed = m_environment.monotonic();
    }
    return m_entries;
}

std::optional<ApplicationDescriptor> ApplicationCatalog::descriptor(std::int32_t pid) {
    entries();
    std::map<std::int32_t, Process> processes = readProcesses();
    auto found = processes.find(pid);
    return found == processes.end() ? std::nullopt : describe(found->second, processes);
}

} // namespace caldrix
