// Real children of a copied shell ("demo") that wait on a FIFO nobody writes
// to, listed by the monitoring engine's passes, which match them with the
// catalogue's matcher as the store's loop does.
#include "CatalogTestSupport.h"
#include "ChildProcess.h"
#include "engine/EngineState.h"
#include "EventLoop.h"
#include "FixtureTree.h"
#include "platform/ApplicationCatalog.h"
#include "probe/cx_probe.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace caldrix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::countWithBundleId;
using testing::entryText;
using testing::makeExecutable;
using testing::realPathOf;
using testing::withPid;

// The real clocks, moved on 5 s before each pass so that every pass reads the
// full list.
class SteppedClock : public EngineClock {
public:
    // Wall time passes through unshifted; only the monotonic reading carries the offset.
    Date wallNow() const override { return m_system.wallNow(); }
    double monotonicNow() const override { return m_system.monotonicNow() + m_offset; }
    // A separate load and store, which is enough while pass() is the only caller.
    void step() { m_offset = m_offset + 5; }

private:
    SystemClock m_system;
    // Atomic, so a read from another thread cannot see a half-written value.
    std::atomic<double> m_offset{0};
};

// Holds one folder tree with the program, its entry folders and the FIFO, plus one engine that
// each pass() samples. Catalogues are made per test by catalogue() and read the fixture's own
// "now".
class ApplicationCatalogLive : public ::testing::Test {
protected:
    ApplicationCatalogLive() {
        coreApplication();
        tree.makeFolder("bin");
        tree.makeFolder("user/applications");
        tree.makeFolder("system/applications");
        // A copy has a real path of its own. A symbolic link would resolve to the system shell,
        // and other shells could then match the entry.
        fs::copy_file(realPathOf("/bin/sh"), tree.path("bin/demo"));
        makeExecutable(tree.path("bin/demo"));
        demoPath = tree.path("bin/demo").string();
        demo = realPathOf(demoPath);
        hold = fifo("hold");
    }

    // A grandchild belongs to no ChildProcess object, so it is killed here by pid. This runs after
    // the test body, even when an ASSERT ended the body early.
    ~ApplicationCatalogLive() override {
        for (pid_t pid : strays)
            kill(pid, SIGKILL);
    }

    // Uses EXPECT because an ASSERT contains a plain return and does not compile in a function
    // that returns a value.
    std::string fifo(const std::string &name) const {
        std::string path = tree.path(name).string();
        EXPECT_EQ(mkfifo(path.c_str(), 0666), 0);
        return path;
    }

    // "ready" is printed before the redirection opens the FIFO, and that open blocks as long as
    // there is no writer. "read" is a shell builtin, so the waiting process is the shell itself
    // and keeps the pid the test knows.
    std::string holdScript() const { return "echo ready; read x < " + hold; }

    void writeEntry(const std::string &folder, const std::string &relative, const std::vector<std::string> &lines) {
        tree.write(folder + "/applications/" + relative, entryText(lines));
    }
    void writeDemoEntry() {
        writeEntry("user", "demo.desktop", {"Type=Application", "Name=Demo", "Name[cs]=Ukázka", "Exec=demo"});
    }

    // The user folder comes before the system folder, and the test's bin comes first on the path.
    // A caller passes another uid to make its own processes count as foreign. The result must not
    // outlive the fixture, because the clock callback captures it.
    std::unique_ptr<ApplicationCatalog> catalogue(const std::string &locale = "", std::uint32_t uid = getuid()) {
        ApplicationCatalog::Environment env;
        env.entries.folders = {tree.path("user/applications").string(), tree.path("system/applications").string()};
        env.entries.path = tree.path("bin").string() + ":/usr/bin:/bin";
        env.entries.messagesLocale = locale;
        env.uid = uid;
        // The age of the entries is measured on "now", apart from the engine's clock, so stepping
        // the engine in pass() cannot make a reload due.
        env.monotonic = [this] { return now; };
        return std::make_unique<ApplicationCatalog>(std::move(env));
    }

    // One measuring pass of the engine with the catalogue's matcher, after any
    // load that is due has ended; the catalogue keeps what the pass matched.
    std::vector<ApplicationDescriptor> pass(ApplicationCatalog &catalog) {
        // This first call is made only to start a load that is due; its matcher is dropped because
        // it may still hold the old entries. The matcher used for the sample is fetched after
        // loading() has turned false.
        catalog.matching();
        waitUntil([&] { return !catalog.loading(); });
        clock->step();
        engine.sampleMatching(catalog.matching(), Thermal::nominal, false);
        // Without this hand-over, snapshot() and descriptor() would not reflect the pass just
        // made.
        catalog.update(engine.lastApplications);
        return catalog.snapshot();
    }

