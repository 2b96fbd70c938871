#pragma once

#include "core/monitor/ApplicationDescriptor.h"
#include "core/monitor/ApplicationGroup.h"
#include "core/monitor/PidIndex.h"
#include "core/monitor/ProcessSample.h"
#include "core/monitor/Service.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace caldrix {

// The working values of one assemble call. Positions index the input list,
// which is also the output order.
class AssemblyPass {
public:
    AssemblyPass(std::vector<ProcessSample> &samples, const std::vector<ApplicationDescriptor> &applications,
                 std::uint32_t currentUID);

    std::vector<ProcessSample> &samples;
    std::uint32_t currentUID;
    std::unordered_map<std::string, const ApplicationDescriptor *> bundleTable;
    std::vector<std::string> roots; // the bundle table's keys
    std::unordered_map<std::int32_t, const ApplicationDescriptor *> ownerTable;

    // Recognition results, parallel to samples.
    std::vector<char> development;
    std::vector<std::optional<std::string>> agent;
    std::vector<std::optional<std::string>> applicationPath; // the live root the executable lies in

    PidIndex byPid; // the samples by pid
    // Whether a sample of this pass has the identity.
    bool isLive(const ProcessIdentity &identity) const;

    // Positions of the nearest ancestors, parent first, at most 40: stops at a
    // missing parent, a loop, or a parent that started after its child (a
    // reused pid). The parent links do not change within a call, so each
    // chain is walked once, when the pass is made.
    std::span<const std::size_t> ancestors(std::size_t position) const {
        std::size_t begin = m_chainStarts[position];
        return std::span(m_chains).subspan(begin, m_chainStarts[position + 1] - begin);
    }

    // Project rules, grouping and servers (after application and attribution).
    void keepProject(std::size_t position);
    void inheritProjects();
    std::vector<ApplicationGroup> groups() const;
    std::vector<Service> services();

private:
    void walkChains();

    // Every chain back to back; position's runs from m_chainStarts[position].
    std::vector<std::size_t> m_chains;
    std::vector<std::size_t> m_chainStarts;
};

} // namespace caldrix
