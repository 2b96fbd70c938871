#pragma once

#include "core/monitor/MonitorSnapshot.h"
#include "core/monitor/ProcessSample.h"
#include "core/monitor/Service.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace caldrix::testing {

// Fixture user ids: tests never read the live uid.
inline constexpr std::uint32_t currentUser = 1000;
inline constexpr std::uint32_t otherUser = 1001;
inline constexpr std::uint64_t fixtureBoot = 1700000000;

// A process sample with readable defaults: the current user, boot
// fixtureBoot, start 1000 + pid, no figures. Chain the setters.
class SampleBuilder {
public:
    SampleBuilder(std::int32_t pid, std::string name);

    SampleBuilder &parent(std::int32_t pid);
    SampleBuilder &start(std::uint64_t start);
    SampleBuilder &boot(std::uint64_t boot);
    SampleBuilder &uid(std::uint32_t uid);
    SampleBuilder &executable(std::string path);
    SampleBuilder &arguments(std::vector<std::string> arguments);
    SampleBuilder &cwd(std::string folder);
    SampleBuilder &cpu(double cpu);
    SampleBuilder &memory(std::uint64_t bytes);
    SampleBuilder &ports(std::vector<int> ports);
    SampleBuilder &project(std::string root, std::string name = {});
    SampleBuilder &system(bool isSystem = true);

    ProcessSample build() const { return ProcessSample(m_fields); }
    operator ProcessSample() const { return build(); }

private:
    ProcessSample::Fields m_fields;
};

// A development server as the engine reports one: its root, listening on
// ports, then the processes below it, in process-list order.
class DevServerBuilder {
public:
    explicit DevServerBuilder(ProcessSample::Fields root) : m_root(std::move(root)) {}

    DevServerBuilder &listening(std::vector<int> ports);
    // A process below the root: its parent is the root.
    DevServerBuilder &child(ProcessSample::Fields fields);
    // The root as set so far, for a test to change.
    ProcessSample::Fields &root() { return m_root; }

    Service build() const;
    operator Service() const { return build(); }

private:
    ProcessSample::Fields m_root;
    std::vector<ProcessSample::Fields> m_children;
};

// A snapshot of just these processes, as the planners read it.
inline MonitorSnapshot snapshotOf(std::vector<ProcessSample> processes) {
    MonitorSnapshot::Fields fields;
    fields.processes = std::move(processes);
    return MonitorSnapshot(std::move(fields));
}

} // namespace caldrix::testing
