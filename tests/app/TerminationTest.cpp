#include "app/scenes/LaunchPresentation.h"
#include "app/shell/ApplicationDelegate.h"
#include "core/flame/FlameArchive.h"
#include "FixtureTree.h"
#include "OffscreenApplication.h"
#include "platform/SignalBridge.h"
#include "ProgramRun.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char **environ;

namespace caldrix {
namespace {

using namespace std::chrono_literals;

// Hooks that only note that they ran, in one log.
DelegateHooks terminationHooks(std::vector<std::string> &log) {
    DelegateHooks hooks;
    hooks.saveCollection = [&log] { log.push_back("save"); };
    hooks.cancelWholeDisk = [&log] { log.push_back("cancel"); };
    hooks.discardIndex = [&log] { log.push_back("discard"); };
    return hooks;
}

const std::vector<std::string> terminationSteps{"save", "cancel", "discard"};

// One application for the process, made only after the termination signals
// are blocked, so that no thread Qt starts can take them instead of the
// bridge's signalfd.
QApplication &application() {
    SignalBridge::blockTerminationSignals();
    return offscreenApplication();
}

TEST(Termination, TerminatingTwiceRunsTheStepsOnce) {
    std::vector<std::string> log;
    LaunchPresentation presentation;
    ApplicationDelegate delegate({}, terminationHooks(log), presentation);
    delegate.willTerminate();
    delegate.willTerminate();
    EXPECT_EQ(log, terminationSteps);
}

TEST(Termination, SignalsQuitTheLoopThroughTheTerminationSteps) {
    struct Case {
        const char *name;
        std::vector<int> raised;
    };
    const Case cases[] = {
        {"SIGTERM", {SIGTERM}},
        {"SIGINT", {SIGINT}},
        {"SIGTERM then SIGINT", {SIGTERM, SIGINT}},
    };
    QApplication &app = application();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        LaunchPresentation presentation;
        ApplicationDelegate delegate({}, terminationHooks(log), presentation);
        delegate.attach(app);
        {
            SignalBridge bridge([] { QCoreApplication::quit(); });
            EXPECT_TRUE(bridge.listening());
            QObject context;
            QTimer::singleShot(0, &context, [&c] {
                for (int signal : c.raised)
                    raise(signal);
            });
            // Deadline guard: a signal that never reaches the loop fails the
            // case instead of hanging the test.
            QTimer::singleShot(10s, &context, [] { QCoreApplication::exit(1); });
            EXPECT_EQ(app.exec(), 0);
        }
        EXPECT_EQ(log, terminationSteps);
        // The connections outlive this delegate; the next case brings its own.
        QObject::disconnect(&app, &QCoreApplication::aboutToQuit, nullptr, nullptr);
        QObject::disconnect(&app, &QGuiApplication::applicationStateChanged, nullptr, nullptr);
    }
}

TEST(Termination, SignalsHaveTheirDefaultActionsAgainOnceTheBridgeIsGone) {
    application();
    auto blocked = [](int signal) {
        sigset_t current;
        pthread_sigmask(SIG_SETMASK, nullptr, &current);
        return sigismember(&current, signal) == 1;
    };
    {
        SignalBridge bridge([] {});
        EXPECT_TRUE(blocked(SIGTERM));
        EXPECT_TRUE(blocked(SIGINT));
    }
    EXPECT_FALSE(blocked(SIGTERM)) << "a later SIGTERM would be ignored for good";
    EXPECT_FALSE(blocked(SIGINT));
    SignalBridge::blockTerminationSignals(); // as the other cases expect
}

TEST(Termination, TheProgramQuitsCleanlyOnATerminationSignal) {
    struct Case {
        const char *name;
        int signal;
        // A signal may come while the program is still starting, before its
        // loop and the bridge exist, or once it runs. The running state has
        // no outward sign to wait for, so that case gives launching a second.
        std::chrono::milliseconds settle;
    };
    const Case cases[] = {
        {"SIGTERM as soon as it is up", SIGTERM, 0ms},
        {"SIGINT as soon as it is up", SIGINT, 0ms},
        {"SIGTERM while it runs", SIGTERM, 1s},
        {"SIGINT while it runs", SIGINT, 1s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FixtureTree tree;
        Date launched = Date::now();
        ProgramRun run(tree, CALDRIX_PATH);
        ASSERT_EQ(run.failure(), "");
        ASSERT_TRUE(run.waitUntilUp()) << "the program did not come up (" << describeStatus(run.status())
                                       << "); it wrote:\n"
                                       << run.output();
        std::this_thread::sleep_for(c.settle);
        ASSERT_EQ(kill(run.pid(), c.signal), 0);
        // Deadline guard only: an ignored or lost signal would leave it
        // running, while a sanitized pass over a crowded host may take seconds.
        ASSERT_TRUE(run.reapedWithin(60s)) << "still running; it wrote:\n" << run.output();
        EXPECT_EQ(describeStatus(run.status()), "exit status 0") << "it wrote:\n" << run.output();

        // The termination steps wrote the flame collection of this run.
        std::ifstream file(tree.path("data/Caldrix/flame-collection.json"), std::ios::binary);
        ASSERT_TRUE(file.is_open()) << "no collection; it wrote:\n" << run.output();
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        FlameArchive archive = FlameArchive::decode(bytes);
        EXPECT_EQ(archive.schema, 1);
        EXPECT_GE(archive.started, launched);
        EXPECT_LE(archive.started, Date::now());
    }
}

TEST(Termination, ASignalDuringADesktopEntriesLoadEndsTheProgramAtOnce) {
    FixtureTree tree;
    // Twenty thousand entries whose programs are looked up along a long PATH
    // keep the catalogue's worker loading for far longer than the bound
    // below, also on a quiet machine; a busy one only stretches the load.
    for (int index = 0; index < 20000; ++index)
        tree.write("data/applications/app" + std::to_string(index) + ".desktop",
                   "[Desktop Entry]\nType=Application\nName=App\nExec=program-" + std::to_string(index) + "\n");
    std::string path;
    for (int index = 0; index < 400; ++index)
        path += tree.path("missing/" + std::to_string(index)).string() + ":";
    ProgramRun run(tree, CALDRIX_PATH,
                   {"PATH=" + path + "/usr/bin:/bin", "XDG_DATA_DIRS=" + tree.path("none").string()});
    ASSERT_EQ(run.failure(), "");
    ASSERT_TRUE(run.waitUntilUp()) << "it wrote:\n" << run.output();
    std::this_thread::sleep_for(300ms); // the first pass has started the load
    auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(run.pid(), SIGTERM), 0);
    ASSERT_TRUE(run.reapedWithin(30s)) << "still running; it wrote:\n" << run.output();
    // Generous, still a fraction of the load; a crowded host stretches both.
    auto bound = std::chrono::milliseconds(
        static_cast<long>((std::getenv("CALDRIX_SANITIZED") == nullptr ? 4000 : 8000) * hostCrowding()));
    EXPECT_LT(std::chrono::steady_clock::now() - sent, bound) << "waited for the whole load";
    EXPECT_EQ(describeStatus(run.status()), "exit status 0") << "it wrote:\n" << run.output();
}

// "Max open files" soft limit of a running process.
std::optional<unsigned long long> openFilesLimit(pid_t pid) {
    std::ifstream stream("/proc/" + std::to_string(pid) + "/limits");
    std::string line;
    while (std::getline(stream, line))
        if (line.rfind("Max open files", 0) == 0)
            return std::stoull(line.substr(std::string("Max open files").size()));
    return std::nullopt;
}

TEST(FileLimit, TheProgramRunsWithARaisedSoftLimit) {
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // Started with a low soft limit, as a desktop session often starts it.
    rlimit low{std::min<rlim_t>(limit.rlim_cur, 512), limit.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    FixtureTree tree;
    ProgramRun run(tree, CALDRIX_PATH);
    setrlimit(RLIMIT_NOFILE, &limit);
    ASSERT_EQ(run.failure(), "");
    ASSERT_TRUE(run.waitUntilUp()) << "it wrote:\n" << run.output();
    // Raised before the first thread, so settled once the program is up.
    std::optional<unsigned long long> soft = openFilesLimit(run.pid());
    ASSERT_TRUE(soft.has_value());
    EXPECT_GE(*soft, std::min<unsigned long long>(limit.rlim_max, 65536));
    kill(run.pid(), SIGTERM);
    EXPECT_TRUE(run.reapedWithin(60s)) << run.output();
}

} // namespace
} // namespace caldrix
