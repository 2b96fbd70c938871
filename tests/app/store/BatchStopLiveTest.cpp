// Batch stop of real processes, end to end: the store's own engine samples
// them, the system's running applications quit the fixture applications
// (copies of sleep, each with its own desktop entry) and the engine signals
// the development servers ("node", a copy of the shell, listening on loopback
// in a git project, with a worker below it).
#include "app/store/CaldrixStore.h"
#include "app/text/AppLocalization.h"
#include "ChildProcess.h"
#include "core/base/SystemText.h"
#include "core/base/WallClock.h"
#include "EventLoop.h"
#include "FixtureTree.h"
#include "platform/ApplicationCatalog.h"
#include "platform/RunningApplication.h"
#include "platform/SleepWake.h"
#include "platform/UserDefaults.h"
#include "probe/cx_probe.h"
#include "ScopedEnv.h"
#include "StoreFakes.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <poll.h>
#include <QEventLoop>
#include <QTimer>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace caldrix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Bit of sig in a /proc status mask line such as "SigIgn:".
bool procStatusMaskHas(pid_t pid, const std::string &field, int sig) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field + ":"))
            return (std::stoull(line.substr(field.size() + 1), nullptr, 16) >> (sig - 1)) & 1u;
    return false;
}

bool running(pid_t pid) {
    return kill(pid, 0) == 0 && cx_exited(pid) == 0;
}

// Exited, reaped or not; for processes the test cannot reap itself.
bool ended(pid_t pid) {
    return cx_exited(pid) == 1 || (kill(pid, 0) != 0 && errno == ESRCH);
}

int signalOf(int status) {
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// A development server as the engine finds one: "node" working in a git
// project, holding a loopback listener as descriptor 3, and a worker below it
// that closed the listener. The server's shell waits on a FIFO nobody writes
// to, so only a signal ends it, never its worker's exit.
class DevServer {
public:
    struct Programs {
        std::string node;
        std::string worker;
        std::string hold;
    };

    DevServer(const Programs &programs, const std::string &project, bool workerIgnoresTerm) {
        int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener < 0)
            throw std::runtime_error("no socket");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(listener, 4) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            close(listener);
            throw std::runtime_error("no loopback listener");
        }
        m_port = ntohs(address.sin_port);

        static const char *const script = "hold=$1 worker=$2 ignore=$3\n"
                                          "(\n"
                                          "  if [ \"$ignore\" = ignore ]; then trap '' TERM; fi\n"
                                          "  exec \"$worker\" 60 3>&-\n"
                                          ") &\n"
                                          "echo $!\n"
                                          "while :; do read line < \"$hold\"; done\n";
        std::vector<std::string> arguments = {programs.node,
                                              "-c",
                                              script,
                                              "node",
                                              programs.hold,
                                              programs.worker,
                                              workerIgnoresTerm ? "ignore" : "default"};
        std::vector<char *> argv;
        for (std::string &argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        int output[2];
        if (pipe2(output, O_CLOEXEC) != 0) {
            close(listener);
            throw std::runtime_error("pipe failed");
        }
        m_pid = fork();
        if (m_pid == 0) {
            // Async-signal-safe calls only: the test has threads.
            if (chdir(project.c_str()) != 0)
                _exit(126);
            dup2(output[1], STDOUT_FILENO);
            if (listener == 3)
                fcntl(3, F_SETFD, 0);
            else
                dup2(listener, 3);
            execve(argv[0], argv.data(), environ);
            _exit(127);
        }
        close(output[1]);
        close(listener);
        if (m_pid < 0) {
            close(output[0]);
            throw std::runtime_error("fork failed");
        }
        std::string line = readLine(output[0]);
        close(output[0]);
        try {
            m_worker = std::atoi(line.c_str());
            if (m_worker <= 1)
                throw std::runtime_error("the server did not name its worker");
            std::string exe = "/proc/" + std::to_string(m_worker) + "/exe";
            std::string wanted = realPath(programs.worker);
            if (!waitUntil([&] { return realPath(exe) == wanted; }, 5s))
                throw std::runtime_error("the worker never ran");
            std::uint32_t uid = 0;
            if (cx_identity(m_worker, &m_workerStart, &uid) != 0)
                throw std::runtime_error("the worker cannot be read");
        } catch (...) {
            // No destructor runs for a half-made server.
            m_worker = -1;
            kill(m_pid, SIGKILL);
            wait();
            throw;
        }
    }

    ~DevServer() {
        // The worker is not the test's child: signalled only while it is still
        // the process that was started.
        if (m_worker > 1)
            cx_signal_checked(m_worker, m_workerStart, static_cast<std::uint32_t>(getuid()), SIGKILL);
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            wait();
        }
    }
    DevServer(const DevServer &) = delete;
    DevServer &operator=(const DevServer &) = delete;

    pid_t pid() const { return m_pid; }
    pid_t worker() const { return m_worker; }
    int port() const { return m_port; }

    // Reaps the server; its wait status.
    int wait() {
        int status = 0;
        if (m_pid <= 0)
            return status;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
        return status;
    }

