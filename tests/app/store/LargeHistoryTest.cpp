// The largest history.json the program reads, filled with one kind of entry
// each time, under the real engine and the real window: the window shows the
// first pass and the saved history within a second, and the process stays
// small while it does.

#include "app/mainwindow/views/MainWindow.h"
#include "app/shell/RegisterScenes.h"
#include "core/base/AtomicFile.h"
#include "FixtureTree.h"
#include "InterfaceDefaults.h"
#include "LargestHistory.h"
#include "ProcessStatus.h"
#include "StoreFakes.h"

#include <chrono>
#include <cstdlib>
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
        spinFor(100ms);
    }

    // The peak counts from here, once the fixture's own memory went back.
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    auto started = std::chrono::steady_clock::now();
    auto store = std::make_unique<CaldrixStore>(std::nullopt, tree.path("data").string(), services());
    store->setHasOnboarded(true);
    store->start();
    auto window = std::make_unique<MainWindow>(*store, scenes, nullptr);
    window->show();
    bool ready =
        spinUntil([&] { return !store->snapshot.get().processes.empty() && (!c.shown || c.shown(*store) == count); },
                  sanitized() ? 60s : 5s);
    auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    long peak = statusKibibytes("VmHWM");
    ASSERT_TRUE(ready) << "the first pass or the history never reached the window";

    EXPECT_LT(took, sanitized() ? 20.0 : 1.0) << "seconds to the window";
    if (!sanitized()) { // the sanitizers' shadow memory counts as resident
        EXPECT_LT(peak, 150 * 1024) << "kibibytes resident at the peak";
    }
    RecordProperty("seconds", std::to_string(took));
    RecordProperty("peakKibibytes", std::to_string(peak));
    window.reset();
    store->shutDown();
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
