/*
 * Matches running processes to desktop entries and packs the matching rules into a function that
 * other threads can call. Calls on the main thread start a worker load when one is due; the
 * worker's result is posted back and installed as an immutable shared set with a new generation
 * number. A matcher holds its own reference to the set it was made from, so a later install does
 * not disturb a pass under way. Clock, process reader, loader and reporter come in through the
 * environment, and the constructor fills the missing ones before anything can call them.
 */
#include "platform/ApplicationCatalog.h"

#include "core/base/BoundedFile.h"
#include "core/base/SystemText.h"
#include "core/base/UnicodeText.h"
#include "core/base/UnusableFile.h"
#include "platform/MainThread.h"
#include "probe/cx_probe.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace caldrix {

namespace {

// Empty parts are dropped, so leading, doubled and trailing slashes do not count: "/opt//foo/bin/"
// gives opt, foo, bin.
std::vector<std::string> components(const std::string &path) {
    std::vector<std::string> parts;
    std::stringstream stream(path);
    std::string part;
    while (std::getline(stream, part, '/'))
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

// count must not exceed the number of parts, as the index is not checked. A count of 0 gives an
// empty string, not "/".
std::string joined(const std::vector<std::string> &parts, std::size_t count) {
    std::string path;
    for (std::size_t index = 0; index < count; ++index)
        path += "/" + parts[index];
    return path;
}

// Streams to the end of the file without asking for its size, which files under /proc report as
// zero. A file that cannot be opened gives an empty string, which callers treat like an absent
// value.
std::string readText(const std::string &path) {
    std::ifstream input(path, std::ios::binary);
    std::stringstream content;
    content << input.rdbuf();
    return content.str();
}

// Empty parts between two NULs are kept so that argument positions hold, while a closing NUL adds
// no part: "a", NUL, NUL, "b", NUL gives "a", "", "b".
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

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string comes back.
std::string baseName(const std::string &path) {
    return path.substr(path.rfind('/') + 1);
}

// The value of NAME in a process's environment.
std::string environmentValue(const std::string &processFolder, const std::string &name) {
    // The "=" belongs to the test, so a longer variable name with the same beginning does not
    // match. A variable set to nothing and an unreadable environ both end as an empty string.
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
        // A header line either enters or leaves the group, so a key of the same name in another
        // group is passed over. The comparison is exact: a header with trailing spaces does not
        // open the group.
        if (!line.empty() && line[0] == '[')
            inGroup = line == "[" + group + "]";
        else if (inGroup && line.starts_with(key + "="))
            return line.substr(key.size() + 1);
    }
    return {};
}

// Programs that run another program given as their first operand.
bool isInterpreter(const std::string &executable) {
    static const std::set<std::string> names = {"sh",   "bash", "dash",   "zsh",  "ksh",   "fish", "perl",
                                                "ruby", "node", "nodejs", "deno", "bun",   "gjs",  "php",
                                                "java", "lua",  "tclsh",  "wish", "python"};
    std::string name = executable.substr(executable.rfind('/') + 1);
    // Versioned names: python3.11, perl5.36, lua5.4, ruby3.1, php8.2.
    std::size_t version = name.find_first_of("0123456789");
    // Cutting at the first digit turns python3.11 into python. A name that begins with a digit has
    // no stem to cut to and is compared whole.
    return names.contains(name) ||
           (version != std::string::npos && version > 0 && names.contains(name.substr(0, version)));
}

// Counted from the start of a load, not from its end.
constexpr double rebuildInterval = 60; // seconds
// A real .flatpak-info is under a kilobyte.
constexpr std::size_t flatpakInfoCap = 64 * 1024;

} // namespace

// Works on the text alone and reads no disk, so links must be resolved beforehand. A path too
// shallow to have a folder comes back unchanged: /opt/tool has two parts and nothing below the
// second, so it is its own root.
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
                // With a multiarch folder, /usr/lib/x86_64-linux-gnu/foo/bin/foo is cut after four
                // parts, at foo; without one, /usr/lib/foo/foo is cut after three.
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

