#pragma once

#include "core/base/JoinedThreads.h"
#include "core/monitor/ApplicationDescriptor.h"
#include "core/monitor/ApplicationMatching.h"
#include "platform/DesktopEntries.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace caldrix {

// The running applications that have a desktop entry, each as a descriptor
// whose bundlePath is its install root. The catalogue lists no processes of
// its own: the monitoring engine matches the processes of each pass with the
// catalogue's matcher, on its own thread, and the list it matched comes back
// here. The desktop entries load on the catalogue's worker at the first need
// and again once the last load is 60 s old; every process is then matched
// afresh. State and calls are main thread only; the matcher is not.
class ApplicationCatalog {
public:
    struct Environment {
        std::string procRoot = "/proc"; // where the matcher reads environ, cmdline, cwd and root/
        DesktopEntries::Sources entries;
        // Reads the entries (on the worker), stopping between files once
        // cancelled is set. DesktopEntries::load when empty.
        std::function<DesktopEntries(const DesktopEntries::Sources &, const std::atomic<bool> &cancelled)> load;
        // One process's parent, user, start and executable, for descriptor();
        // the probe layer's when empty.
        std::function<std::optional<ProcessFacts>(std::int32_t pid)> process;
        std::uint32_t uid = 0;
        std::function<double()> monotonic; // seconds
        // One line about an entry file a load skipped; standard error when empty.
        std::function<void(const std::string &line)> report;
    };

    static Environment systemEnvironment();
    explicit ApplicationCatalog(Environment environment);
    ~ApplicationCatalog();
    ApplicationCatalog(const ApplicationCatalog &) = delete;
    ApplicationCatalog &operator=(const ApplicationCatalog &) = delete;

    // The process-wide catalogue over the real system.
    static ApplicationCatalog &shared();

    // The matcher for the next pass, over the entries loaded last (an empty
    // matcher before the first load ends). Starts a load when one is due.
    ApplicationMatching matching();
    // The applications a pass matched: what snapshot() answers from now on.
    void update(const std::vector<ApplicationDescriptor> &applications);
    // The cached list; never reads a process.
    std::vector<ApplicationDescriptor> snapshot() const;
    // The descriptor of one running pid, matched afresh: reads that pid and,
    // for the rule that a child of the same entry is part of its parent, its
    // chain of parents. Absent before the first load ends.
    std::optional<ApplicationDescriptor> descriptor(std::int32_t pid);
    // The entries loaded last, empty before the first load ends; starts a
    // load when one is due, never loads on the calling thread.
    std::shared_ptr<const DesktopEntries> entries();
    // Loads the entries on the calling thread: for modes without an event loop.
    void loadNow();
    // Whether a load runs on the worker now.
    bool loading() const;
    // Drops the queued load and cancels the running one, waiting at most for
    // the file it reads. No load starts afterwards.
    void shutDown();

    // The matching rules for one process, reading what they need of it below
    // procRoot: only uid's own processes match, and the uid test comes before
    // any read. Safe on any thread.
    static std::optional<ApplicationMatch> match(const DesktopEntries &entries, const std::string &procRoot,
                                                 std::uint32_t uid, const ProcessFacts &process);

private:
    void refreshIfDue();
    void install(std::shared_ptr<const DesktopEntries> entries, const std::set<std::string> &reported);

    Environment m_environment;
    std::shared_ptr<const DesktopEntries> m_entries; // null until the first load ends
    std::uint64_t m_generation = 0;
    std::optional<double> m_loadStarted;
    bool m_loading = false;
    bool m_stopped = false;
    std::map<std::int32_t, ApplicationDescriptor> m_cached;
    std::set<std::string> m_reported; // skipped entry files already told about, once each
    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Joined, never detached, so no load's thread outlives the catalogue;
    // m_loading keeps them to one at a time.
    JoinedThreads m_worker;
};

// The install root of an executable: /opt/NAME, /usr/lib/NAME (one deeper
// below a multiarch folder), /usr/lib64/NAME, /usr/local/lib/NAME,
// /usr/share/NAME, /snap/NAME; else the executable itself.
std::string installRoot(const std::string &executable);

} // namespace caldrix
