/*
 * Turns the fields of a sampling pass into a process sample and answers questions about it. The
 * development and framework answers are worked out by the detector at each call, not stored.
 */
#include "core/monitor/ProcessSample.h"

#include "core/monitor/Detector.h"

namespace caldrix {

// The optional cpu is copied, not moved, because it also stands in for a missing average. Without
// either figure, averageCPU stays absent. The energy figures are left absent here.
ProcessSample::ProcessSample(Fields fields)
    : id(fields.id), parentPID(fields.parentPID), uid(fields.uid), name(std::move(fields.name)),
      executable(std::move(fields.executable)), arguments(std::move(fields.arguments)), cwd(std::move(fields.cwd)),
      cpu(fields.cpu), averageCPU(fields.averageCPU ? fields.averageCPU : fields.cpu), memory(fields.memory),
      ports(std::move(fields.ports)), portsAvailable(fields.portsAvailable), project(std::move(fields.project)),
      attribution(std::move(fields.attribution)), application(std::move(fields.application)), isSystem(fields.isSystem),
      kernelThread(fields.kernelThread) {}

bool ProcessSample::isDevelopment() const {
    return Detector::isDevelopment(executable, name, arguments);
}

std::optional<std::string> ProcessSample::framework() const {
    return Detector::framework(arguments, name);
}

std::string ProcessSample::serviceName() const {
    if (std::optional<std::string> found = framework())
        return *found;
    // A process named node with port 3000 and no known framework gives "node server".
    return ports.empty() ? name : name + " server";
}

bool ProcessSample::sameProjectRoot(const ProcessSample &other) const {
    // With a project on one side only, the answer is false.
    if (!project || !other.project)
        return !project && !other.project;
    // Only the roots count: a differing name or worktree label does not separate two samples.
    return project->root == other.project->root;
}

} // namespace caldrix