// One process through the probe layer.
static std::optional<ProcessFacts> probedProcess(std::int32_t pid) {
    // The struct is uninitialised until the call returns 0, so the failure test must come before a
    // field is read.
    CXProcess process;
    if (cx_process(pid, 1, &process) != 0)
        return std::nullopt;
    return ProcessFacts{process.pid, process.ppid, process.uid, process.start_us,
                        unicode::fieldText(process.path, sizeof process.path)};
}

ApplicationCatalog::Environment ApplicationCatalog::systemEnvironment() {
    // load, process and report stay empty here and get their defaults in the constructor; procRoot
    // keeps /proc.
    Environment environment;
    environment.entries = DesktopEntries::systemSources();
    environment.uid = static_cast<std::uint32_t>(getuid());
    environment.monotonic = bootClockSeconds;
    return environment;
}

// Calling an empty std::function throws, so these defaults must be in place before the first
// refresh. uid gets none: an environment that leaves it at 0 matches root's processes.
ApplicationCatalog::ApplicationCatalog(Environment environment) : m_environment(std::move(environment)) {
    if (!m_environment.monotonic)
        m_environment.monotonic = bootClockSeconds;
    if (!m_environment.process)
        m_environment.process = probedProcess;
    if (!m_environment.report)
        m_environment.report = [](const std::string &line) { std::cerr << line << '\n'; };
    if (!m_environment.load)
        m_environment.load = [](const DesktopEntries::Sources &sources, const std::atomic<bool> &cancelled) {
            return DesktopEntries::load(sources, &cancelled);
        };
}

ApplicationCatalog::~ApplicationCatalog() {
    shutDown();
}

ApplicationCatalog &ApplicationCatalog::shared() {
    // Built at the first call, which is also when the folders, PATH and locale are read from the
    // environment; later changes to those variables are not seen.
    static ApplicationCatalog catalog(systemEnvironment());
    return catalog;
}

// The rules run from the most to the least specific and the first hit returns: program path,
// script of an interpreter, Flatpak ID, snap name, AppImage file, and last the executable's name
// as a window class. A rule that finds an ID but no entry for it falls through to the next.
std::optional<ApplicationMatch> ApplicationCatalog::match(const DesktopEntries &entries, const std::string &procRoot,
                                                          std::uint32_t uid, const ProcessFacts &process) {
    if (process.uid != uid || process.executable.empty())
        return std::nullopt;
    const std::string &executable = process.executable;
    std::string folder = procRoot + "/" + std::to_string(process.pid);
    // An interpreter is no application of its own, whatever entry names it
    // (distributions ship entries for python3.11 or a shell): it is the
    // program it runs as its script, or a sandboxed application.
    bool interpreter = isInterpreter(executable);
    if (!interpreter)
        if (const DesktopEntry *entry = entries.byProgram(executable))
            return ApplicationMatch{entry->id, entry->name, installRoot(executable)};
    std::vector<std::string> arguments =
        interpreter ? nulSeparated(readText(folder + "/cmdline")) : std::vector<std::string>();
    // Argument 0 is the interpreter itself. Options are skipped and the first other word is taken
    // as the script, so "python3 -u /opt/foo/main.py x" looks up /opt/foo/main.py.
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        if (arguments[index].starts_with("-"))
            continue;
        // A relative script is relative to that process's working directory, not to ours, hence
        // the detour through its cwd link.
        std::string script =
            arguments[index][0] == '/' ? arguments[index] : realPath(folder + "/cwd") + "/" + arguments[index];
        if (const DesktopEntry *entry = entries.byProgram(realPath(script)))
            return ApplicationMatch{entry->id, entry->name, installRoot(realPath(script))};
        // Words after the script are the script's own arguments and must not be looked up as
        // programs.
        break;
    }
    // The process chose its root: the file there may be a FIFO or a device.
    auto flatpakFile = boundedFile::read(folder + "/root/.flatpak-info", flatpakInfoCap);
    // A missing or refused file becomes empty text, which holds no application name, so the
    // Flatpak rule is passed over.
    std::string flatpakInfo =
        std::holds_alternative<std::string>(flatpakFile) ? std::get<std::string>(flatpakFile) : "";
    if (std::string id = iniValue(flatpakInfo, "Application", "name"); !id.empty())
        if (const DesktopEntry *entry = entries.byFlatpak(id)) {
            // ".../app/ID/ARCH/BRANCH/HASH/files": the app folder ends at the ID.
            std::string appPath = iniValue(flatpakInfo, "Instance", "app-path");
            // For the ID org.foo.Bar, "/var/lib/flatpak/app/org.foo.Bar/x86_64/..." is cut 5 + 11
            // characters after the start of "/app/", which leaves
            // "/var/lib/flatpak/app/org.foo.Bar".
            std::size_t at = appPath.find("/app/" + id);
            return ApplicationMatch{entry->id, entry->name,
                                    at == std::string::npos ? executable : appPath.substr(0, at + 5 + id.size())};
        }
    if (executable.starts_with("/snap/")) {
        // /snap/foo/42/bin/foo has the snap name foo as its second part; a third part must exist,
        // or the path names no file inside a snap.
        std::vector<std::string> parts = components(executable);
        if (parts.size() > 2)
            if (const DesktopEntry *entry = entries.bySnap(parts[1]))
                return ApplicationMatch{entry->id, entry->name, installRoot(executable)};
    }
    // An AppImage runs from a temporary mount, so its executable's path matches no entry. The
    // image file named in the environment does, and the mount folder becomes the root when it is
    // known.
    if (std::string appImage = environmentValue(folder, "APPIMAGE"); !appImage.empty())
        if (const DesktopEntry *entry = entries.byProgram(realPath(appImage))) {
            std::string appDir = environmentValue(folder, "APPDIR");
            return ApplicationMatch{entry->id, entry->name, appDir.empty() ? realPath(appImage) : appDir};
        }
    // The weakest rule, since it compares names alone. Interpreters stay out, or a window class
    // equal to an interpreter's name would claim unrelated scripts.
    if (!interpreter)
        if (const DesktopEntry *entry = entries.byWindowClass(baseName(executable)))
            return ApplicationMatch{entry->id, entry->name, installRoot(executable)};
    return std::nullopt;
}

