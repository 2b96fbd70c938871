#pragma once

// history.json as large as the engine reads, filled with one kind of entry:
// ended processes of this boot credited to an agent, actions or ignored
// findings, all dated now so none is pruned.

#include "core/monitor/SessionArchive.h"
#include "engine/EngineState.h"
#include "probe/cx_probe.h"

#include <cstdint>
#include <functional>
#include <string>

namespace caldrix::largest {

using Add = void (*)(SessionArchive &, std::size_t index, Date now);

inline void attribution(SessionArchive &archive, std::size_t index, Date now) {
    auto boot = static_cast<std::uint64_t>(cx_boot_time());
    auto pid = static_cast<std::int32_t>(4'000'000 + index);
    ProcessIdentity identity{boot, pid, 1'700'000'000'000'000ULL + index};
    Attribution credit{"Claude Code", ProcessIdentity{boot, pid - 1, 1'699'999'000'000'000ULL + index},
                       Confidence::observed, "Started by the agent's shell in the project folder", now - 60};
    archive.lineage.push_back({identity, credit, now});
}

inline void action(SessionArchive &archive, std::size_t index, Date now) {
    archive.actions.push_back(HistoryRecord::make(now - static_cast<double>(index), "node stopped",
                                                  "Stopped 3 processes after a confirmed exit"));
}

inline void ignored(SessionArchive &archive, std::size_t index, Date now) {
    archive.ignored.emplace("cpu:/home/user/projects/site/node_modules/.bin/vite-" + std::to_string(index), now);
}

struct History {
    std::string bytes;
    std::size_t count = 0;
};

// As many entries as fit under the cap: entries grow with their index, so
// the count is found again until the file fits.
inline History of(Add add, Date now) {
    constexpr std::size_t room = EngineState::archiveCap - 256;
    std::size_t count = EngineState::archiveCap / 64;
    for (;;) {
        SessionArchive archive;
        for (std::size_t index = 0; index < count; ++index)
            add(archive, index, now);
        std::string bytes = archive.encode();
        if (bytes.size() <= room)
            return {std::move(bytes), count};
        double entry = static_cast<double>(bytes.size()) / static_cast<double>(count);
        count -= static_cast<std::size_t>(static_cast<double>(bytes.size() - room) / entry) + 1;
    }
}

} // namespace caldrix::largest
