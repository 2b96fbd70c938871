/*
 * Turns the calm sample machine into one with a forgotten development server. The node processes
 * get a higher load and a credit to an agent that has exited, the assembler rebuilds processes,
 * groups and services from them, and a finding is made from the first service that results. The
 * credit has to go in before assembly, because the finding is built from what the assembler
 * returns.
 */
#include "app/render/MarketingAssets.h"
#include "app/render/PreviewRenderer.h"
#include "core/monitor/SnapshotAssembler.h"

#include <cstdint>
#include <unistd.h>
#include <utility>
#include <vector>

namespace caldrix::MarketingAssets {

namespace {

// The fixture's processes are the current user's, whoever renders: the views
// mark another user's processes as out of reach.
std::uint32_t sampleUser() {
    return static_cast<std::uint32_t>(getuid());
}
// 2,700 seconds are the 45 minutes named in forgottenServer's fixed text, so the two change
// together.
constexpr double agentExitedSeconds = 2'700;
constexpr double nodeCPU = 128.0; // more than one core's worth

// The agent that started the node processes, gone by the time of the sample.
Attribution exitedAgent(Date date) {
    // 90 lies outside the pids 100 to 104 of the built-in machine, so the credit points at a
    // process that is not in its list.
    return Attribution{"Claude Code", ProcessIdentity{1, 90, 1}, Confidence::observed,
                       "Observed parent process before the agent exited.", date - agentExitedSeconds};
}

std::vector<ProcessSample> creditedNodes(std::vector<ProcessSample> processes, const Attribution &attribution) {
    for (ProcessSample &process : processes) {
        if (process.name != "node")
            continue;
        process.attribution = attribution;
        process.cpu = nodeCPU;
        process.averageCPU = nodeCPU;
    }
    return processes;
}

// Recovers from the groups the descriptors that assembly takes as input; a group without an
// application adds nothing.
std::vector<ApplicationDescriptor> applications(const std::vector<ApplicationGroup> &groups) {
    std::vector<ApplicationDescriptor> found;
    for (const ApplicationGroup &group : groups)
        if (group.application)
            found.push_back(*group.application);
    return found;
}

Finding forgottenServer(const Service &service, Date date) {
    Finding finding;
    finding.id = "marketing-forgotten";
    finding.kind = FindingKind::forgotten;
    finding.title = "Vite is still running";
    // The 4 hours match the start that PreviewRenderer::snapshot gives its processes, 14,400
    // seconds back; the text is not computed from the service.
    finding.explanation = "Running for 4 hours. Claude Code exited 45 minutes ago. Still need it?";
    if (service.root.project)
        finding.groupID = "project:" + service.root.project->root;
    for (const ProcessSample &member : service.members)
        finding.targets.push_back(member.id);
    finding.firstSeen = date;
    return finding;
}

} // namespace

MonitorSnapshot sample() {
    return sample(PreviewRenderer::snapshot(false));
}

MonitorSnapshot sample(MonitorSnapshot calm) {
    const Date date = calm.date;
    // A fresh assembler: no lineage, so the credit given above stays.
    SnapshotAssembler assembler;
    SnapshotAssembler::Result assembled = assembler.assemble(
        creditedNodes(std::move(calm.processes), exitedAgent(date)), applications(calm.groups), date, sampleUser());
    calm.processes = std::move(assembled.processes);
    calm.groups = std::move(assembled.groups);
    calm.services = std::move(assembled.services);
    calm.systemCPU = 24.0;
    calm.fans = FanSnapshot{FanAvailability::available, {Fan{0, 1'900.0, 6'000.0}}, FanLevel::stopped, false, date};
    // Without a service there is nothing to point at, and the findings calm came with stay.
    if (!calm.services.empty())
        calm.findings = {forgottenServer(calm.services.front(), date)};
    return calm;
}

} // namespace caldrix::MarketingAssets