// Tells about each skipped entry file that was not told about before; returns those.
static std::set<std::string> reportSkipped(const DesktopEntries &entries, const std::set<std::string> &reported,
                                           const std::function<void(const std::string &)> &report) {
    // Two guards: reported holds the paths of earlier loads, told those of this one, so a path
    // listed twice gives one line. The caller merges the result into its own set, as this may run
    // on the worker.
    std::set<std::string> told;
    for (const SkippedEntry &skipped : entries.skipped())
        if (!reported.contains(skipped.path) && told.insert(skipped.path).second)
            report(unusableFile::skippedLine(skipped.path, skipped.reason));
    return told;
}

void ApplicationCatalog::refreshIfDue() {
    double now = m_environment.monotonic();
    // A first call has no start time and is due at once. After a start at 100 s, a call at 159 s
    // does nothing and one at 160 s loads again.
    if (m_stopped || m_loading || (m_loadStarted && now - *m_loadStarted < rebuildInterval))
        return;
    m_loading = true;
    // Stamped before the thread starts and kept when the start fails, so a retry also waits out
    // the interval.
    m_loadStarted = now;
    // The worker gets values and a cancellation flag; what it loads comes
    // back to the main thread, and nowhere once the catalogue is gone.
    try {
        m_worker.start([load = m_environment.load, sources = m_environment.entries, cancelled = m_cancelled,
                        reported = m_reported, report = m_environment.report, alive = std::weak_ptr<bool>(m_alive),
                        this] {
            auto loaded = std::make_shared<const DesktopEntries>(load(sources, *cancelled));
            // A cancelled load may have stopped halfway, so it is dropped before its skipped files
            // are reported or its entries installed.
            if (*cancelled)
                return;
            std::set<std::string> told = reportSkipped(*loaded, reported, report);
            toMainThread(alive, [this, loaded, told = std::move(told)] { install(loaded, told); });
        });
    } catch (const std::system_error &) {
        m_loading = false; // no thread to be had: the previous matcher stays, a later pass tries again
    }
}

// True until the result is installed on the main thread, which is later than the end of the
// worker's reading.
bool ApplicationCatalog::loading() const {
    return m_loading;
}

