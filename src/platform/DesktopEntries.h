#pragma once

#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace caldrix {

// One application entry of the XDG desktop-entry folders.
struct DesktopEntry {
    std::string id;                // desktop-file ID without ".desktop"
    std::string name;              // Name for the messages locale, else Name, else the ID
    std::string program;           // the first Exec word resolved on PATH, real path; empty when unknown
    std::string tryExec;           // TryExec resolved the same way; empty when none
    std::string wmClass;           // StartupWMClass, lower-cased; empty when none
    std::string flatpak;           // the flatpak application id; empty when none
    std::string snap;              // the snap name; empty when none
    std::string icon;              // Icon: a theme icon name or an absolute file; empty when none
    std::vector<std::string> exec; // the Exec words, field codes dropped; empty when none
    bool dbusActivatable = false;  // DBusActivatable=true
    // An application a person launches from a menu: not NoDisplay, not
    // Terminal. Only these claim running processes (a terminal program's
    // application is its terminal); the others still give icons and names.
    bool claimsProcesses = true;
};

// An entry file that was not read, with why: "not a regular file", "larger
// than 64 KiB" or "unreadable contents".
struct SkippedEntry {
    std::string path;
    std::string reason;

    friend bool operator==(const SkippedEntry &, const SkippedEntry &) = default;
};

// The application entries, an earlier folder masking a later one's entry of
// the same ID; Hidden=true deletes, only Type=Application counts, and a
// TryExec that is not executable drops the entry. An entry file that is no
// regular file or larger than entryCap is skipped.
class DesktopEntries {
public:
    // Real entries take a few KiB even with every translation of Name and
    // Comment; a larger file is no entry and could stall every load.
    static constexpr std::size_t entryCap = 64 * 1024;

    struct Sources {
        std::vector<std::string> folders; // ".../applications", most important first
        std::string path;                 // PATH, for Exec and TryExec words
        std::string messagesLocale;       // "cs_CZ.UTF-8", for Name[cs_CZ] and Name[cs]
    };

    // $XDG_DATA_HOME/applications, then each $XDG_DATA_DIRS folder's.
    static Sources systemSources();

    // Stops between files once *cancelled is set; what it read so far is then
    // incomplete and for the caller to drop.
    static DesktopEntries load(const Sources &sources, const std::atomic<bool> *cancelled = nullptr);

    // A set of given entries, as if loaded in this order: for fixtures.
    static DesktopEntries fromEntries(std::vector<DesktopEntry> entries);

    const std::vector<DesktopEntry> &entries() const { return m_entries; }
    // The entry files the load skipped, in the order met.
    const std::vector<SkippedEntry> &skipped() const { return m_skipped; }

    // Entry indexes of the matching rules; only entries that claim processes.
    const DesktopEntry *byProgram(const std::string &realPath) const;
    const DesktopEntry *byWindowClass(const std::string &baseName) const;
    const DesktopEntry *byFlatpak(const std::string &applicationId) const;
    const DesktopEntry *bySnap(const std::string &snapName) const;
    // The entry of an install root as the application catalogue derives it,
    // among all entries:
    // the root of its Exec or TryExec program, a flatpak's ".../app/ID", a
    // snap's "/snap/NAME", else the window class of the root's last name.
    const DesktopEntry *byInstallRoot(const std::string &root) const;

private:
    void index();

    std::vector<DesktopEntry> m_entries;
    std::vector<SkippedEntry> m_skipped;
    std::map<std::string, std::size_t> m_programs, m_classes, m_flatpaks, m_snaps;
};

// The words of an Exec value, with its quoting undone.
std::vector<std::string> execWords(const std::string &exec);

} // namespace caldrix
