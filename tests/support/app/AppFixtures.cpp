/*
 * Builds the processes, groups, servers and snapshots that view tests show, and prepares widgets
 * and icons for them. Each process begins in processFields, where its offset fixes the pid and
 * helps fix the start time; the group and server builders then fill in the rest. pictureData
 * combines them into one scene, snapshotOf flattens groups and services into a snapshot, and
 * addMachineReadings comes after that because it reads the snapshot's date. FixtureIcons stands
 * apart: it changes icon settings of the whole program and restores the theme when destroyed.
 */
#include "AppFixtures.h"

#include "app/components/GroupIcons.h"
#include "core/monitor/FanStateMachine.h"
#include "platform/DesktopEntries.h"
#include "SampleBuilder.h"

#include <cmath>
#include <QCoreApplication>
#include <QIcon>
#include <QPainter>
#include <QTextDocumentFragment>
#include <unistd.h>

namespace caldrix::fixtures {

using testing::DevServerBuilder;

std::uint32_t ownUid() {
    return static_cast<std::uint32_t>(getuid());
}

std::int32_t ownPid() {
    return static_cast<std::int32_t>(getpid());
}

std::int32_t pidAt(int offset) {
    return ownPid() + 100 + offset;
}

// The pid and start together identify a process, so two calls with the same offset and minutesAgo
// describe the same one, and snapshotOf will keep only the first. Give each separate process its
// own offset.
ProcessSample::Fields processFields(int offset, std::string name, double minutesAgo) {
    ProcessSample::Fields fields;
    std::int32_t pid = pidAt(offset);
    // The start is in microseconds. With offset 40 and minutesAgo 95 it is (1,700,000,000 - 5,700)
    // * 1,000,000 - 40 = 1,699,994,299,999,960. The offset is subtracted, making the process
    // slightly older, so its age never falls just short of the whole minute.
    fields.id = ProcessIdentity{boot, pid,
                                static_cast<std::uint64_t>((nowUnix - minutesAgo * 60) * 1'000'000) -
                                    static_cast<std::uint64_t>(offset)};
    fields.parentPID = 1;
    fields.uid = ownUid();
    fields.name = name;
    fields.executable = "/usr/bin/" + name;
    fields.arguments = {name};
    fields.cwd = "/home/user";
    return fields;
}

Project projectNamed(const std::string &name) {
    return Project("/work/" + name, std::nullopt, name, "main");
}

Service server(const ServerSpec &spec) {
    ProcessSample::Fields root = processFields(spec.offset, spec.name, spec.minutesAgo);
    root.arguments = spec.arguments;
    root.uid = spec.uid;
    root.averageCPU = spec.cpu;
    root.cpu = spec.cpu;
    root.memory = spec.memory;
    // Without a project the working directory stays the one processFields gave.
    if (spec.project) {
        root.project = projectNamed(*spec.project);
        root.cwd = root.project->root;
    }
    return DevServerBuilder(root).listening(spec.ports);
}

ApplicationGroup applicationGroup(int offset, const std::string &name, double cpu, std::uint64_t memory, int helpers) {
    // The descriptor takes its pid and start from the same offset and default age as the first
    // process in the loop below, so it names that process as the application's main one.
    ApplicationDescriptor descriptor{"/opt/" + name, name, name, pidAt(offset),
                                     ProcessSample(processFields(offset, name)).id.start};
    ApplicationGroup group;
    group.id = "app:" + descriptor.bundlePath;
    group.name = name;
    group.subtitle = std::to_string(helpers + 1) + (helpers == 0 ? " process" : " processes");
    group.kind = GroupKind::application;
    group.application = descriptor;
    // Runs helpers + 1 times, the main process first, and takes the offsets from offset to offset
    // + helpers; other fixtures in the same snapshot must stay clear of that range. The totals are
    // split evenly: 180 % CPU with 4 helpers gives five processes of 36 % each. Memory is divided
    // in whole bytes, so a remainder is dropped.
    for (int index = 0; index <= helpers; ++index) {
        ProcessSample::Fields fields = processFields(offset + index, name);
        fields.executable = descriptor.bundlePath + "/" + name;
        fields.application = descriptor;
        fields.averageCPU = fields.cpu = cpu / (helpers + 1);
        fields.memory = memory / static_cast<std::uint64_t>(helpers + 1);
        group.processes.emplace_back(fields);
    }
    return group;
}

ApplicationGroup projectGroup(const std::string &name, std::vector<ProcessSample> processes, std::string subtitle) {
    ApplicationGroup group;
    group.project = projectNamed(name);
    // Uses the root set by the line above: "web" gives "project:/work/web".
    group.id = "project:" + group.project->root;
    group.name = name;
    group.subtitle = std::move(subtitle);
    group.kind = GroupKind::project;
    group.processes = std::move(processes);
    return group;
}

ApplicationGroup systemGroup(int offset, double cpu) {
    ProcessSample::Fields fields = processFields(offset, "systemd-journald");
    fields.uid = 0;
    fields.isSystem = true;
    fields.averageCPU = fields.cpu = cpu;
    fields.memory = 24ull << 20;
    ApplicationGroup group;
    group.id = "system";
    group.name = "System";
    group.subtitle = "1 process";
    group.kind = GroupKind::system;
    group.processes.emplace_back(fields);
    return group;
}

ApplicationGroup unassignedGroup(int offset, const std::string &name, std::vector<std::string> arguments, double cpu) {
    ProcessSample::Fields fields = processFields(offset, name);
    fields.arguments = std::move(arguments);
    fields.averageCPU = fields.cpu = cpu;
    fields.memory = 40ull << 20;
    ApplicationGroup group;
    // The sample is made before the group's id because that id is derived from the sample's
    // identity.
    ProcessSample sample(fields);
    group.id = "process:" + sample.id.id();
    group.name = name;
    group.subtitle = "Background process";
    group.kind = GroupKind::unassigned;
    group.processes.push_back(sample);
    return group;
}

MonitorSnapshot snapshotOf(std::vector<ApplicationGroup> groups, std::vector<Service> services,
                           std::vector<Finding> findings, int cores) {
    MonitorSnapshot::Fields fields;
    // The snapshot is dated one second before the tests' wall clock, so a process started 60
    // minutes ago is about 3,599 seconds old by the snapshot's date and 3,600 by nowUnix.
    fields.date = Date::fromUnix(nowUnix - 1);
    fields.logicalCores = cores;
    // Keeps the first copy of each identity. Groups are added before services, so a process found
    // in both keeps the group's copy, including any attribution set by creditedTo. Swapping the
    // two loops would lose it.
    auto add = [&](const ProcessSample &process) {
        for (const ProcessSample &present : fields.processes)
            if (present.id == process.id)
                return;
        fields.processes.push_back(process);
    };
    for (const ApplicationGroup &group : groups)
        for (const ProcessSample &process : group.processes)
            add(process);
    for (const Service &service : services)
        for (const ProcessSample &process : service.members)
            add(process);
    // The moves come last because the loops above still read groups and services.
    fields.groups = std::move(groups);
    fields.services = std::move(services);
    fields.findings = std::move(findings);
    return MonitorSnapshot(std::move(fields));
}

// Works on its own copy of the group, so the processes a caller passed in, such as a server's
// root, stay uncredited. Every agent gets the same fixed identity, pid 2 with start 1; only the
// name differs.
ApplicationGroup creditedTo(ApplicationGroup group, const std::string &agent) {
    for (ProcessSample &process : group.processes)
        process.attribution = Attribution{agent, ProcessIdentity{boot, 2, 1}, Confidence::observed, "test", {}};
    return group;
}

ProcessSample shell(int offset) {
    ProcessSample::Fields fields = processFields(offset, "zsh");
    fields.averageCPU = fields.cpu = 0.1;
    fields.memory = 6ull << 20;
    return ProcessSample(fields);
}

PictureData pictureData() {
    Service vite = server({.offset = 40,
                           .arguments = {"node", "vite"},
                           .project = "web",
                           .ports = {5173},
                           .cpu = 38,
                           .memory = 210ull << 20,
                           .minutesAgo = 95});
    // A uid other than this user's makes this the server that belongs to someone else, while it
    // still shares the project "web" with vite.
    Service api = server({.offset = 41,
                          .project = "web",
                          .ports = {3000, 9229},
                          .cpu = 12,
                          .memory = 96ull << 20,
                          .minutesAgo = 30,
                          .uid = ownUid() + 1});
    Service loose = server({.offset = 42,
                            .name = "python3",
                            .arguments = {"python3", "-m", "http.server"},
                            .project = std::nullopt,
                            .ports = {8000},
                            .cpu = std::nullopt,
                            .memory = 18ull << 20,
                            .minutesAgo = 12});
    PictureData data;
    // The order is written by hand, not sorted, so changing a CPU value may mean moving its group.
    // The totals run 180, 64, 50 (vite's 38 plus api's 12), 9, 4, 1.5 and 0.1.
    data.groups = {
        // In the engine's order: highest CPU first.
        applicationGroup(1, "Editor", 180, 1900ull << 20, 4),
        applicationGroup(10, "Browser", 64, 2600ull << 20, 6),
        creditedTo(projectGroup("web", {vite.root, api.root}, "main"), "Claude Code"),
        systemGroup(20, 9),
        unassignedGroup(21, "cargo", {"cargo", "watch"}, 4),
        applicationGroup(30, "Terminal", 1.5, 140ull << 20),
        creditedTo(projectGroup("docs", {shell(22)}, "feature/search"), "Codex"),
    };
    // The server loose is in no group, so its process reaches a snapshot only through the services
    // loop of snapshotOf.
    data.services = {vite, api, loose};
    return data;
}

void addMachineReadings(MonitorSnapshot &snapshot, std::uint64_t usedRAM, std::uint64_t swapUsed, double rpm) {
    snapshot.physicalMemory = 32ull << 30;
    snapshot.systemMemory = SystemMemorySnapshot{usedRAM, usedRAM / 8, swapUsed};
    // The second fan runs a little slower, in whole rpm: 2,400 for the first gives 2,208 for the
    // second.
    const std::vector<Fan> fans = {Fan{0, rpm, 6000}, Fan{1, std::round(rpm * 0.92), 6000}};
    // One machine takes all three readings, oldest first, since it carries state from one update
    // to the next. The snapshot keeps the result of the last, taken at its own date.
    FanStateMachine machine;
    for (double ago : {60.0, 30.0, 0.0})
        snapshot.fans = machine.update(fans, FanAvailability::available, snapshot.date - ago);
}

QString shownToolTip(const QWidget &widget) {
    QString tip = widget.toolTip();
    // A plain tip is returned untouched, because reading it as HTML would collapse its line
    // breaks.
    return Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
}

// The colour is looked up for this widget at every paint, not fixed when the backdrop is made.
void Backdrop::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), m_color.in(this));
}