void ApplicationCatalog::install(std::shared_ptr<const DesktopEntries> entries, const std::set<std::string> &reported) {
    m_reported.insert(reported.begin(), reported.end());
    // Unique across catalogues, so no match of another set is ever taken for this one's.
    static std::atomic<std::uint64_t> generations{0};
    // Entries and generation must change together, as matching() hands them out as a pair. The
    // counter is raised before it is read, so installed sets start at 1 and 0 stays for a
    // catalogue that has loaded nothing.
    m_entries = std::move(entries);
    m_generation = ++generations;
    m_loading = false;
}

void ApplicationCatalog::loadNow() {
    // Stamping the time keeps a matching() call right after this one from starting a second load.
    m_loadStarted = m_environment.monotonic();
    auto loaded = std::make_shared<const DesktopEntries>(m_environment.load(m_environment.entries, *m_cancelled));
    install(loaded, reportSkipped(*loaded, m_reported, m_environment.report));
}

ApplicationMatching ApplicationCatalog::matching() {
    refreshIfDue();
    if (!m_entries)
        return {};
    // The matcher captures values and no pointer to the catalogue, so it can run on another thread
    // while the members here change. A load started just above serves a later call, not this
    // matcher.
    return {[entries = m_entries, procRoot = m_environment.procRoot,
             uid = m_environment.uid](const ProcessFacts &process) { return match(*entries, procRoot, uid, process); },
            m_generation};
}

void ApplicationCatalog::update(const std::vector<ApplicationDescriptor> &applications) {
    // The new list replaces the old one whole, so a pid absent from it is gone and an empty list
    // empties the cache.
    m_cached.clear();
    for (const ApplicationDescriptor &application : applications)
        m_cached.emplace(application.pid, application); // the first of a pid wins
}

// Sorted by pid, because the map is.
std::vector<ApplicationDescriptor> ApplicationCatalog::snapshot() const {
    std::vector<ApplicationDescriptor> list;
    list.reserve(m_cached.size());
    for (const auto &[pid, descriptor] : m_cached)
        list.push_back(descriptor);
    return list;
}

std::shared_ptr<const DesktopEntries> ApplicationCatalog::entries() {
    refreshIfDue();
    // One shared empty set stands in before the first load, so callers get a pointer they can use
    // without a null test.
    static const auto none = std::make_shared<const DesktopEntries>();
    return m_entries ? m_entries : none;
}

std::optional<ApplicationDescriptor> ApplicationCatalog::descriptor(std::int32_t pid) {
    refreshIfDue();
    std::optional<ProcessFacts> process = pid > 0 ? m_environment.process(pid) : std::nullopt;
    if (!m_entries || !process)
        return std::nullopt;
    std::optional<ApplicationMatch> found = match(*m_entries, m_environment.procRoot, m_environment.uid, *process);
    if (!found)
        return std::nullopt;
    // A process started by another instance of the same entry is part of it.
    std::set<std::int32_t> visited{pid};
    // Climbs past ancestors that match nothing: if 300 and 100 match the same entry with a shell
    // 200 between them, 300 is absent as part of 100. The visited set ends the climb should reused
    // pids form a loop.
    for (std::int32_t next = process->parent; next > 0 && visited.insert(next).second;) {
        std::optional<ProcessFacts> parent = m_environment.process(next);
        // A parent that has gone ends the climb, and the process then counts as an application of
        // its own.
        if (!parent)
            break;
        std::optional<ApplicationMatch> ancestor =
            match(*m_entries, m_environment.procRoot, m_environment.uid, *parent);
        if (ancestor && ancestor->id == found->id)
            return std::nullopt;
        next = parent->parent;
    }
    return describe(*found, *process);
}

void ApplicationCatalog::shutDown() {
    // The flags come before the join: no new load can start, a posted install finds the catalogue
    // gone, and a running load stops at its next check instead of being waited for in full. The
    // installed entries stay, so matching() and snapshot() still answer.
    m_stopped = true;
    *m_alive = false;
    *m_cancelled = true;
    m_worker.joinAll();
}

} // namespace caldrix
