/*
 * Reads .desktop files folder by folder, turns the accepted ones into entries and builds tables
 * from program path, window class, Flatpak ID and snap name to positions in the entry list.
 * Earlier folders take precedence: an ID they have decided masks the same ID further on. Indexing
 * comes after the list is complete, because the tables store positions in it. Where entries
 * compete for one program or class, a rank picks the strongest. Lookups return pointers into the
 * object's own list, which hold no longer than that list does.
 */
#include "platform/DesktopEntries.h"

#include "core/base/BoundedFile.h"
#include "core/base/SystemText.h"
#include "core/base/UnicodeText.h"
#include "core/base/UnusableFile.h"
#include "platform/ApplicationCatalog.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace caldrix {

namespace {

namespace fs = std::filesystem;

using Group = std::map<std::string, std::string>;

// The escapes of a string value: \s, \n, \t, \r and \\.
std::string unescaped(const std::string &text) {
    std::string out;
    for (std::size_t index = 0; index < text.size(); ++index) {
        // The second test keeps a lone backslash at the end as written and guards the read of the
        // next character. Pairs are consumed together, so two backslashes and an n give one
        // backslash and an n, not a line break.
        if (text[index] != '\\' || index + 1 == text.size()) {
            out += text[index];
            continue;
        }
        char next = text[++index];
        switch (next) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default: // not an escape: kept as written
            out += '\\';
            out += next;
        }
    }
    return out;
}

// The [Desktop Entry] group of an entry's text; empty when it has none.
Group desktopEntryGroup(const std::string &text) {
    Group group;
    std::istringstream input(text);
    std::string line;
    bool inGroup = false;
    while (std::getline(input, line)) {
        // With Windows line endings the leftover '\r' would keep the group header from matching
        // and would end up in the values.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        // Other groups, such as the desktop actions, have their own Name and Exec, which must not
        // mix with the entry's.
        if (line[0] == '[') {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        std::size_t equals = line.find('=');
        if (!inGroup || equals == std::string::npos)
            continue;
        // Spaces around "=" go: in "Name = Foo" the "=" is at 5, the last non-space before it at
        // 3, so the key is "Name" and the value starts at 7. A value of nothing but spaces becomes
        // empty.
        std::string key = line.substr(0, line.find_last_not_of(' ', equals - 1) + 1);
        std::string value = line.substr(line.find_first_not_of(' ', equals + 1) == std::string::npos
                                            ? line.size()
                                            : line.find_first_not_of(' ', equals + 1));
        group.emplace(key, unescaped(value)); // the first of a repeated key stays
    }
    return group;
}

// An absent key and an empty value read alike, so callers need to test for emptiness alone.
std::string value(const Group &group, const std::string &key) {
    auto found = group.find(key);
    return found == group.end() ? std::string() : found->second;
}

bool executable(const std::string &path) {
    struct stat status;
    // stat follows links, so a link to a program counts. The regular-file test keeps folders out,
    // as they usually carry the execute bit too.
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(path.c_str(), X_OK) == 0;
}

// An absolute word as it is; a bare name looked up on PATH. Real path, or empty.
std::string resolveProgram(const std::string &word, const std::string &path) {
    if (word.empty())
        return {};
    // A relative path such as "bin/foo" is refused, as there is no folder it could be relative to.
    if (word.find('/') != std::string::npos)
        return word[0] == '/' && executable(word) ? realPath(word) : std::string();
    std::size_t start = 0;
    // An empty PATH element is passed over rather than read as the current folder. The first
    // folder with an executable of that name wins.
    while (start <= path.size()) {
        std::size_t colon = path.find(':', start);
        std::string folder = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!folder.empty() && executable(folder + "/" + word))
            return realPath(folder + "/" + word);
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return {};
}

// Name[ll_CC], then Name[ll], then Name.
std::string localizedName(const Group &group, const std::string &locale) {
    // "de_AT.UTF-8" is cut to "de_AT", which tries Name[de_AT] and then Name[de]. "C.UTF-8" is cut
    // to "C" and goes straight to the plain Name.
    std::string bare = locale.substr(0, locale.find_first_of(".@"));
    for (const std::string &candidate : {bare, bare.substr(0, bare.find('_'))})
        if (!candidate.empty() && candidate != "C" && candidate != "POSIX")
            if (std::string name = value(group, "Name[" + candidate + "]"); !name.empty())
                return name;
    return value(group, "Name");
}

// Where the program stands among an Exec line's words: past "env" and its
// VAR=value words.
std::size_t programIndex(const std::vector<std::string> &words) {
    // {"env", "LANG=C", "foo"} gives 2. The result equals the number of words when no program
    // follows, so callers must check it before indexing.
    std::size_t index = 0;
    if (index < words.size() && (words[index] == "env" || words[index].ends_with("/env"))) {
        ++index;
        while (index < words.size() && (words[index].find('=') != std::string::npos || words[index].starts_with("-")))
            ++index;
    }
    return index;
}

// The program word of an Exec line.
std::string programWord(const std::string &exec) {
    std::vector<std::string> words = execWords(exec);
    std::size_t index = programIndex(words);
    return index < words.size() ? words[index] : std::string();
}

// Whether Exec starts its program with no argument (field codes aside): the
// entry that opens the program itself, not one of its side doors.
bool runsWithoutArguments(const std::vector<std::string> &exec) {
    // Expects words that launchWords() has already stripped: "foo %U" arrives as {"foo"}, and 0 +
    // 1 equals its size. An empty list gives false.
    return programIndex(exec) + 1 == exec.size();
}

// The Exec words to start: field codes removed, "%%" made "%". A word
// that held nothing but field codes goes; an empty quoted word stays.
std::vector<std::string> launchWords(const std::string &exec) {
    std::vector<std::string> words;
    for (const std::string &word : execWords(exec)) {
        std::string kept;
        // "foo --name=%c %U 100%%" becomes foo, --name= and 100%. A single "%" at the very end is
        // kept, as no code letter follows it.
        for (std::size_t index = 0; index < word.size(); ++index) {
            if (word[index] != '%' || index + 1 == word.size()) {
                kept += word[index];
            } else if (word[++index] == '%') {
                kept += '%';
            }
        }
        if (!kept.empty() || word.empty())
            words.push_back(std::move(kept));
    }
    return words;
}

} // namespace

