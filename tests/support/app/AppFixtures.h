#pragma once

// What the app's view tests share: English and light for each test, a live
// store over fakes that is never started, and snapshots built around this
// test's own uid and pid, as the store's stop rules read them.

#include "app/components/Palette.h"
#include "app/render/PreviewRenderer.h"
#include "app/store/CaldrixStore.h"
#include "app/text/AppLocalization.h"
#include "core/monitor/FanStateMachine.h"
#include "core/monitor/MonitorSnapshot.h"
#include "FixtureTree.h"
#include "InterfaceDefaults.h"
#include "platform/Appearance.h"
#include "platform/UserDefaults.h"
#include "StoreFakes.h"
#include "TestOutput.h"
#include "WidgetEvents.h"

#include <cmath>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QTextDocumentFragment>
#include <QWidget>
#include <string>
#include <unistd.h>
#include <vector>

namespace caldrix::fixtures {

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

std::uint32_t ownUid();
std::int32_t ownPid();
// Fake pids kept clear of this program's own.
std::int32_t pidAt(int offset);

// A process of this user started minutesAgo before nowUnix, and offset
// microseconds more, so starts never repeat and ages read whole minutes.
ProcessSample::Fields processFields(int offset, std::string name, double minutesAgo = 60);

Project projectNamed(const std::string &name);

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

Service server(const ServerSpec &spec);

// An application with its main process (and helpers), this user's.
ApplicationGroup applicationGroup(int offset, const std::string &name, double cpu, std::uint64_t memory,
                                  int helpers = 0);

// A project group over processes (its servers come with the snapshot).
ApplicationGroup projectGroup(const std::string &name, std::vector<ProcessSample> processes,
                              std::string subtitle = "main");

ApplicationGroup systemGroup(int offset, double cpu = 3);

// One process of nobody's: stoppable when it is a development process.
ApplicationGroup unassignedGroup(int offset, const std::string &name, std::vector<std::string> arguments,
                                 double cpu = 1);

// The groups' and servers' processes, each once, with the groups and servers.
MonitorSnapshot snapshotOf(std::vector<ApplicationGroup> groups, std::vector<Service> services = {},
                           std::vector<Finding> findings = {}, int cores = 8);

// Credits a group's processes to an agent.
ApplicationGroup creditedTo(ApplicationGroup group, const std::string &agent);

// What the pictures of the pages show: applications, a project with two
// servers of which one is another user's, a project without servers, the
// system, a process of nobody's and a server without a project.
struct PictureData {
    std::vector<ApplicationGroup> groups;
    std::vector<Service> services;
};

// An idle shell of this user's.
ProcessSample shell(int offset);

PictureData pictureData();

// The machine's own readings the page pictures show: 32 GB installed, RAM
// and swap in use, and two fans at about rpm, their level as the fan machine
// holds it after a minute of such readings.
void addMachineReadings(MonitorSnapshot &snapshot, std::uint64_t usedRAM, std::uint64_t swapUsed, double rpm);

// What a tooltip shows: Qt reads it as rich text only when it looks like markup.
QString shownToolTip(const QWidget &widget);

// A host that paints a palette colour behind its children, as the page or
// card they sit on would.
class Backdrop : public QWidget {
public:
    explicit Backdrop(AdaptiveColor color = Palette::canvas) : m_color(std::move(color)) {}

protected:
    void paintEvent(QPaintEvent *) override;

private:
    AdaptiveColor m_color;
};

// While it lives, application rows show icons as on a desktop with the
// fixture applications installed (Figma, Firefox and Cursor of the preview
// snapshot): their desktop entries name icons of a test theme of our own
// drawings (tests/support/icons), found through the program's own icon
// lookup. Icons fetched before or after come from the machine as usual.
class FixtureIcons {
public:
    FixtureIcons();
    ~FixtureIcons();
    FixtureIcons(const FixtureIcons &) = delete;
    FixtureIcons &operator=(const FixtureIcons &) = delete;

private:
    QStringList m_searchPaths;
    QString m_theme;
};

// Lays widget out as on screen, then hides it again: a lazy list builds the
// rows of its final size before a picture is taken, not while it is drawn.
void layOut(QWidget &widget);

} // namespace caldrix::fixtures