private:
    static std::string readLine(int fd) {
        std::string text;
        auto deadline = std::chrono::steady_clock::now() + 5s;
        while (text.find('\n') == std::string::npos) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd entry{fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0)
                break;
            char chunk[64];
            ssize_t count = read(fd, chunk, sizeof chunk);
            if (count <= 0)
                break;
            text.append(chunk, static_cast<std::size_t>(count));
        }
        return text;
    }

    pid_t m_pid = -1;
    pid_t m_worker = -1;
    std::uint64_t m_workerStart = 0;
    int m_port = 0;
};

struct HistoryLine {
    std::string title;
    std::string detail;
    friend bool operator==(const HistoryLine &, const HistoryLine &) = default;
};

void PrintTo(const HistoryLine &line, std::ostream *out) {
    *out << '"' << line.title << "\" / \"" << line.detail << '"';
}

// The dates a run began between: read just before and just after its call.
struct RunStart {
    double earliest; // unix seconds
    double latest;
};

::testing::AssertionResult datedAtStart(double date, const RunStart &start) {
    if (date >= start.earliest && date <= start.latest)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "dated " << date - start.earliest << " s after the run began";
}

class BatchStopLive : public ::testing::Test {
protected:
    void SetUp() override {
        if (access("/proc/self/stat", R_OK) != 0)
            GTEST_SKIP() << "no /proc";
        std::uint64_t start = 0;
        std::uint32_t uid = 0;
        if (cx_identity(getpid(), &start, &uid) != 0 || cx_boot_time() == 0)
            GTEST_SKIP() << "the process probe cannot read this system";
        int pidfd = static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0u));
        if (pidfd < 0)
            GTEST_SKIP() << "pidfd_open unavailable";
        bool canSignal = syscall(SYS_pidfd_send_signal, pidfd, 0, nullptr, 0u) == 0;
        close(pidfd);
        if (!canSignal)
            GTEST_SKIP() << "pidfd_send_signal unavailable";
        // Children inherit both; the cases need SIGTERM to end them.
        if (procStatusMaskHas(getpid(), "SigBlk", SIGTERM) || procStatusMaskHas(getpid(), "SigIgn", SIGTERM))
            GTEST_SKIP() << "SIGTERM is blocked or ignored here";
        std::string sleep = realPath("/bin/sleep");
        if (sleep.empty())
            sleep = realPath("/usr/bin/sleep");
        shell = realPath("/bin/sh");
        if (sleep.empty() || shell.empty())
            GTEST_SKIP() << "no sleep or sh program";

        coreApplication();
        tree.makeFolder("bin");
        // Two instances of one install root are one application, so each
        // application the cases need has a program and an entry of its own.
        for (const std::string &program : sleepers) {
            fs::copy_file(sleep, tree.path("bin/" + program));
            tree.write("applications/" + program + ".desktop",
                       "[Desktop Entry]\nType=Application\nName=" + program + "\nExec=" + program + "\n");
        }
        fs::copy_file(sleep, tree.path("bin/worker"));
        fs::copy_file(shell, tree.path("bin/node"));
        for (const fs::directory_entry &program : fs::directory_iterator(tree.path("bin")))
            fs::permissions(program.path(), fs::perms::owner_all);
        programs = {realPath(tree.path("bin/node").string()), realPath(tree.path("bin/worker").string()),
                    tree.path("hold").string()};
        tree.makeFifo("hold");
        for (const char *folder : {"data", "xdg/data", "xdg/config", "xdg/cache"})
            tree.makeFolder(folder);
        environment.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", tree.path("xdg/data").c_str()));
        environment.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", tree.path("xdg/config").c_str()));
        environment.push_back(std::make_unique<ScopedEnv>("XDG_CACHE_HOME", tree.path("xdg/cache").c_str()));

        ApplicationCatalog::Environment catalogue;
        catalogue.procRoot = "/proc";
        catalogue.entries.folders = {tree.path("applications").string()};
        catalogue.entries.path = tree.path("bin").string() + ":/usr/bin:/bin";
        catalogue.uid = static_cast<std::uint32_t>(getuid());
        catalog = std::make_unique<ApplicationCatalog>(std::move(catalogue));
        catalog->loadNow();

        // The wall clock leaps ahead an hour after each run's start (see begin).
        wall.emplace([this] {
            std::chrono::duration<double> since1970 = std::chrono::system_clock::now().time_since_epoch();
            return Date::fromUnix(since1970.count() + wallShift.load());
        });

        StoreServices services;
        services.defaults = &defaults;
        services.login = std::make_shared<ScriptedLogin>();
        services.sleepWake = std::make_shared<QuietSleepWake>();
        services.visibleUI = [] { return false; };
        services.localization = &localization;
        services.applicationMatching = [this] { return catalog->matching(); };
        services.applicationsMatched = [](const std::vector<ApplicationDescriptor> &) {};
        services.stopApplicationCatalog = [] {};
        services.runningApplications = std::make_shared<SystemRunningApplications>(*catalog);
        // No makeEngine: the store makes its real engine over the data folder.
        store = std::make_unique<CaldrixStore>(std::nullopt, tree.path("data").string(), std::move(services));
        // Read the moment the run counts as over: its record must be saved by then.
        stoppingWatch = store->isBatchStopping.observe([this] {
            if (!store->isBatchStopping.get())
                historyAtEnd = history();
        });
    }

    void TearDown() override { store.reset(); } // joins the engine before the children go

    std::string pathOf(const std::string &program) const { return realPath(tree.path("bin/" + program).string()); }

    // An application sleeping a minute; with ignoresTerm it starts from a shell
    // that ignores SIGTERM, which the exec keeps.
    std::unique_ptr<ChildProcess> launchApplication(const std::string &program, bool ignoresTerm = false) {
        std::string path = pathOf(program);
        auto child = ignoresTerm ? std::make_unique<ChildProcess>(
                                       std::vector<std::string>{shell, "-c", "trap '' TERM; exec \"$0\" 60", path})
                                 : std::make_unique<ChildProcess>(std::vector<std::string>{path, "60"});
        // The catalogue matches the executable, and a pass matches each
        // identity once: no pass may see it before the exec.
        std::string exe = "/proc/" + std::to_string(child->pid()) + "/exe";
        EXPECT_TRUE(waitUntil([&] { return realPath(exe) == path; }, 5s)) << program << " never ran";
        EXPECT_EQ(procStatusMaskHas(child->pid(), "SigIgn", SIGTERM), ignoresTerm);
        return child;
    }

    // A server in its own git project (with a package.json) named name.
    std::unique_ptr<DevServer> startServer(const std::string &name, bool workerIgnoresTerm = false) {
        std::string project = "projects/" + name;
        tree.write(project + "/.git/HEAD", "ref: refs/heads/main\n");
        tree.write(project + "/package.json", "{\"name\": \"" + name + "\"}\n");
        return std::make_unique<DevServer>(programs, tree.path(project).string(), workerIgnoresTerm);
    }

    std::string projectRoot(const std::string &name) const { return realPath(tree.path("projects/" + name).string()); }

    static const ProcessSample *processOf(const MonitorSnapshot &snapshot, pid_t pid) {
        for (const ProcessSample &process : snapshot.processes)
            if (process.id.pid == pid)
                return &process;
        return nullptr;
    }

    static const Service *serviceOf(const MonitorSnapshot &snapshot, pid_t root) {
        for (const Service &service : snapshot.services)
            if (service.root.id.pid == root)
                return &service;
        return nullptr;
    }

    // Application processes by pid, with their programs.
    using Applications = std::vector<std::pair<pid_t, std::string>>;

    // What a pass must show: each application process as the application of
    // its program, each server as a development server in its project,
    // listening on its port, with its worker as a member. Empty when it does;
    // else what is missing.
    std::string missing(const MonitorSnapshot &snapshot, const Applications &applications,
                        const std::vector<const DevServer *> &servers) const {
        for (const auto &[pid, program] : applications) {
            const ProcessSample *process = processOf(snapshot, pid);
            if (!process || !process->application || process->application->bundlePath != pathOf(program) ||
                process->application->pid != pid)
                return program + " " + std::to_string(pid) + " as an application";
        }
        for (const DevServer *server : servers) {
            std::string name = "server " + std::to_string(server->pid());
            const Service *service = serviceOf(snapshot, server->pid());
            if (!service)
                return name + " as a development server";
            const std::vector<int> &ports = service->root.ports;
            if (std::find(ports.begin(), ports.end(), server->port()) == ports.end())
                return name + " listening on " + std::to_string(server->port());
            if (!service->root.project)
                return name + " in a project";
            auto isWorker = [&](const ProcessSample &member) { return member.id.pid == server->worker(); };
            bool hasWorker = std::any_of(service->members.begin(), service->members.end(), isWorker);
            if (!hasWorker)
                return name + " with its worker " + std::to_string(server->worker());
        }
        return {};
    }

    // Samples through the store's engine, as its loop does, until a pass shows
    // the applications and servers; that pass becomes the shown snapshot.
    bool show(const Applications &applications, const std::vector<const DevServer *> &servers) {
        return showWhen([&](const MonitorSnapshot &snapshot) { return missing(snapshot, applications, servers); });
    }
    // As show, until lacking finds nothing missing in a pass.
    bool showWhen(const std::function<std::string(const MonitorSnapshot &)> &lacking) {
        // Deadlines only stop a hang: a sanitized pass over a crowded host
        // may take seconds.
        std::string lack = "no pass";
        auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            struct Pass {
                std::optional<MonitorSnapshot> snapshot;
                std::vector<ApplicationDescriptor> applications;
            };
            auto pass = std::make_shared<Pass>();
            store->engine().sample(catalog->matching(), {}, true,
                                   [pass](MonitorSnapshot fresh, std::vector<ApplicationDescriptor> applications) {
                                       pass->snapshot = std::move(fresh);
                                       pass->applications = std::move(applications);
                                   });
            if (!waitUntil([&] { return pass->snapshot.has_value(); }, 60s))
                break;
            catalog->update(pass->applications);
            lack = lacking(*pass->snapshot);
            if (lack.empty()) {
                store->setSnapshot(std::move(*pass->snapshot));
                return true;
            }
            turnEventsFor(300ms); // a pass within 2 s of the last repeats it
        }
        ADD_FAILURE() << "no pass showed " << lack;
        return false;
    }

    // The rows' requests, rows by id, in the order given.
    std::vector<BatchStopRequest> requestsOf(const std::vector<std::string> &rows) const {
        CaldrixStore::BatchCandidates candidates = store->batchCandidates(store->snapshot.get().groups);
        std::vector<BatchStopRequest> requests;
        for (const std::string &row : rows) {
            auto found = candidates.find(row);
            EXPECT_NE(found, candidates.end()) << "no requests for " << row;
            if (found != candidates.end())
                requests.insert(requests.end(), found->second.begin(), found->second.end());
        }
        return requests;
    }

    std::string applicationRow(const std::string &program) const { return "app:" + pathOf(program); }
    std::string projectRow(const std::string &name) const { return "project:" + projectRoot(name); }

    // Starts the reviewed plan. Once the call returns the wall clock leaps an
    // hour, so a date taken any later than the run's start falls outside the
    // dates returned.
    RunStart begin(bool force) {
        RunStart start{Date::now().unixSeconds(), 0};
        store->executeBatchStop(force);
        start.latest = Date::now().unixSeconds();
        wallShift = wallShift.load() + 3600;
        EXPECT_TRUE(store->isBatchStopping.get()) << "the run did not start";
        return start;
    }

    // Turns the event loop until the run is over.
    void awaitEnd(std::chrono::seconds limit) {
        EXPECT_TRUE(waitUntil([this] { return !store->isBatchStopping.get(); }, limit)) << "the run never ended";
    }

    RunStart run(bool force, std::chrono::seconds limit) {
        RunStart start = begin(force);
        awaitEnd(limit);
        return start;
    }

    // Each result as "label outcome", in plan order; targets labelled by pid.
    std::vector<std::string> outcomes(const std::map<pid_t, std::string> &labels) const {
        std::vector<std::string> lines;
        if (!store->batchStopResults.get())
            return lines;
        for (const StopResult &result : *store->batchStopResults.get()) {
            pid_t pid = result.target.identity.pid;
            auto label = labels.find(pid);
            std::string name = label != labels.end() ? label->second : "pid " + std::to_string(pid);
            lines.push_back(name + " " + std::string(rawValue(result.outcome)));
        }
        return lines;
    }

    // The action history as the engine saved it, newest first.
    std::vector<HistoryLine> history() const {
        std::ifstream file(tree.path("data/history.json"));
        if (!file)
            return {};
        nlohmann::json json = nlohmann::json::parse(file, nullptr, false);
        std::vector<HistoryLine> lines;
        if (json.is_object() && json.contains("actions") && json["actions"].is_array())
            for (const nlohmann::json &action : json["actions"])
                lines.push_back({action.value("title", ""), action.value("detail", "")});
        return lines;
    }

    // Unix dates of the remembered stopped servers, by root pid.
    std::map<pid_t, std::vector<double>> credits() const {
        std::map<pid_t, std::vector<double>> dates;
        for (const StoppedService &stopped : store->stoppedServices)
            dates[stopped.identity.pid].push_back(stopped.date.unixSeconds());
        return dates;
    }

    FixtureTree tree;
    std::vector<std::unique_ptr<ScopedEnv>> environment;
    UserDefaults defaults{settingsAt(tree.path("Caldrix.conf"))};
    UserDefaults languageDefaults{settingsAt(tree.path("Language.conf"))};
    AppLocalization localization{{}, languageDefaults, untranslated};
    const std::vector<std::string> sleepers = {"napper", "dozer", "snoozer", "drowser"};
    std::string shell;
    DevServer::Programs programs;
    std::atomic<double> wallShift{0};
    std::optional<WallClock::Override> wall;
    std::unique_ptr<ApplicationCatalog> catalog;
    std::unique_ptr<CaldrixStore> store; // gone before the catalogue it reads
    Subscription stoppingWatch;
    std::vector<HistoryLine> historyAtEnd; // of the last run
};