// Splits at spaces and tabs outside double quotes. Quotes may open in the middle of a word, so a"b
// c"d is the one word "ab cd". A quote left open runs to the end of the line, and its word is
// still returned.
std::vector<std::string> execWords(const std::string &exec) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, inWord = false;
    for (std::size_t index = 0; index < exec.size(); ++index) {
        char c = exec[index];
        if (quoted) {
            // Inside quotes a backslash makes the next character literal, so an escaped quote does
            // not close the word; outside quotes it is an ordinary character.
            if (c == '\\' && index + 1 < exec.size()) {
                word += exec[++index];
            } else if (c == '"') {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == '"') {
            // The opening quote alone starts a word, which is how "" yields an empty argument
            // instead of vanishing.
            quoted = inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord)
                words.push_back(std::move(word));
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // is built in it.
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

DesktopEntries::Sources DesktopEntries::systemSources() {
    Sources sources;
    auto absolute = [](const char *text) { return text != nullptr && text[0] == '/'; };
    const char *dataHome = std::getenv("XDG_DATA_HOME");
    const char *home = std::getenv("HOME");
    // The user's folder goes in first because load() lets earlier folders mask later ones. A
    // relative XDG_DATA_HOME is treated as unset; without a usable HOME either, there is no user
    // folder.
    if (absolute(dataHome))
        sources.folders.push_back(std::string(dataHome) + "/applications");
    else if (absolute(home))
        sources.folders.push_back(std::string(home) + "/.local/share/applications");
    const char *dataDirs = std::getenv("XDG_DATA_DIRS");
    // A variable that is set but empty counts as unset here.
    std::string dirs = dataDirs != nullptr && dataDirs[0] != '\0' ? dataDirs : "/usr/local/share:/usr/share";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t colon = dirs.find(':', start);
        std::string folder = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!folder.empty() && folder[0] == '/')
            sources.folders.push_back(folder + "/applications");
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    const char *path = std::getenv("PATH");
    sources.path = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    // The first variable that is set and not empty decides: with LC_ALL empty and LANG set to
    // de_DE.UTF-8, LANG is used unless LC_MESSAGES has a value.
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char *locale = std::getenv(variable); locale != nullptr && locale[0] != '\0') {
            sources.messagesLocale = locale;
            break;
        }
    return sources;
}

