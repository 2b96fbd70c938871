#pragma once

#include "DesktopEntries.h"
#include "monitor/ApplicationDescriptor.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace caldrix {

// The running applications that have a desktop entry, each as a descriptor
// whose bundlePath is its install root. Main thread only. Each snapshot call
// drops processes that ended and matches pids new since the last call; the
// desktop entries are read again and every process matched afresh once the
// last rebuild is 60 s old.
class ApplicationCatalog {
public:
    struct Environment {
        std::string procRoot = "/proc";
        DesktopEntries::Sources entries;
        std::uint32_t uid = 0;
        std::function<double()> monotonic; // seconds
    };

    static Environment systemEnvironment();
    explicit ApplicationCatalog(Environment environment);

    // The process-wide catalogue over the real system.
    static ApplicationCatalog &shared();

    std::vector<ApplicationDescriptor> snapshot();
    // The descriptor of one running pid, when it is an application.
    std::optional<ApplicationDescriptor> descriptor(std::int32_t pid);
    // The desktop entries the matching uses, read at the first need and
    // again with every rebuild.
    const DesktopEntries &entries();

private:
    struct Process {
        std::int32_t pid = 0;
        std::int32_t parent = 0;
        std::uint32_t uid = 0;
        std::string executable; // real path
    };
    struct Match {
        const DesktopEntry *entry = nullptr;
        std::string root; // the install root
    };

    std::map<std::int32_t, Process> readProcesses() const;
    std::optional<Match> match(const Process &process) const;
    std::optional<ApplicationDescriptor> describe(const Process &process,
                                                  const std::map<std::int32_t, Process> &processes) const;
    void rebuild(const std::map<std::int32_t, Process> &processes);

    Environment m_environment;
    DesktopEntries m_entries;
    std::map<std::int32_t, ApplicationDescriptor> m_cached;
    std::set<std::int32_t> m_known; // pids seen at the last call
    std::optional<double> m_refreshed;
};

// The install root of an executable: /opt/NAME, /usr/lib/NAME (one deeper
// below a multiarch folder), /usr/lib64/NAME, /usr/local/lib/NAME,
// /usr/share/NAME, /snap/NAME; else the executable itself.
std::string installRoot(const std::string &executable);

} // namespace caldrix