TEST_F(BatchStopLive, QuitsTheApplicationAndStopsTheServerInOneRun) {
    auto napper = launchApplication("napper");
    auto server = startServer("shop");
    ASSERT_TRUE(show({{napper->pid(), "napper"}}, {server.get()}));

    store->prepareBatchStop(requestsOf({applicationRow("napper"), projectRow("shop")}));
    ASSERT_TRUE(store->batchStopPlan.get()) << store->actionMessage.get().value_or("");
    run(false, 20s);

    EXPECT_EQ(outcomes({{napper->pid(), "napper"}, {server->pid(), "server"}, {server->worker(), "worker"}}),
              (std::vector<std::string>{"napper stopped", "server stopped", "worker stopped"}));
    const std::string message = "3 of 3 reviewed apps and processes stopped.";
    EXPECT_EQ(store->actionMessage.get(), message);
    // Saved before the run counts as over, the batch's record above the engine's.
    EXPECT_EQ(historyAtEnd,
              (std::vector<HistoryLine>{{"Quit selected items", message},
                                        {"Selected processes stopped", "2 of 2 reviewed processes exited."}}));
    EXPECT_EQ(signalOf(napper->wait()), SIGTERM);
    EXPECT_EQ(signalOf(server->wait()), SIGTERM);
    EXPECT_TRUE(ended(server->worker()));
}