    // Waiting for "ready" makes sure the program has replaced the forked child before a pass looks
    // at it. Every command passed in must therefore print that line first.
    std::unique_ptr<ChildProcess> launch(const std::vector<std::string> &arguments) {
        auto child = std::make_unique<ChildProcess>(arguments);
        EXPECT_EQ(child->readLine(), "ready");
        return child;
    }
    std::unique_ptr<ChildProcess> launchDemo() { return launch({demoPath, "-c", holdScript()}); }

    // Reads the start time from the probe directly, as an independent value to compare with the
    // descriptor. A failed lookup gives nullopt; the uid is required by the call and then ignored.
    static std::optional<std::uint64_t> startOf(pid_t pid) {
        std::uint64_t start = 0;
        std::uint32_t uid = 0;
        if (cx_identity(pid, &start, &uid) != 0)
            return std::nullopt;
        return start;
    }

    FixtureTree tree;
    // Must stay declared before the engine: members are initialised in declaration order, and the
    // engine's initialiser reads both the tree and this clock.
    std::shared_ptr<SteppedClock> clock = std::make_shared<SteppedClock>();
    EngineState engine{tree.path("engine").string(), [this] {
                           EngineSeams seams;
                           seams.clock = clock;
                           return seams;
                       }()};
    std::string demoPath; // as written
    std::string demo;     // real path
    std::string hold;
    std::vector<pid_t> strays; // grandchildren the test started indirectly
    // In seconds. The starting value is arbitrary; tests only add to it.
    double now = 1000;
};

// Each round first takes a pass without the program, so the later hit must come from the very next
// pass. The Czech round differs only in the expected name, which comes from Name[cs].
TEST_F(ApplicationCatalogLive, ARunningProgramIsListedInThePassThatFirstListsIt) {
    struct Case {
        const char *locale;
        const char *name;
    };
    for (const Case &c : {Case{"", "Demo"}, Case{"cs_CZ.UTF-8", "Ukázka"}}) {
        SCOPED_TRACE(c.locale);
        writeDemoEntry();
        std::unique_ptr<ApplicationCatalog> catalog = catalogue(c.locale);
        EXPECT_EQ(countWithBundleId(pass(*catalog), "demo"), 0u);

        auto child = launchDemo();
        std::vector<ApplicationDescriptor> list = pass(*catalog);
        std::optional<ApplicationDescriptor> found = withPid(list, child->pid());
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->bundleID, "demo");
        EXPECT_EQ(found->name, c.name);
        EXPECT_EQ(found->bundlePath, demo);
        // Pid and start time together identify a process, since a pid alone can be reused.
        EXPECT_EQ(found->processStart, startOf(child->pid()));
        EXPECT_EQ(countWithBundleId(list, "demo"), 1u);
        EXPECT_FALSE(withPid(list, getpid()).has_value());
        EXPECT_EQ(catalog->descriptor(child->pid()), found);

        // The pid is saved first because reset() destroys the object that knows it.
        pid_t ended = child->pid();
        child.reset();
        EXPECT_FALSE(withPid(pass(*catalog), ended).has_value()) << "gone with the pass that no longer lists it";
    }
}

TEST_F(ApplicationCatalogLive, AChildOfAnotherInstanceIsNoSecondEntry) {
    writeDemoEntry();
    // The trailing "true" keeps the outer shell from replacing itself by the inner one.
    auto parent =
        launch({demoPath, "-c", "echo ready; " + demoPath + " -c \"echo \\$\\$; read x < " + hold + "\"; true"});
    // The escaped $$ survives the outer shell's double quotes and is expanded by the inner shell,
    // so the second line carries the inner pid.
    pid_t inner = std::stoi(parent->readLine());
    // Registered before the first ASSERT, which could leave the test and otherwise strand the
    // inner shell.
    strays.push_back(inner);
    ASSERT_NE(inner, parent->pid());
    std::unique_ptr<ApplicationCatalog> catalog = catalogue();

    std::vector<ApplicationDescriptor> list = pass(*catalog);
    EXPECT_TRUE(withPid(list, parent->pid()).has_value());
    EXPECT_FALSE(withPid(list, inner).has_value());
    EXPECT_EQ(countWithBundleId(list, "demo"), 1u);
    EXPECT_TRUE(catalog->descriptor(parent->pid()).has_value());
    EXPECT_FALSE(catalog->descriptor(inner).has_value());
}

