// Times FlameCollection::observe on a snapshot of 2,000 processes in 300
// application groups with 50 findings over a 90-day archive, against one
// `ps -e -o pid=,ppid=,comm=` while 2,000 idle children keep the process
// table as large; and decode plus encode of a 1,999,999-byte archive (the
// largest file the store accepts) against a python3 json load and dump of the
// same file. Goals: observe costs at most a twentieth of ps; decode plus
// encode no more than Python.

#include "BenchFolder.h"
#include "BenchSupport.h"
#include "core/flame/FlameBadge.h"
#include "core/flame/FlameCollection.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace caldrix;
using namespace caldrix::bench;

constexpr std::uint64_t boot = 1700000000;
// Adding the pid gives each process its own start time, and lets an id be rebuilt from the pid
// alone.
constexpr std::uint64_t firstStart = 1'600'000'000'000'000; // microseconds
constexpr int processCount = 2000;
constexpr int groupCount = 300;
constexpr int findingCount = 50;
constexpr std::size_t fileSize = 1'999'999;
// A fixed moment instead of the clock, so the snapshot and the archive hold the same dates in
// every run.
const Date now = Date::fromUnix(1'720'000'000);
const char *const agents[] = {"Codex", "Claude Code", "Cursor", "Aider"};

// Every figure follows from the pid, so a process can be named elsewhere, as an attribution's root
// is, without looking it up.
ProcessSample sample(std::int32_t pid) {
    ProcessSample::Fields fields;
    fields.id = {boot, pid, firstStart + static_cast<std::uint64_t>(pid)};
    // Halving the pid makes a binary tree under pid 1: 2000 has parent 1000, then 500, 250 and so
    // on, eleven processes from leaf to root.
    fields.parentPID = pid > 1 ? pid / 2 : 0;
    fields.name = "worker-" + std::to_string(pid);
    fields.cpu = 0.1 * (pid % 40);
    fields.averageCPU = fields.cpu;
    fields.memory = static_cast<std::uint64_t>(pid) << 16;
    // Every seventh process, 285 in all, is attributed to the process with a seventh of its pid.
    // The root id repeats the formula used for fields.id and must change with it: pid 14 gets
    // "Cursor" and the id of pid 2.
    if (pid % 7 == 0)
        fields.attribution = Attribution{agents[pid % 4],
                                         {boot, pid / 7, firstStart + static_cast<std::uint64_t>(pid / 7)},
                                         Confidence::observed,
                                         "",
                                         std::nullopt};
    return ProcessSample(std::move(fields));
}

MonitorSnapshot busySnapshot() {
    MonitorSnapshot::Fields fields;
    fields.date = now;
    // Pids start at 1 and are added in order, so process pid sits at index pid - 1; the groups
    // below rely on that.
    for (int pid = 1; pid <= processCount; ++pid)
        fields.processes.push_back(sample(pid));
    for (int index = 0; index < groupCount; ++index) {
        ApplicationGroup group;
        group.id = "app:/opt/app" + std::to_string(index);
        group.name = "Application " + std::to_string(index);
        group.kind = GroupKind::application;
        // substr(4) drops "app:" and leaves the path; index + 1 is the pid of the group's first
        // process.
        group.application = ApplicationDescriptor{group.id.substr(4), group.name, group.name, index + 1, std::nullopt};
        // Steps of 300 deal each process to exactly one group. Group 0 gets pids 1, 301 and on to
        // 1801; the first 200 groups hold seven processes, the other 100 hold six.
        for (int pid = index + 1; pid <= processCount; pid += groupCount)
            group.processes.push_back(fields.processes[pid - 1]);
        fields.groups.push_back(std::move(group));
    }
    for (int index = 0; index < findingCount; ++index) {
        // Roots are 40 apart, from pid 1 to pid 1961. With 2,000 processes, 50 findings is the
        // most this allows: a 51st would read index 2000, past the end.
        const ProcessSample &root = fields.processes[index * 40];
        fields.services.push_back(Service{root, {root}});
        // The kinds take turns: 17 forgotten, 17 duplicate and 16 highCPU.
        FindingKind kind = index % 3 == 0   ? FindingKind::forgotten
                           : index % 3 == 1 ? FindingKind::duplicate
                                            : FindingKind::highCPU;
        fields.findings.push_back(Finding{"x:" + std::to_string(index), kind, "", "", std::nullopt, {root.id}, now});
    }
    fields.fans = FanSnapshot{
        FanAvailability::available, {Fan{0, 2400, 6000.0}, Fan{1, 2600, 6000.0}}, FanLevel::running, false, now};
    fields.systemCPU = 42;
    fields.logicalCores = 8;
    return MonitorSnapshot(std::move(fields));
}

FlameArchive ninetyDayArchive() {
    FlameArchive archive;
    archive.started = now - 200 * 86400.0;
    archive.timezone = "Europe/Prague";
    FlameCalendar calendar = archive.calendar();
    // From -89 to 0 makes 90 days, today included. Each step is a flat 86,400 s, which from this
    // value of now lands at 11:46:40 Prague time on every day, far from midnight, so no date is
    // skipped or doubled.
    for (int day = -89; day <= 0; ++day) {
        FlameDay &entry = archive.days.emplace_back();
        entry.date = *calendar.startOfDay(now + day * 86400.0);
        entry.seconds = 3600;
        entry.peakCPU = 55;
        entry.stops = 2;
        entry.topApp = FlameRecord{"app", "Application 12", 12.5, entry.date + 600};
    }
    return archive;
}

// A full archive padded to exactly fileSize bytes.
std::string largestFile() {
    FlameArchive archive = ninetyDayArchive();
    for (const FlameBadge &badge : FlameBadge::all())
        archive.unlocked[badge.id] = now - 3600;
    // Counting from 100000 keeps the middle number at six digits, so all 2,048 entries are
    // distinct and equally long.
    for (int index = 0; index < 2048; ++index)
        archive.creditedStops.push_back(std::to_string(boot) + ":" + std::to_string(100000 + index) +
                                        ":1700000000123456");
    archive.records["app"] = FlameRecord{"app", "", 31.25, now};
    // Dates of one width ("1000000000.0,"), so the number that fits is known;
    // the label takes up the rest.
    constexpr std::size_t dateBytes = 13;
    // Measured once everything except the dates and the label is in. It must stay below fileSize,
    // because the subtraction in the loop is unsigned and would wrap round to a huge count.
    std::size_t base = archive.encode().size();
    for (std::size_t index = 0; index < (fileSize - base) / dateBytes; ++index)
        archive.qualifiedDays.insert(Date{1e9 + static_cast<double>(index)});
    // encode() runs while the label is still empty, so the difference is exactly the room left,
    // and each 'x' fills one byte of it. Dividing by dateBytes rounded down, which keeps that room
    // small.
    archive.records["app"].label.assign(fileSize - archive.encode().size(), 'x');
    return archive.encode();
}

} // namespace