// The one run of the whole 10 s wait: two applications ignore SIGTERM and so
// does the worker of one of two servers. The dozer goes 7 s in, well within
// the wait; the napper and that worker outlast it. Only the server whose every
// process stopped is remembered, dated when the run began.
TEST_F(BatchStopLive, WhatIgnoresSigtermRunsOnUntilTheForcedRetry) {
    auto napper = launchApplication("napper", true);
    auto dozer = launchApplication("dozer", true);
    auto shop = startServer("shop");
    auto blog = startServer("blog", true);
    ASSERT_TRUE(procStatusMaskHas(blog->worker(), "SigIgn", SIGTERM)) << "the blog's worker does not ignore SIGTERM";
    ASSERT_TRUE(show({{napper->pid(), "napper"}, {dozer->pid(), "dozer"}}, {shop.get(), blog.get()}));
    std::map<pid_t, std::string> labels = {{napper->pid(), "napper"}, {dozer->pid(), "dozer"},
                                           {shop->pid(), "shop"},     {shop->worker(), "shop worker"},
                                           {blog->pid(), "blog"},     {blog->worker(), "blog worker"}};

    store->prepareBatchStop(
        requestsOf({applicationRow("napper"), applicationRow("dozer"), projectRow("shop"), projectRow("blog")}));
    ASSERT_TRUE(store->batchStopPlan.get()) << store->actionMessage.get().value_or("");
    auto began = std::chrono::steady_clock::now();
    RunStart first = begin(false);
    turnEventsFor(7s);
    ASSERT_TRUE(store->isBatchStopping.get()) << "the run ended before the dozer went";
    kill(dozer->pid(), SIGKILL); // left unreaped: exited is enough
    awaitEnd(20s);
    std::chrono::duration<double> waited = std::chrono::steady_clock::now() - began;

    EXPECT_GE(waited.count(), 10.0) << "gave up before the 10 s deadline";
    EXPECT_EQ(outcomes(labels),
              (std::vector<std::string>{"napper stillRunning", "dozer stopped", "shop stopped", "shop worker stopped",
                                        "blog stopped", "blog worker stillRunning"}));
    EXPECT_EQ(store->actionMessage.get(), std::string("4 of 6 reviewed apps and processes stopped."));
    EXPECT_TRUE(running(napper->pid()));
    EXPECT_TRUE(running(blog->worker()));
    std::map<pid_t, std::vector<double>> remembered = credits();
    ASSERT_EQ(remembered.size(), 1u) << "only the shop stopped completely";
    ASSERT_EQ(remembered[shop->pid()].size(), 1u);
    EXPECT_TRUE(datedAtStart(remembered[shop->pid()][0], first));

    RunStart forced = run(true, 10s);
    EXPECT_EQ(outcomes(labels),
              (std::vector<std::string>{"napper stopped", "dozer stopped", "shop stopped", "shop worker stopped",
                                        "blog stopped", "blog worker stopped"}));
    EXPECT_EQ(store->actionMessage.get(), std::string("6 of 6 reviewed apps and processes stopped."));
    EXPECT_EQ(signalOf(napper->wait()), SIGKILL);
    EXPECT_TRUE(ended(blog->worker()));
    std::vector<std::string> titles;
    for (const HistoryLine &line : historyAtEnd)
        titles.push_back(line.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Force quit selected items", "Selected processes stopped",
                                                "Quit selected items", "Selected processes: partial result"}));
    // Now the blog is whole too, dated at the retry; the shop stays remembered once.
    remembered = credits();
    EXPECT_EQ(remembered.size(), 2u);
    EXPECT_EQ(remembered[shop->pid()].size(), 1u);
    ASSERT_EQ(remembered[blog->pid()].size(), 1u);
    EXPECT_TRUE(datedAtStart(remembered[blog->pid()][0], forced));
}

