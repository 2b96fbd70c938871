#include "shell/ApplicationDelegate.h"
#include "shell/LaunchPresentation.h"
#include "SignalBridge.h"

#include "FixtureTree.h"
#include "OffscreenApplication.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/resource.h>
#include <initializer_list>
#include <iterator>
#include <spawn.h>
#include <string>
#include <string_view>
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

// The program started as a desktop session would start it: signals unblocked
// and at their default actions whatever this process did with them, its
// folders in a fixture tree, and no session bus to reach.
class ProgramRun {
public:
    // extra: environment entries that replace the program's own.
    explicit ProgramRun(const FixtureTree &tree, const std::vector<std::string> &extra = {})
        : m_outputFile(tree.path("output").string()) {
        std::filesystem::create_directories(tree.path("runtime"));
        std::filesystem::permissions(tree.path("runtime"), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        for (const char *folder : {"config", "data", "cache", "home"})
            std::filesystem::create_directories(tree.path(folder));
        std::vector<std::string> given{
            "QT_QPA_PLATFORM=offscreen",
            "XDG_CONFIG_HOME=" + tree.path("config").string(),
            "XDG_DATA_HOME=" + tree.path("data").string(),
            "XDG_CACHE_HOME=" + tree.path("cache").string(),
            "XDG_RUNTIME_DIR=" + tree.path("runtime").string(),
            "HOME=" + tree.path("home").string(),
        };
        given.insert(given.end(), extra.begin(), extra.end());
        auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
        std::vector<char *> envp;
        for (char **entry = environ; *entry != nullptr; ++entry) {
            std::string_view name = nameOf(*entry);
            bool replaced = name == "DBUS_SESSION_BUS_ADDRESS";
            for (const std::string &entryGiven : given)
                replaced = replaced || nameOf(entryGiven) == name;
            if (!replaced)
                envp.push_back(*entry);
        }
        for (std::string &entry : given)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        sigset_t termination;
        sigemptyset(&termination);
        sigaddset(&termination, SIGTERM);
        sigaddset(&termination, SIGINT);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &termination);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, m_outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
        std::string program = CALDRIX_PATH;
        char *argv[] = {program.data(), nullptr};
        int error = posix_spawn(&m_pid, program.c_str(), &files, &attributes, argv, envp.data());
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attributes);
        if (error != 0) {
            m_pid = -1;
            m_failure = std::string("cannot start the program: ") + std::strerror(error);
        }
    }

    ~ProgramRun() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    ProgramRun(const ProgramRun &) = delete;
    ProgramRun &operator=(const ProgramRun &) = delete;

    pid_t pid() const { return m_pid; }
    const std::string &failure() const { return m_failure; }

    // Up: the application object has started Qt's threads. The program
    // blocks the termination signals before that object exists, so from then
    // on a signal is the program's own to handle. Polling for it sends the
    // signal neither before that point, as a guessed sleep might on a loaded
    // machine, nor needlessly late.
    bool waitUntilUp() {
        auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (reapedWithin(0ms))
                return false;
            std::ifstream stream("/proc/" + std::to_string(m_pid) + "/status");
            std::string line;
            while (std::getline(stream, line)) {
                if (line.rfind("Threads:", 0) == 0 && std::stoi(line.substr(8)) > 1)
                    return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // Reaps the program when it ends within the time given.
    bool reapedWithin(std::chrono::milliseconds time) {
        if (m_pid <= 0)
            return true;
        auto deadline = std::chrono::steady_clock::now() + time;
        for (;;) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                m_status = status;
                return true;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(10ms);
        }
    }

    int status() const { return m_status; }

    std::string output() const {
        std::ifstream stream(m_outputFile, std::ios::binary);
        return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    }

private:
    std::string m_outputFile;
    pid_t m_pid = -1;
    int m_status = -1;
    std::string m_failure;
};

std::string describe(int status) {
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("killed by ") + strsignal(WTERMSIG(status));
    return "wait status " + std::to_string(status);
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
        ProgramRun run(tree);
        ASSERT_EQ(run.failure(), "");
        ASSERT_TRUE(run.waitUntilUp()) << "the program did not come up (" << describe(run.status())
                                       << "); it wrote:\n"
                                       << run.output();
        std::this_thread::sleep_for(c.settle);
        ASSERT_EQ(kill(run.pid(), c.signal), 0);
        // Deadline guard only: an ignored or lost signal would leave it running.
        ASSERT_TRUE(run.reapedWithin(5s)) << "still running; it wrote:\n" << run.output();
        EXPECT_EQ(describe(run.status()), "exit status 0") << "it wrote:\n" << run.output();
    }
}

TEST(Termination, ASignalDuringADesktopEntriesLoadEndsTheProgramAtOnce) {
    FixtureTree tree;
    // Thousands of entries whose programs are looked up along a long PATH
    // keep the catalogue's worker loading for seconds.
    for (int index = 0; index < 4000; ++index)
        tree.write("data/applications/app" + std::to_string(index) + ".desktop",
                   "[Desktop Entry]\nType=Application\nName=App\nExec=program-" + std::to_string(index) + "\n");
    std::string path;
    for (int index = 0; index < 400; ++index)
        path += tree.path("missing/" + std::to_string(index)).string() + ":";
    ProgramRun run(tree, {"PATH=" + path + "/usr/bin:/bin", "XDG_DATA_DIRS=" + tree.path("none").string()});
    ASSERT_EQ(run.failure(), "");
    ASSERT_TRUE(run.waitUntilUp()) << "it wrote:\n" << run.output();
    std::this_thread::sleep_for(300ms); // the first pass has started the load
    auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(run.pid(), SIGTERM), 0);
    ASSERT_TRUE(run.reapedWithin(5s)) << "still running; it wrote:\n" << run.output();
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 1s) << "waited for the whole load";
    EXPECT_EQ(describe(run.status()), "exit status 0") << "it wrote:\n" << run.output();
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
    ProgramRun run(tree);
    setrlimit(RLIMIT_NOFILE, &limit);
    ASSERT_EQ(run.failure(), "");
    ASSERT_TRUE(run.waitUntilUp()) << "it wrote:\n" << run.output();
    // Raised before the first thread, so settled once the program is up.
    std::optional<unsigned long long> soft = openFilesLimit(run.pid());
    ASSERT_TRUE(soft.has_value());
    EXPECT_GE(*soft, std::min<unsigned long long>(limit.rlim_max, 65536));
    kill(run.pid(), SIGTERM);
    EXPECT_TRUE(run.reapedWithin(5s));
}

} // namespace
} // namespace caldrix