int main() {
    // One collection takes all the observe calls, so later calls meet the state that earlier ones
    // left.
    FlameCollection collection(ninetyDayArchive());
    MonitorSnapshot snapshot = busySnapshot();
    double observe = medianMicroseconds(
        [&] {
            // The date moves on a second with each call, so observe sees time pass instead of the
            // same moment again.
            snapshot.date = snapshot.date + 1;
            collection.observe(snapshot);
        },
        201);

    std::string bytes = largestFile();
    const BenchFolder folder("flame_observe");
    const std::string path = (folder / "largest.json").string();
    // The temporary stream closes at the end of this statement, so the file is complete before
    // python3 opens it.
    std::ofstream(path, std::ios::binary) << bytes;
    // Checked once outside the timing; the coding goal counts as met only if the bytes also come
    // back unchanged.
    bool same = FlameArchive::decode(bytes).encode() == bytes;
    double coding = medianMicroseconds([&] { FlameArchive::decode(bytes).encode(); }, 11);
    // Python's time includes starting the interpreter and reading the file, while the coding above
    // works on bytes in memory.
    double python = medianMicroseconds(
        [&] {
            runQuietly({"python3", "-c", "import json,sys; json.dumps(json.load(open(sys.argv[1])))", path});
        },
        11);

    double ps;
    {
        // The children live only in this block, so they fill the process table for ps and do not
        // disturb the timings taken earlier.
        IdleChildren children(processCount);
        ps = medianMicroseconds([] { runQuietly({"ps", "-e", "-o", "pid=,ppid=,comm="}); }, 11);
    }

    // How many observe calls fit into one ps, so larger is better: 20,000 against 500 microseconds
    // gives 40, which meets the goal of 20.
    double observeShare = ps / observe;
    std::cout << "\nFlameCollection::observe, " << processCount << " processes, " << groupCount << " groups, "
              << findingCount << " findings, 90 days (median microseconds)\n"
              << "  observe           " << fixed(observe) << "\n"
              << "  ps -e             " << fixed(ps) << "\n"
              << "  ps / observe = " << fixed(observeShare, 1) << "   goal >= 20   "
              << (observeShare >= 20 ? "met" : "MISSED") << "\n"
              << "\ndecode + encode of a " << bytes.size() << "-byte archive (median microseconds)"
              << (same ? "" : ", NOT byte-identical") << "\n"
              << "  FlameArchive      " << fixed(coding) << "\n"
              << "  python3 json      " << fixed(python) << "\n"
              << "  python / ours = " << fixed(python / coding, 2) << "   goal >= 1   "
              << (python >= coding && same ? "met" : "MISSED") << "\n";
    // The exit code is 0 whether or not the goals are met; the verdicts are only in the printed
    // text.
    return 0;
}
