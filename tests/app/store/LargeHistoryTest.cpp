// The largest history.json the program reads, filled with one kind of entry
// each time, under the real engine and the real window: the window shows the
// first pass and the saved history within a second of work more than without
// it, and the process stays small while it does.

#include "app/mainwindow/views/MainWindow.h"
#include "app/shell/RegisterScenes.h"
#include "core/base/AtomicFile.h"
#include "EventLoop.h"
#include "FixtureTree.h"
#include "InterfaceDefaults.h"
#include "LargestHistory.h"
#include "probe/cx_probe.h"
#include "ProcessStatus.h"
#include "StoreFakes.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <malloc.h>
#include <memory>
#include <QApplication>
#include <QTimer>
#include <string>
#include <unistd.h>

namespace caldrix {
namespace {

using namespace std::chrono_literals;

double processCPUSeconds() {
    timespec time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

bool sanitized() {
    return std::getenv("CALDRIX_SANITIZED") != nullptr;
}

struct LargeCase {
    const char *name;
    largest::Add add;
    // What the window's store holds once the history reached it.
    std::function<std::size_t(const CaldrixStore &)> shown;
};

void PrintTo(const LargeCase &c, std::ostream *stream) {
    *stream << c.name;
}

class LargeHistory : public ::testing::TestWithParam<LargeCase> {
protected:
    // The engine reads a fixture process tree, not the host's: a pass over
    // thousands of the host's processes would be charged to the history.
    void SetUp() override {
        tree.write("root/proc/stat", "btime 1700000000\n");
        for (int pid : {300, 301}) {
            std::string folder = "root/proc/" + std::to_string(pid) + "/";
            tree.write(folder + "stat", std::to_string(pid) +
                                            " (worker) S 1 1 1 0 -1 4194560 0 0 0 0 5 5 0 0 20 0 1 0 " +
                                            std::to_string(pid * 10) + " 0 0\n");
            tree.write(folder + "status", "Name:\tworker\nUid:\t1000\t1000\t1000\t1000\nRssAnon:\t4 kB\n");
            tree.makeLink(folder + "exe", "/usr/bin/worker");
        }
        ASSERT_EQ(cx_set_root(tree.path("root").c_str()), 0);
    }
    void TearDown() override { cx_set_root(nullptr); }

    InterfaceDefaults interface;
    FixtureTree tree;
    UserDefaults defaults{settingsAt(tree.path("Caldrix.conf"))};
    UserDefaults languageDefaults{settingsAt(tree.path("Language.conf"))};
    AppLocalization localization{{}, languageDefaults, untranslated};
    AppUpdater updater;
};

TEST_P(LargeHistory, TheWindowStartsWithinASecondAndUnder150MB) {
    const LargeCase &c = GetParam();
    std::size_t count = 0;
    {
        largest::History history = largest::of(c.add, Date::now());
        ASSERT_GT(history.bytes.size(), EngineState::archiveCap - 4096);
        atomicFile::createFolders(tree.path("data"));
        atomicFile::write(tree.path("data/history.json"), history.bytes);
        count = history.count;
    }
    SceneRegistry scenes;
    registerScenes(scenes);
    auto services = [&] {
        StoreServices made;
        made.defaults = &defaults;
        made.updater = &updater;
        made.login = std::make_shared<ScriptedLogin>();
        made.permission = std::make_shared<FakePermission>();
        made.sleepWake = std::make_shared<QuietSleepWake>();
        made.localization = &localization;
        made.visibleUI = [] { return true; };
        made.applicationMatching = [] { return ApplicationMatching{}; };
        made.applicationsMatched = [](const std::vector<ApplicationDescriptor> &) {};
        made.stopApplicationCatalog = [] {};
        return made;
    };
    {
        // Qt's first window in a process loads fonts and styles that the
        // program pays for with any history: a preview window takes them
        // first, so the time below is this history's window.
        CaldrixStore preview(MonitorSnapshot(MonitorSnapshot::Fields{}), std::nullopt, services());
        MainWindow window(preview, scenes, nullptr);
        window.show();
        turnEventsFor(100ms);
    }

    // A window's start over a data folder: ready once the first pass and the
    // history are in the store; its cost in this process's CPU seconds.
    struct Start {
        bool ready = false;
        double seconds = 0;
    };
    auto start = [&](const std::filesystem::path &data, std::function<bool(const CaldrixStore &)> shown) {
        double before = processCPUSeconds();
        auto store = std::make_unique<CaldrixStore>(std::nullopt, data.string(), services());
        store->setHasOnboarded(true);
        store->start();
        auto window = std::make_unique<MainWindow>(*store, scenes, nullptr);
        window->show();
        Start started;
        started.ready =
            waitUntil([&] { return !store->snapshot.get().processes.empty() && (!shown || shown(*store)); }, 60s);
        started.seconds = processCPUSeconds() - before;
        window.reset();
        store->shutDown();
        return started;
    };

    // The peak counts from here, once the fixture's own memory went back.
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    Start large =
        start(tree.path("data"), [&](const CaldrixStore &store) { return !c.shown || c.shown(store) == count; });
    long peak = statusKibibytes("VmHWM");
    ASSERT_TRUE(large.ready) << "the first pass or the history never reached the window";
    // The same start without a history, in the same load: what the history
    // adds. CPU time, so a busy host's waits for a core do not count.
    Start empty = start(tree.path("empty"), {});
    ASSERT_TRUE(empty.ready);

    // A busy host stretches even CPU time: the window takes more passes, and
    // each redraws, before the history is in.
    double took = large.seconds - empty.seconds;
    EXPECT_LT(took, (sanitized() ? 20.0 : 1.0) * hostCrowding()) << "CPU seconds the history adds to the start";
    if (!sanitized()) { // the sanitizers' shadow memory counts as resident
        EXPECT_LT(peak, 150 * 1024) << "kibibytes resident at the peak";
    }
    RecordProperty("seconds", std::to_string(took));
    RecordProperty("peakKibibytes", std::to_string(peak));
}

INSTANTIATE_TEST_SUITE_P(
    , LargeHistory,
    ::testing::Values(LargeCase{"attributions", largest::attribution, {}},
                      LargeCase{"actions", largest::action,
                                [](const CaldrixStore &store) { return store.actions.get().size(); }},
                      LargeCase{"ignoredKeys", largest::ignored,
                                [](const CaldrixStore &store) { return store.ignored.get().size(); }}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace caldrix
