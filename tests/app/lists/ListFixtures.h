#pragma once

// What the list tests share: English and light for each test, a live store
// over fakes that is never started, and snapshots built around this test's
// own uid and pid, as the store's stop rules read them.

#include "../store/StoreFakes.h"
#include "platform/Appearance.h"
#include "app/components/Palette.h"
#include "FixtureTree.h"
#include "InterfaceDefaults.h"
#include "core/monitor/FanStateMachine.h"
#include "WidgetEvents.h"
#include "app/render/PreviewRenderer.h"
#include "app/store/CaldrixStore.h"
#include "TestOutput.h"
#include "app/text/AppLocalization.h"
#include "platform/UserDefaults.h"

#include <cmath>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocumentFragment>
#include <string>
#include <unistd.h>
#include <vector>

namespace caldrix::lists {

// Case tables print as their names in test listings.
template <class Case>
requires std::same_as<decltype(Case::name), const char *>
void PrintTo(const Case &row, std::ostream *out) {
    *out << row.name;
}

// English and light for every test, whatever the one before changed.
using Environment = InterfaceDefaults;

// The shared store harness with English and light for its widgets, made
// before the store.
class StoreHarness : private Environment, public ActionStoreHarness {
public:
    using ActionStoreHarness::ActionStoreHarness;
};

constexpr std::uint64_t boot = 1'699'990'000;
// The wall clock of the tests that read ages.
constexpr double nowUnix = 1'700'000'000;

inline std::uint32_t ownUid() {
    return static_cast<std::uint32_t>(getuid());
}
inline std::int32_t ownPid() {
    return static_cast<std::int32_t>(getpid());
}
// Fake pids kept clear of this program's own.
inline std::int32_t pidAt(int offset) {
    return ownPid() + 100 + offset;
}

// A process of this user started minutesAgo before nowUnix, and offset
// microseconds more, so starts never repeat and ages read whole minutes.
inline ProcessSample::Fields processFields(int offset, std::string name, double minutesAgo = 60) {
    ProcessSample::Fields fields;
    std::int32_t pid = pidAt(offset);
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

inline Project projectNamed(const std::string &name) {
    return Project("/work/" + name, std::nullopt, name, "main");
}

// A server root: node with arguments, listening on ports, in the project
// named (or none), with its CPU (percent of one core) and memory.
struct ServerSpec {
    int offset = 0;
    std::string name = "node";
    std::vector<std::string> arguments = {"node", "server.js"};
    std::optional<std::string> project;
    std::vector<int> ports = {3000};
    std::optional<double> cpu = 4;
    std::optional<std::uint64_t> memory = 80ull << 20;
    double minutesAgo = 60;
    std::uint32_t uid = ownUid();
};

inline Service server(const ServerSpec &spec) {
    ProcessSample::Fields root = processFields(spec.offset, spec.name, spec.minutesAgo);
    root.arguments = spec.arguments;
    root.uid = spec.uid;
    root.ports = spec.ports;
    root.portsAvailable = true;
    root.averageCPU = spec.cpu;
    root.cpu = spec.cpu;
    root.memory = spec.memory;
    if (spec.project) {
        root.project = projectNamed(*spec.project);
        root.cwd = root.project->root;
    }
    ProcessSample sample(root);
    return Service{sample, {sample}};
}

// An application with its main process (and helpers), this user's.
inline ApplicationGroup applicationGroup(int offset, const std::string &name, double cpu, std::uint64_t memory,
                                         int helpers = 0) {
    ApplicationDescriptor descriptor{"/opt/" + name, name, name, pidAt(offset),
                                     ProcessSample(processFields(offset, name)).id.start};
    ApplicationGroup group;
    group.id = "app:" + descriptor.bundlePath;
    group.name = name;
    group.subtitle = std::to_string(helpers + 1) + (helpers == 0 ? " process" : " processes");
    group.kind = GroupKind::application;
    group.application = descriptor;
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

// A project group over processes (its servers come with the snapshot).
inline ApplicationGroup projectGroup(const std::string &name, std::vector<ProcessSample> processes,
                                     std::string subtitle = "main") {
    ApplicationGroup group;
    group.project = projectNamed(name);
    group.id = "project:" + group.project->root;
    group.name = name;
    group.subtitle = std::move(subtitle);
    group.kind = GroupKind::project;
    group.processes = std::move(processes);
    return group;
}

inline ApplicationGroup systemGroup(int offset, double cpu = 3) {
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

// One process of nobody's: stoppable when it is a development process.
inline ApplicationGroup unassignedGroup(int offset, const std::string &name, std::vector<std::string> arguments,
                                        double cpu = 1) {
    ProcessSample::Fields fields = processFields(offset, name);
    fields.arguments = std::move(arguments);
    fields.averageCPU = fields.cpu = cpu;
    fields.memory = 40ull << 20;
    ApplicationGroup group;
    ProcessSample sample(fields);
    group.id = "process:" + sample.id.id();
    group.name = name;
    group.subtitle = "Background process";
    group.kind = GroupKind::unassigned;
    group.processes.push_back(sample);
    return group;
}

// The groups' and servers' processes, each once, with the groups and servers.
inline MonitorSnapshot snapshotOf(std::vector<ApplicationGroup> groups, std::vector<Service> services = {},
                                  std::vector<Finding> findings = {}, int cores = 8) {
    MonitorSnapshot::Fields fields;
    fields.date = Date::fromUnix(nowUnix - 1);
    fields.logicalCores = cores;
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
    fields.groups = std::move(groups);
    fields.services = std::move(services);
    fields.findings = std::move(findings);
    return MonitorSnapshot(std::move(fields));
}

// Credits a group's processes to an agent.
inline ApplicationGroup creditedTo(ApplicationGroup group, const std::string &agent) {
    for (ProcessSample &process : group.processes)
        process.attribution = Attribution{agent, ProcessIdentity{boot, 2, 1}, Confidence::observed, "test", {}};
    return group;
}

// What the pictures of the pages show: applications, a project with two
// servers of which one is another user's, a project without servers, the
// system, a process of nobody's and a server without a project.
struct PictureData {
    std::vector<ApplicationGroup> groups;
    std::vector<Service> services;
};

// An idle shell of this user's.
inline ProcessSample shell(int offset) {
    ProcessSample::Fields fields = processFields(offset, "zsh");
    fields.averageCPU = fields.cpu = 0.1;
    fields.memory = 6ull << 20;
    return ProcessSample(fields);
}

inline PictureData pictureData() {
    Service vite = server({.offset = 40,
                           .arguments = {"node", "vite"},
                           .project = "web",
                           .ports = {5173},
                           .cpu = 38,
                           .memory = 210ull << 20,
                           .minutesAgo = 95});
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
    data.services = {vite, api, loose};
    return data;
}

// The machine's own readings the page pictures show: 32 GB installed, RAM
// and swap in use, and two fans at about rpm, their level as the fan machine
// holds it after a minute of such readings.
inline void addMachineReadings(MonitorSnapshot &snapshot, std::uint64_t usedRAM, std::uint64_t swapUsed, double rpm) {
    snapshot.physicalMemory = 32ull << 30;
    snapshot.systemMemory = SystemMemorySnapshot{usedRAM, usedRAM / 8, swapUsed};
    const std::vector<Fan> fans = {Fan{0, rpm, 6000}, Fan{1, std::round(rpm * 0.92), 6000}};
    FanStateMachine machine;
    for (double ago : {60.0, 30.0, 0.0})
        snapshot.fans = machine.update(fans, FanAvailability::available, snapshot.date - ago);
}

// What a tooltip shows: Qt reads it as rich text only when it looks like markup.
inline QString shownToolTip(const QWidget &widget) {
    QString tip = widget.toolTip();
    return Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
}

// A host that paints a palette colour behind its children, as the page or
// card they sit on would.
class Backdrop : public QWidget {
public:
    explicit Backdrop(AdaptiveColor color = Palette::canvas) : m_color(std::move(color)) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), m_color.in(this));
    }

private:
    AdaptiveColor m_color;
};

// Lays widget out as on screen, then hides it again: a lazy list builds the
// rows of its final size before a picture is taken, not while it is drawn.
inline void layOut(QWidget &widget) {
    widget.show();
    QCoreApplication::processEvents();
    widget.hide();
}

// Writes widget, at its current size, as NAME-light.png and NAME-dark.png
// under the lists pictures.
inline void writePictures(QWidget &widget, const std::string &name) {
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Palette::setScheme(&widget, scheme);
        std::string file = "lists/" + name + (scheme == ColorScheme::light ? "-light.png" : "-dark.png");
        EXPECT_TRUE(PreviewRenderer::write(widget, QString::fromStdString(testOutputPath(file).string()), 2)) << file;
    }
}

} // namespace caldrix::lists
