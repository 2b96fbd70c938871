#pragma once

#include "core/monitor/ProcessSample.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace caldrix {

// The positions of a process list by pid: one sorted array made once per
// pass, not a hash node per process.
class PidIndex {
public:
    using Entry = std::pair<std::int32_t, std::size_t>; // pid, position

    explicit PidIndex(const std::vector<ProcessSample> &processes) {
        m_entries.reserve(processes.size());
        for (std::size_t position = 0; position < processes.size(); ++position)
            m_entries.emplace_back(processes[position].id.pid, position);
        // A process list comes in pid order, so this is mostly a check.
        if (!std::is_sorted(m_entries.begin(), m_entries.end()))
            std::sort(m_entries.begin(), m_entries.end());
    }

    // Every entry of pid, in list order.
    std::span<const Entry> of(std::int32_t pid) const {
        auto [begin, end] = std::equal_range(m_entries.begin(), m_entries.end(), Entry{pid, 0},
                                             [](const Entry &a, const Entry &b) { return a.first < b.first; });
        return {begin, end};
    }
    // The first position of pid; a pid listed twice is found there.
    std::optional<std::size_t> first(std::int32_t pid) const {
        std::span<const Entry> entries = of(pid);
        return entries.empty() ? std::nullopt : std::optional(entries.front().second);
    }

private:
    std::vector<Entry> m_entries;
};

} // namespace caldrix
