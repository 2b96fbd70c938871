/*
 * Builds the two sample machines the renders draw from. snapshot lays out a small table of
 * processes and lets a SnapshotAssembler derive the groups and services from them, so that those
 * lists agree with each other. It then removes the attributions and adds fixed readings for fans,
 * memory and CPU that depend on hot. unavailableSnapshot skips the assembler and fills in little
 * more than the error. Times are counted back from the wall clock, so the pictures show the same
 * ages whenever they are made.
 */
#include "app/render/PreviewRenderer.h"
#include "core/base/WallClock.h"
#include "core/monitor/SnapshotAssembler.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace caldrix::PreviewRenderer {

namespace {

// The current user's, whoever renders: the views mark another user's
// processes as out of reach.
std::uint32_t previewRendererSnapshotSampleUser() {
    return static_cast<std::uint32_t>(getuid());
}
constexpr std::uint64_t snapshotGibibyte = 1'073'741'824;

const char *const projectName = "Pebbleton";

// The same folder serves as the project's root and, in samples, as the working folder of the node
// process.
Project sampleProject() {
    std::string folder = std::string("/Preview/") + projectName;
    return Project(folder, folder, projectName, "feature/search");
}

// One row of the table in samples. isSystem comes last with a default, so that ordinary rows can
// leave it out.
struct SampleProcess {
    std::int32_t pid;
    const char *name;
    const char *executable;
    double cpu;
    std::uint64_t memory;
    bool isSystem = false;
};

// Only Figma's load depends on hot, 240 instead of 32; the other rows are the same on both
// machines.
std::vector<ProcessSample> samples(bool hot, std::uint64_t startBase) {
    const SampleProcess table[] = {
        {100, "Figma", "/opt/Figma/figma", hot ? 240.0 : 32.0, 1'390'000'000},
        {101, "Firefox", "/usr/lib/firefox/firefox", 14, 860'000'000},
        {102, "Cursor", "/opt/Cursor/cursor", 8, 1'210'000'000},
        {103, "node", "/usr/local/bin/node", 42, 720'000'000},
        {104, "gnome-shell", "", 6, 320'000'000, true},
    };
    std::vector<ProcessSample> made;
    std::uint64_t offset = 0;
    for (const SampleProcess &process : table) {
        ProcessSample::Fields fields;
        // The offset gives each process its own start value: pid 100 gets startBase and pid 104
        // gets startBase + 4.
        fields.id = ProcessIdentity{1, process.pid, startBase + offset++};
        fields.parentPID = 1;
        fields.uid = previewRendererSnapshotSampleUser();
        fields.name = process.name;
        fields.executable = process.executable;
        fields.cpu = process.cpu;
        fields.memory = process.memory;
        fields.portsAvailable = true;
        fields.isSystem = process.isSystem;
        // The node row is the one with a project, a port and arguments. MarketingAssets::sample
        // finds it by its name, so renaming it would leave that sample without its credited server
        // process.
        if (process.pid == 103) {
            fields.arguments = {"node", "vite"};
            fields.cwd = sampleProject().root;
            fields.ports = {5173};
            fields.project = sampleProject();
        }
        made.push_back(ProcessSample(std::move(fields)));
    }
    return made;
}

// Each install root holds its executable, so the assembler groups them as
// applications.
std::vector<ApplicationDescriptor> applications() {
    // The numbers 100 to 102 repeat pids from the table in samples and have to change with them.
    return {
        {"/opt/Figma", "com.figma.Desktop", "Figma", 100, std::nullopt},
        {"/usr/lib/firefox", "firefox", "Firefox", 101, std::nullopt},
        {"/opt/Cursor", "com.todesktop.230313mzl4w4u92", "Cursor", 102, std::nullopt},
    };
}

// The sample shows no agent at work, though the detector would credit Cursor
// by its identifier: its own attribution is taken off everywhere it appears.
void withoutAttribution(SnapshotAssembler::Result &assembled) {
    for (ProcessSample &process : assembled.processes)
        process.attribution.reset();
    for (ApplicationGroup &group : assembled.groups)
        for (ProcessSample &process : group.processes)
            process.attribution.reset();
    for (Service &service : assembled.services) {
        // The root is a sample of its own beside the members, so it is cleared separately.
        service.root.attribution.reset();
        for (ProcessSample &member : service.members)
            member.attribution.reset();
    }
}

std::vector<CPUPoint> history(Date now, double base) {
    std::vector<CPUPoint> points;
    // 90 points 10 seconds apart, from 890 seconds before now up to now itself at i = 89. The two
    // waves add at most 3 + 5, so a base of 12 stays between 4 and 20 and does not fall below
    // zero.
    for (int i = 0; i < 90; ++i)
        points.push_back({now + (i - 89) * 10.0, base + 3 * std::sin(0.4 * i) + 5 * std::sin(0.11 * i)});
    return points;
}

} // namespace

MonitorSnapshot snapshot(bool hot) {
    Date now = WallClock::now();
    // Four hours before now, in whole microseconds. The marketing sample's text says 4 hours as
    // well, so the two belong together.
    auto startBase = static_cast<std::uint64_t>(std::floor((now.unixSeconds() - 14'400) * 1'000'000));

    SnapshotAssembler assembler;
    SnapshotAssembler::Result assembled =
        assembler.assemble(samples(hot, startBase), applications(), now, previewRendererSnapshotSampleUser());
    // Has to run before the lists are moved out of assembled below.
    withoutAttribution(assembled);

    MonitorSnapshot::Fields fields;
    fields.processes = std::move(assembled.processes);
    fields.groups = std::move(assembled.groups);
    fields.services = std::move(assembled.services);
    fields.fans = FanSnapshot{FanAvailability::available,
                              {Fan{0, hot ? 5400.0 : 0.0, 6000.0}},
                              hot ? FanLevel::takeoff : FanLevel::stopped,
                              false,
                              now};
    fields.thermal = Thermal::nominal;
    fields.systemCPU = hot ? 43.2 : 12.8;
    fields.physicalMemory = 16 * snapshotGibibyte;
    fields.systemMemory =
        SystemMemorySnapshot{hot ? 13 * snapshotGibibyte : 8 * snapshotGibibyte,
                             hot ? 3 * snapshotGibibyte : snapshotGibibyte, hot ? 2 * snapshotGibibyte : 0};
    fields.history = history(now, hot ? 33 : 12);
    fields.logicalCores = 8;
    fields.date = WallClock::now();
    return MonitorSnapshot(std::move(fields));
}

// Whatever is not set here keeps the default of its field, so no reading is made up.
MonitorSnapshot unavailableSnapshot() {
    MonitorSnapshot::Fields fields;
    fields.date = WallClock::now();
    fields.fans = FanSnapshot{FanAvailability::unavailable, {}, FanLevel::stopped, false, std::nullopt};
    fields.thermal = Thermal::nominal;
    fields.logicalCores = 8;
    fields.error = "Process measurements are unavailable. Check access and try again.";
    return MonitorSnapshot(std::move(fields));
}

} // namespace caldrix::PreviewRenderer