// The first pass loads at 1000, before the entry exists. At 1059 the old entries still hold, and
// at 1060 they are read again. That load starts a new minute, so the removed file still matches at
// 1119 and is gone at 1120.
TEST_F(ApplicationCatalogLive, EntriesAreReadAgainOnceTheLastLoadIsAMinuteOld) {
    auto child = launchDemo();
    std::unique_ptr<ApplicationCatalog> catalog = catalogue();
    EXPECT_FALSE(withPid(pass(*catalog), child->pid()).has_value());

    writeDemoEntry();
    now += 59;
    EXPECT_FALSE(withPid(pass(*catalog), child->pid()).has_value());
    now += 1;
    EXPECT_TRUE(withPid(pass(*catalog), child->pid()).has_value()) << "matched afresh with the new entries";

    fs::remove(tree.path("user/applications/demo.desktop"));
    now += 59;
    EXPECT_TRUE(withPid(pass(*catalog), child->pid()).has_value());
    now += 1;
    EXPECT_FALSE(withPid(pass(*catalog), child->pid()).has_value());
}

TEST_F(ApplicationCatalogLive, AnInterpreterRunningTheProgramAsItsScriptMatches) {
    tree.write("bin/tool", "#!/bin/sh\necho ready\nread x < " + hold + "\n");
    makeExecutable(tree.path("bin/tool"));
    writeEntry("user", "tool.desktop", {"Type=Application", "Name=Tool", "Exec=tool %f"});
    const std::string tool = tree.path("bin/tool").string();
    const std::string bin = tree.path("bin").string();
    struct Case {
        const char *label;
        std::vector<std::string> arguments;
        bool matches;
    };
    // In the relative case, exec keeps the child's pid, and the argument "tool" makes sense only
    // against the folder that cd entered.
    const Case cases[] = {
        {"absolute script", {"/bin/sh", tool}, true},
        {"after an option", {"/bin/sh", "-e", tool}, true},
        {"relative to its folder", {"/bin/sh", "-c", "cd " + bin + " && exec /bin/sh tool"}, true},
        {"run through its shebang", {tool}, true},
        // The shell's script is the inline command; the tool path is only its $0.
        {"a later argument", {"/bin/sh", "-c", holdScript(), tool}, false},
    };
    // Shared by all cases: "now" does not move, so the entries from the first load serve every
    // pass.
    std::unique_ptr<ApplicationCatalog> catalog = catalogue();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        auto child = launch(c.arguments);
        std::optional<ApplicationDescriptor> found = withPid(pass(*catalog), child->pid());
        ASSERT_EQ(found.has_value(), c.matches);
        if (found) {
            EXPECT_EQ(found->bundleID, "tool");
            // The descriptor points at the script, although the running executable is the shell.
            EXPECT_EQ(found->bundlePath, realPathOf(tool));
        }
    }
}

TEST_F(ApplicationCatalogLive, OtherUsersProcessesNeverMatch) {
    writeDemoEntry();
    auto own = launchDemo();
    // A uid one higher than the real one makes the test's own child a foreign process, which needs
    // no root.
    std::unique_ptr<ApplicationCatalog> others = catalogue("", getuid() + 1);
    EXPECT_FALSE(withPid(pass(*others), own->pid()).has_value());
    EXPECT_FALSE(others->descriptor(own->pid()).has_value());

    if (geteuid() != 0)
        return; // starting a process as another user needs root
    // The other user must be able to pass through both folders and execute the copied shell.
    fs::permissions(tree.root(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(tree.path("bin"), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
    // setpriv replaces itself by the demo shell, so the child's pid is the shell's. The sleep loop
    // keeps it alive without opening the FIFO.
    auto other = launch({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", demoPath, "-c",
                         "echo ready; while :; do sleep 1; done"});
    std::unique_ptr<ApplicationCatalog> catalog = catalogue();
    std::vector<ApplicationDescriptor> list = pass(*catalog);
    // The own process is listed in the same pass, which shows that the other one is missing
    // because of its uid and not because nothing matched.
    EXPECT_TRUE(withPid(list, own->pid()).has_value());
    EXPECT_FALSE(withPid(list, other->pid()).has_value());
    EXPECT_FALSE(catalog->descriptor(other->pid()).has_value());
}

} // namespace
} // namespace caldrix