DesktopEntries DesktopEntries::load(const Sources &sources, const std::atomic<bool> *cancelled) {
    DesktopEntries result;
    std::set<std::string> seen; // IDs decided by an earlier folder, kept or deleted
    for (const std::string &folder : sources.folders) {
        std::error_code error;
        std::vector<fs::path> files;
        // The error-code forms do not throw: a folder that does not exist yields no files, and the
        // load goes on with the next one.
        for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
             !error && it != end; it.increment(error))
            if (it->path().extension() == ".desktop" && !it->is_directory(error))
                files.push_back(it->path()); // FIFOs and devices too: the read refuses them
        // Directory order is unspecified. Sorting makes the outcome repeatable where the first
        // entry wins, as between equal claims or between a/b.desktop and a-b.desktop, which share
        // the ID "a-b".
        std::sort(files.begin(), files.end());
        for (const fs::path &file : files) {
            // Returns before index() has run, so the tables are empty and the partial result is
            // not fit for matching.
            if (cancelled != nullptr && *cancelled)
                return result;
            // "a/b/c.desktop" below the folder has the ID "a-b-c".
            std::string relative = fs::relative(file, folder, error).string();
            std::replace(relative.begin(), relative.end(), '/', '-');
            // The extension test above guarantees the suffix being cut: "kde/foo.desktop" has
            // become "kde-foo.desktop" and ends as "kde-foo".
            std::string id = relative.substr(0, relative.size() - std::string(".desktop").size());
            if (seen.contains(id))
                continue; // masked by an earlier folder
            std::variant<std::string, boundedFile::Error> text = boundedFile::read(file.string(), entryCap);
            if (const auto *failure = std::get_if<boundedFile::Error>(&text)) {
                // A skipped file masks nothing, as if it were not there.
                if (*failure != boundedFile::Error::missing)
                    result.m_skipped.push_back({file.string(), unusableFile::reason(*failure, entryCap)});
                continue;
            }
            // Recorded before the filters below, so a user's copy with Hidden=true removes the
            // system's entry of the same ID although it yields no entry itself.
            seen.insert(id);
            Group group = desktopEntryGroup(std::get<std::string>(text));
            if (value(group, "Type") != "Application" || value(group, "Hidden") == "true")
                continue;
            DesktopEntry entry;
            entry.id = id;
            // A TryExec that resolves to nothing means the program is not installed, and the entry
            // is dropped; an absent TryExec drops nothing.
            if (std::string tryExec = value(group, "TryExec"); !tryExec.empty()) {
                entry.tryExec = resolveProgram(tryExec, sources.path);
                if (entry.tryExec.empty())
                    continue;
            }
            entry.name = localizedName(group, sources.messagesLocale);
            if (entry.name.empty())
                entry.name = id;
            // program is the resolved path that processes are matched by, exec the words to
            // launch. An unresolved program leaves the path empty but keeps the entry, which can
            // still be found by class, Flatpak ID or snap name.
            entry.program = resolveProgram(programWord(value(group, "Exec")), sources.path);
            entry.exec = launchWords(value(group, "Exec"));
            entry.dbusActivatable = value(group, "DBusActivatable") == "true";
            // Entries hidden from menus or run in a terminal stay in the list, but index() leaves
            // them out of the tables.
            entry.claimsProcesses = value(group, "NoDisplay") != "true" && value(group, "Terminal") != "true";
            // Stored in lower case, and byWindowClass() lowers its key as well; both sides must do
            // so for the match to ignore case.
            entry.wmClass = unicode::lowercased(value(group, "StartupWMClass"));
            entry.flatpak = value(group, "X-Flatpak");
            entry.snap = value(group, "X-SnapInstanceName");
            entry.icon = value(group, "Icon");
            // In a folder whose path contains "snapd", the ID "foo_bar" gives the snap name "foo".
            if (entry.snap.empty() && folder.find("snapd") != std::string::npos && id.find('_') != std::string::npos)
                entry.snap = id.substr(0, id.find('_')); // snapd names its entries NAME_APP
            result.m_entries.push_back(std::move(entry));
        }
    }
    result.index();
    return result;
}

// The entries are taken as they are, without the filters of load(), so a wmClass must already be
// in lower case to be found.
DesktopEntries DesktopEntries::fromEntries(std::vector<DesktopEntry> entries) {
    DesktopEntries result;
    result.m_entries = std::move(entries);
    result.index();
    return result;
}

namespace {

// How strongly an entry claims the program or window class named name
// (lower is stronger): its id is that name; its StartupWMClass is; its Exec
// runs the program with no argument; else it is only one more entry that
// runs it (thunar-bulk-rename.desktop beside thunar.desktop).
int claimRank(const DesktopEntry &entry, const std::string &name) {
    if (entry.id == name)
        return 0;
    // The class test ignores case, since the stored class is already lowered; the ID test above it
    // is exact.
    if (!entry.wmClass.empty() && entry.wmClass == unicode::lowercased(name))
        return 1;
    if (runsWithoutArguments(entry.exec))
        return 2;
    return 3;
}

std::string fileName(const std::string &path) {
    return path.substr(path.rfind('/') + 1);
}

// Keeps the strongest claim for key; of equal ones, the first.
void claim(std::map<std::string, std::size_t> &index, std::map<std::string, int> &ranks, const std::string &key,
           std::size_t entry, int rank) {
    // The rank and the position must change together. If thunar-bulk-rename claims a program with
    // rank 3 and thunar follows with rank 0, thunar replaces it; a second claim of rank 0 would
    // not.
    auto [found, inserted] = ranks.emplace(key, rank);
    if (inserted || rank < found->second) {
        found->second = rank;
        index[key] = entry;
    }
}

} // namespace

