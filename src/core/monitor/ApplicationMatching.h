#pragma once

#include "core/monitor/ApplicationDescriptor.h"
#include "core/monitor/ProcessIdentity.h"
#include "core/monitor/ProcessSample.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace caldrix {

// What an application matcher is told of one process.
struct ProcessFacts {
    std::int32_t pid = 0;
    std::int32_t parent = 0;
    std::uint32_t uid = 0;
    std::optional<std::uint64_t> start; // microseconds since 1970
    std::string executable;             // empty when unknown
};

// The application a process runs, as its desktop entry names it.
struct ApplicationMatch {
    std::string id; // the desktop-entry id
    std::string name;
    std::string root; // the install root

    friend bool operator==(const ApplicationMatch &, const ApplicationMatch &) = default;
};

// Tells the application of one process against one immutable set of desktop
// entries, reading what else it needs of that process itself. Callable on any
// thread; nullopt when the process runs no application.
using ApplicationMatcher = std::function<std::optional<ApplicationMatch>(const ProcessFacts &)>;

// A matcher with the generation of its entries. An empty matcher knows no
// application yet.
struct ApplicationMatching {
    ApplicationMatcher match;
    std::uint64_t generation = 0;
};

// The descriptor of a matched process; processStart from the facts.
ApplicationDescriptor describe(const ApplicationMatch &match, const ProcessFacts &process);

// The applications of a pass's processes. Each identity is matched once per
// generation of entries, so a pass reads the files of new processes only; a
// process started by another process of the same entry is part of that one,
// not an application of its own. Lives on the engine's thread.
class ApplicationMatches {
public:
    std::vector<ApplicationDescriptor> applications(const std::vector<ProcessSample> &processes,
                                                    const ApplicationMatching &matching);

private:
    struct Kept {
        std::optional<ApplicationMatch> match;
        std::string executable; // matched with; a process that runs another program is matched again
        std::uint64_t pass = 0; // the last pass that listed the process
    };
    std::uint64_t m_generation = 0;
    std::uint64_t m_pass = 0;
    std::unordered_map<ProcessIdentity, Kept> m_matches;
};

} // namespace caldrix