namespace {

// An installed application's entry as the catalogue reads it: its program
// (whose folder is the install root), with an icon of the fixture theme.
DesktopEntry fixtureEntry(const std::string &id, const std::string &name, const std::string &program,
                          const std::string &icon) {
    DesktopEntry entry;
    entry.id = id;
    entry.name = name;
    entry.program = program;
    entry.icon = icon;
    return entry;
}

} // namespace

// The search paths and theme are saved in the initializer list, before the body replaces them.
FixtureIcons::FixtureIcons() : m_searchPaths(QIcon::themeSearchPaths()), m_theme(QIcon::themeName()) {
    QIcon::setThemeSearchPaths({QStringLiteral(CALDRIX_TEST_ICONS)});
    QIcon::setThemeName(QStringLiteral("caldrix-fixture"));
    // Static, so the fetcher below can use the entries without capturing them and they outlive any
    // single FixtureIcons.
    static const DesktopEntries entries = DesktopEntries::fromEntries({
        fixtureEntry("com.figma.Desktop", "Figma", "/opt/Figma/figma", "fixture-figma"),
        fixtureEntry("firefox", "Firefox", "/usr/lib/firefox/firefox", "fixture-firefox"),
        fixtureEntry("cursor", "Cursor", "/opt/Cursor/cursor", "fixture-cursor"),
    });
    // Drops icons cached earlier, which would otherwise be served in place of the fixture ones.
    IconCache::clear();
    IconCache::setFetcher([](const std::string &path) { return IconCache::fetch(path, entries); });
}

// The fetcher goes before the cache is cleared, so no fixture icon stays behind for later tests.
// It is reset to empty, not to an earlier fetcher, so two of these objects should not overlap.
FixtureIcons::~FixtureIcons() {
    IconCache::setFetcher({});
    IconCache::clear();
    QIcon::setThemeSearchPaths(m_searchPaths);
    QIcon::setThemeName(m_theme);
}

// Events are processed while the widget is still shown, since Qt holds back layout and resize work
// for hidden widgets.
void layOut(QWidget &widget) {
    widget.show();
    QCoreApplication::processEvents();
    widget.hide();
}

} // namespace caldrix::fixtures