void DesktopEntries::index() {
    // The ranks matter only while the tables are built. Entries must not be added or reordered
    // afterwards, or the stored positions would point at the wrong ones.
    std::map<std::string, int> programRanks, classRanks;
    for (std::size_t index = 0; index < m_entries.size(); ++index) {
        const DesktopEntry &entry = m_entries[index];
        if (!entry.claimsProcesses)
            continue;
        // When both paths are the same, the second claim has an equal rank and changes nothing.
        for (const std::string &program : {entry.program, entry.tryExec})
            if (!program.empty())
                claim(m_programs, programRanks, program, index, claimRank(entry, fileName(program)));
        // The name passed is the entry's own class, so the rank is 0 when the ID equals it and 1
        // otherwise.
        if (!entry.wmClass.empty())
            claim(m_classes, classRanks, entry.wmClass, index, claimRank(entry, entry.wmClass));
        // Without an X-Flatpak key the entry's ID stands in as the application ID. For Flatpak and
        // snap names there is no ranking: the first entry keeps the key.
        m_flatpaks.emplace(entry.flatpak.empty() ? entry.id : entry.flatpak, index);
        if (!entry.snap.empty())
            m_snaps.emplace(entry.snap, index);
    }
}

namespace {

const DesktopEntry *lookup(const std::vector<DesktopEntry> &entries, const std::map<std::string, std::size_t> &index,
                           const std::string &key) {
    // The number found is a position in entries, so list and table must belong to the same object.
    auto found = index.find(key);
    return found == index.end() ? nullptr : &entries[found->second];
}

} // namespace

// Keys are resolved paths, so a path that still goes through a link is not found.
const DesktopEntry *DesktopEntries::byProgram(const std::string &realPath) const {
    return lookup(m_entries, m_programs, realPath);
}

const DesktopEntry *DesktopEntries::byWindowClass(const std::string &baseName) const {
    return lookup(m_entries, m_classes, unicode::lowercased(baseName));
}

const DesktopEntry *DesktopEntries::byFlatpak(const std::string &applicationId) const {
    return lookup(m_entries, m_flatpaks, applicationId);
}

const DesktopEntry *DesktopEntries::bySnap(const std::string &snapName) const {
    return lookup(m_entries, m_snaps, snapName);
}

// Goes from an install root back to an entry, first by comparing the roots of the entries' own
// programs, then by the name at the end of the root.
const DesktopEntry *DesktopEntries::byInstallRoot(const std::string &root) const {
    if (root.empty())
        return nullptr;
    // An entry that claims processes is the one the root was matched by;
    // among those, the strongest claim.
    for (bool claims : {true, false}) {
        // Starts empty in both rounds, so an entry that claims processes wins over one that does
        // not, even if the latter's rank is stronger.
        const DesktopEntry *best = nullptr;
        int bestRank = 0;
        for (const DesktopEntry &entry : m_entries)
            if (entry.claimsProcesses == claims)
                for (const std::string &program : {entry.program, entry.tryExec})
                    if (!program.empty() && installRoot(program) == root) {
                        int rank = claimRank(entry, fileName(program));
                        // The strict comparison keeps the earlier entry among equal ranks, as the
                        // tables do.
                        if (best == nullptr || rank < bestRank) {
                            best = &entry;
                            bestRank = rank;
                        }
                    }
        if (best != nullptr)
            return best;
    }
    // Sandboxed applications start through a launcher, and a window class
    // matches by the executable's name, so these roots name their entry.
    std::size_t slash = root.rfind('/');
    // "/snap/foo" splits into "/snap" and "foo", and ".../app/org.foo.Bar" into a parent ending in
    // "/app" and the ID. Without a slash, npos + 1 wraps to 0 and the whole root is the name.
    std::string last = root.substr(slash + 1);
    std::string parent = slash == std::string::npos ? std::string() : root.substr(0, slash);
    const DesktopEntry *entry = nullptr;
    if (parent == "/snap")
        entry = bySnap(last);
    else if (parent.ends_with("/app") && !last.empty())
        entry = byFlatpak(last);
    // Also reached when the snap or Flatpak lookup found nothing, so the last part of the root
    // gets one more try as a window class.
    return entry != nullptr ? entry : byWindowClass(last);
}

} // namespace caldrix