// What became of each reviewed application between the review and the run.
TEST_F(BatchStopLive, ApplicationsChangedOrGoneSinceTheReviewAreNotAsked) {
    enum class Change { none, startEdited, exitedAndReaped, exitedUnreaped };
    struct Case {
        const char *program;
        Change change;
        StopOutcome outcome;
    };
    const Case cases[] = {
        {"napper", Change::none, StopOutcome::stopped},
        {"dozer", Change::startEdited, StopOutcome::identityChanged},
        {"snoozer", Change::exitedAndReaped, StopOutcome::alreadyStopped},
        {"drowser", Change::exitedUnreaped, StopOutcome::alreadyStopped},
    };
    std::vector<std::unique_ptr<ChildProcess>> children;
    Applications applications;
    std::vector<std::string> rows;
    for (const Case &c : cases) {
        children.push_back(launchApplication(c.program));
        applications.emplace_back(children.back()->pid(), c.program);
        rows.push_back(applicationRow(c.program));
    }
    ASSERT_TRUE(show(applications, {}));
    store->prepareBatchStop(requestsOf(rows));
    ASSERT_TRUE(store->batchStopPlan.get()) << store->actionMessage.get().value_or("");
    BatchStopPlan plan = *store->batchStopPlan.get();
    ASSERT_EQ(plan.applications.size(), std::size(cases));

    for (std::size_t index = 0; index < std::size(cases); ++index) {
        ChildProcess &child = *children[index];
        switch (cases[index].change) {
        case Change::none:
            break;
        case Change::startEdited:
            plan.applications[index].target.identity.start += 1;
            break;
        case Change::exitedAndReaped:
            kill(child.pid(), SIGKILL);
            child.wait();
            break;
        case Change::exitedUnreaped: {
            kill(child.pid(), SIGKILL);
            siginfo_t info{};
            waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOWAIT);
            break;
        }
        }
    }
    store->setBatchStopPlan(plan);
    run(false, 20s);

    ASSERT_TRUE(store->batchStopResults.get());
    const std::vector<StopResult> &results = *store->batchStopResults.get();
    ASSERT_EQ(results.size(), std::size(cases));
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const Case &c = cases[index];
        SCOPED_TRACE(c.program);
        ChildProcess &child = *children[index];
        pid_t pid = applications[index].first;
        EXPECT_EQ(results[index].target.identity.pid, pid);
        EXPECT_EQ(rawValue(results[index].outcome), rawValue(c.outcome));
        switch (c.change) {
        case Change::none:
            EXPECT_EQ(signalOf(child.wait()), SIGTERM);
            break;
        case Change::startEdited:
            EXPECT_TRUE(running(pid)) << "signalled despite the changed identity";
            break;
        case Change::exitedAndReaped:
            break;
        case Change::exitedUnreaped: {
            // Still the test's own zombie, with the status of the test's kill.
            siginfo_t info{};
            EXPECT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT), 0);
            EXPECT_EQ(info.si_pid, pid);
            EXPECT_EQ(signalOf(child.wait()), SIGKILL);
            break;
        }
        }
    }
    EXPECT_EQ(store->actionMessage.get(), std::string("3 of 4 reviewed apps and processes stopped."));
}

