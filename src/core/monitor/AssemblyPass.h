#pragma once

#include "ApplicationDescriptor.h"
#include "ApplicationGroup.h"
#include "ProcessSample.h"
#include "Service.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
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
    std::unordered_map<std::int32_t, std::size_t> pidIndex; // first sample of a pid
    std::unordered_set<ProcessIdentity> live;
    std::unordered_map<std::string, const ApplicationDescriptor *> bundleTable;
    std::vector<std::string> roots; // the bundle table's keys
    std::unordered_map<std::int32_t, const ApplicationDescriptor *> ownerTable;

    // Recognition results, parallel to samples.
    std::vector<char> development;
    std::vector<std::optional<std::string>> agent;
    std::vector<std::optional<std::string>> applicationPath; // the live root the executable lies in

    // Positions of the nearest ancestors, parent first, at most 40: stops at a
    // missing parent, a loop, or a parent that started after its child (a
    // reused pid). The parent links do not change within a call, so each
    // chain is walked once.
    const std::vector<std::size_t> &ancestors(std::size_t position);

    // Project rules, grouping and servers (after application and attribution).
    void keepProject(std::size_t position);
    void inheritProjects();
    std::vector<ApplicationGroup> groups() const;
    std::vector<Service> services();

private:
    std::vector<std::optional<std::vector<std::size_t>>> m_ancestors;
};

} // namespace caldrix