// A development server started with the system's own interpreter, whose
// distribution ships a desktop entry for it (a terminal program, hidden from
// menus): the server is a server of its project, not that "application".
using SystemInterpreterServer = BatchStopLive;

TEST_F(SystemInterpreterServer, IsListedWithItsPortAndStopsThroughItsProject) {
    std::string python = realPath("/usr/bin/python3");
    if (python.empty())
        GTEST_SKIP() << "no /usr/bin/python3";
    tree.write("applications/python3.desktop", "[Desktop Entry]\nType=Application\nName=Python (v3)\nExec=" + python +
                                                   "\nTerminal=true\nNoDisplay=true\n");
    catalog->loadNow();
    tree.write("projects/site/.git/HEAD", "ref: refs/heads/main\n");
    ChildProcess server({shell, "-c", "cd \"$0\" && exec /usr/bin/python3 -u -m http.server 0 --bind 127.0.0.1",
                         tree.path("projects/site").string()});
    // "Serving HTTP on 127.0.0.1 port 41234 (http://127.0.0.1:41234/) ..."
    std::string line = server.readLine();
    std::size_t at = line.find(" port ");
    ASSERT_NE(at, std::string::npos) << line;
    int port = std::atoi(line.c_str() + at + 6);
    ASSERT_GT(port, 0) << line;

    ASSERT_TRUE(showWhen([&](const MonitorSnapshot &snapshot) -> std::string {
        const ProcessSample *process = processOf(snapshot, server.pid());
        if (!process)
            return "the server's process";
        if (process->application)
            return "no application for the interpreter, not " + process->application->name;
        const Service *service = serviceOf(snapshot, server.pid());
        if (!service ||
            std::find(service->root.ports.begin(), service->root.ports.end(), port) == service->root.ports.end())
            return "a server listening on " + std::to_string(port);
        return {};
    }));
    const std::string row = projectRow("site");
    const std::vector<ApplicationGroup> &groups = store->snapshot.get().groups;
    auto project =
        std::find_if(groups.begin(), groups.end(), [&](const ApplicationGroup &group) { return group.id == row; });
    ASSERT_NE(project, groups.end()) << "no row " << row;
    ASSERT_FALSE(store->batchRequests(*project).empty()) << store->stopUnavailableReason(*project);

    store->prepareBatchStop(requestsOf({row}));
    ASSERT_TRUE(store->batchStopPlan.get()) << store->actionMessage.get().value_or("");
    run(false, 20s);
    EXPECT_EQ(outcomes({{server.pid(), "server"}}), (std::vector<std::string>{"server stopped"}));
    EXPECT_EQ(signalOf(server.wait()), SIGTERM);
}

} // namespace
} // namespace caldrix
