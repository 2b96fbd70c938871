/*
 * Exercises StorageGit::run and ignoredAndUntracked, mostly against shell scripts that stand in
 * for git. A StorageWorld supplies the folders and scripts, and an ExecutableOverride points
 * StorageGit at the fake while it is in scope. The fakes report back through files in the world,
 * which the tests read after run returns: arguments, environment, descriptors, process id. Other
 * tests look at the deadline and at the output file, which must be gone after a run whether it
 * gave a result or not. The last two tests use the real git on small repositories.
 */
#include "core/storage/StorageGit.h"

#include "core/storage/StorageScanner.h"
#include "ProcessStatus.h"
#include "StorageWorld.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace caldrix {
namespace {

// Gives an empty string when the file can't be opened, so a report that was never written shows up
// as a failed comparison.
std::string readFile(const std::string &path) {
    std::ifstream stream(path, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

// A final newline adds no empty last line, while empty lines in between are kept.
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        result.push_back(line);
    return result;
}

// The size is that of the raw output, while the text is what text() makes of it. A null text skips
// that comparison, as for the 4,000,000 zero bytes.
struct OutputCase {
    const char *name;
    const char *script;
    std::optional<int> code; // nothing: no result
    std::size_t size;
    const char *text;
};

TEST(StorageGit, RunnerResultsFromFakeGit) {
    // The cap is inclusive: 4,000,000 bytes are a result and one more gives none, not a shortened
    // output. In the UTF-8 case the script writes six bytes: a space, a, 0xFF, b and two newlines.
    // text() trims both ends and puts U+FFFD in place of the bad byte. The expected literal is
    // split before b because b is a hex digit and would otherwise be read as part of the escape.
    OutputCase cases[] = {
        {"exit 1 with output", "printf 'oops\\n'; exit 1\n", 1, 5, "oops"},
        {"exactly the cap", "head -c 4000000 /dev/zero\n", 0, 4'000'000, nullptr},
        {"one byte over the cap", "head -c 4000001 /dev/zero\n", std::nullopt, 0, nullptr},
        {"invalid UTF-8", "printf ' a\\377b\\n\\n'\n", 0, 6,
         "a\xef\xbf\xbd"
         "b"},
        {"nothing written", "exit 0\n", 0, 0, ""},
    };
    for (const OutputCase &c : cases) {
        SCOPED_TRACE(c.name);
        StorageWorld world;
        world.writeScript("git", c.script);
        StorageGit::ExecutableOverride fake(world.path("git"));
        std::optional<StorageGit::Result> result = StorageGit::run(world.path(), {"status"}, 3);
        // Has to stop the test on a mismatch, since the code below reads c.code whenever there is
        // a result.
        ASSERT_EQ(result.has_value(), c.code.has_value());
        if (result) {
            EXPECT_EQ(result->code, *c.code);
            EXPECT_EQ(result->output.size(), c.size);
            if (c.text) {
                EXPECT_EQ(result->text(), c.text);
            }
        }
        EXPECT_EQ(world.gitOutputFiles(), std::vector<std::string>{});
    }
}

TEST(StorageGit, NoExecutableGivesNothingAndMakesNoFile) {
    StorageWorld world;
    StorageGit::ExecutableOverride missing("");
    EXPECT_FALSE(StorageGit::run(world.path(), {"status"}, 3));
    EXPECT_EQ(world.gitOutputFiles(), std::vector<std::string>{});
    world.repository("r", "node_modules/\n");
    world.makeFolder("r/node_modules");
    // The folder matches the ignore rule, so a working git would say yes. Without an answer the
    // result is false, which keeps a folder from being taken as ignored on no evidence.
    EXPECT_FALSE(StorageGit::ignoredAndUntracked(world.path("r/node_modules"), world.path("r")));
}

TEST(StorageGit, ChildSeesOnlyItsFixedSetting) {
    StorageWorld world;
    // Serves both as the path of the helper script and as the stem of the files it writes, such as
    // report.env and report.args.
    std::string report = world.path("report");
    // The report runs in a child, so its own redirections leave the
    // descriptors of the fake git (the parent, $1 there) as git got them.
    world.writeScript("report", "p=$1; shift\n"
                                "tr '\\0' '\\n' < /proc/$p/environ > " +
                                    report +
                                    ".env\n"
                                    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " +
                                    report +
                                    ".args\n"
                                    "readlink /proc/$p/fd/0 > " +
                                    report +
                                    ".stdin\n"
                                    "stat -L -c '%a %F' /proc/$p/fd/1 > " +
                                    report +
                                    ".stdout\n"
                                    "readlink /proc/$p/fd/1 > " +
                                    report +
                                    ".name\n"
                                    "for f in /proc/$p/fd/*; do echo \"${f##*/} $(readlink $f)\"; done > " +
                                    report + ".fds\n");
    // Passes its own process id first; the helper shifts it off, so only git's arguments land in
    // report.args.
    world.writeScript("git", world.path("report") + " $$ \"$@\"\n");
    int leaked = open("/dev/null", O_RDONLY); // inheritable on purpose
    ASSERT_GE(leaked, 0);
    StorageGit::ExecutableOverride fake(world.path("git"));
    std::optional<StorageGit::Result> result = StorageGit::run(world.path("folder"), {"rev-list", "--count"}, 3);
    // Closed before the assertion below, which may leave the test early.
    close(leaked);
    ASSERT_TRUE(result);

    // /proc shows the environment as it was when the process started, so variables the shell sets
    // for itself do not appear.
    std::vector<std::string> environment = lines(readFile(report + ".env"));
    EXPECT_EQ(std::set<std::string>(environment.begin(), environment.end()),
              (std::set<std::string>{"PATH=/usr/bin:/bin", "HOME=" + world.home(), "GIT_TERMINAL_PROMPT=0",
                                     "GIT_OPTIONAL_LOCKS=0", "GIT_NO_LAZY_FETCH=1", "GIT_CONFIG_NOSYSTEM=1"}));
    // The set above hides repeated entries; the count catches them.
    EXPECT_EQ(environment.size(), 6u);
    // The fixed options and -C with the folder must come before the subcommand, because git reads
    // its global options only there.
    EXPECT_EQ(
        lines(readFile(report + ".args")),
        (std::vector<std::string>{"--no-optional-locks", "-c", "core.fsmonitor=false", "-c",
                                  "core.untrackedCache=false", "-C", world.path("folder"), "rev-list", "--count"}));
    // With /dev/null as input, git can't sit waiting for someone to type.
    EXPECT_EQ(readFile(report + ".stdin"), "/dev/null\n");
    // Mode 600 keeps the output readable by its owner alone.
    EXPECT_EQ(readFile(report + ".stdout"), "600 regular empty file\n");
    EXPECT_TRUE(readFile(report + ".name").starts_with(world.cache() + "/caldrix-git-"));
    std::string script = world.path("git");
    // Each line is a number and a target, split at the first space. Besides 0, 1 and 2, only the
    // script itself may be open, because the shell holds it while reading it. The descriptor
    // opened above would show up here as one on /dev/null with a higher number.
    for (const std::string &line : lines(readFile(report + ".fds"))) {
        std::string number = line.substr(0, line.find(' '));
        std::string target = line.substr(line.find(' ') + 1);
        if (number == "0" || number == "1" || number == "2" || target == script)
            continue;
        ADD_FAILURE() << "descriptor " << line << " reached git";
    }
    EXPECT_EQ(world.gitOutputFiles(), std::vector<std::string>{});
}

TEST(StorageGit, SlowGitAndItsGroupEndAtTheDeadline) {
    // Makes this process the new parent of orphaned descendants. Without it they would go to
    // another parent and the waitpid below could not collect them.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    StorageWorld world;
    std::string pidFile = world.path("pid");
    // The inner shell ignores SIGTERM, and its sleep inherits that, so only SIGKILL to the whole
    // group ends them. The process id written first is also the group id used below.
    world.writeScript("git", "echo $$ > " + pidFile +
                                 "\n"
                                 "sh -c 'trap \"\" TERM; sleep 10' &\n"
                                 "sleep 10\n");
    StorageGit::ExecutableOverride fake(world.path("git"));
    auto start = std::chrono::steady_clock::now();
    std::optional<StorageGit::Result> result = StorageGit::run(world.path(), {"status"}, 3);
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(result);
    // Not before the 3 s deadline, yet long before the 10 s sleeps would end on their own.
    EXPECT_GE(elapsed, 3.0);
    EXPECT_LT(elapsed, 6.0);

    pid_t group = std::stoi(readFile(pidFile));
    // The killed orphans are ours to reap now.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        // A negative result means no child of the group is left, 0 means some are still running,
        // and a positive one means a process was collected and the loop asks again at once.
        pid_t reaped = waitpid(-group, &status, WNOHANG);
        if (reaped < 0)
            break;
        if (reaped == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    errno = 0;
    // Signal 0 only asks whether the group exists. Dead processes that nobody has collected still
    // count as members, so this must come after the loop.
    EXPECT_EQ(kill(-group, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(world.gitOutputFiles(), std::vector<std::string>{});
}

// git's output goes to the program's cache folder, made private when
// missing, never the runtime folder; a git that ends when it is asked to,
// past its deadline, is not waited for through the whole grace.
TEST(GitTemporaries, OutputInTheCacheFolder) {
    StorageWorld world;
    std::string report = world.path("name");
    // $$ stays the main shell's id inside $(...), so this reads git's own output descriptor and
    // not the pipe of the substitution.
    world.writeScript("git", "n=$(readlink /proc/$$/fd/1)\necho \"$n\" > " + report + "\n");
    StorageGit::ExecutableOverride fake(world.path("git"));
    ASSERT_TRUE(StorageGit::run(world.path(), {"status"}, 3));
    EXPECT_TRUE(readFile(report).starts_with(world.cache() + "/caldrix-git-")) << readFile(report);
    struct stat status {};
    ASSERT_EQ(stat(world.cache().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::is_empty(world.runtime()));
    EXPECT_EQ(world.gitOutputFiles(), std::vector<std::string>{});
}

TEST(GitTemporaries, AGitThatEndsAtOnceIsNotGivenTheWholeGrace) {
    StorageWorld world;
    // Ends at SIGTERM; a sleep in the foreground would hold the trap back.
    world.writeScript("git", "trap 'exit 0' TERM\nsleep 10 &\nwait\n");
    StorageGit::ExecutableOverride fake(world.path("git"));
    auto start = std::chrono::steady_clock::now();
    // The script exits with 0 once asked to stop, but past the deadline that still counts as no
    // result.
    EXPECT_FALSE(StorageGit::run(world.path(), {"status"}, 0.5));
    // On a quiet host the limit is 0.5 + 0.15 = 0.65 s, below the 0.7 s of a full grace; a
    // crowding of 2 raises it to 0.8 s.
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The deadline plus the 0.2 s grace is 0.7 s; an early end stops well
    // before it. Only a crowded host stretches the wait past that.
    EXPECT_LT(elapsed, 0.5 + 0.15 * std::max(1.0, hostCrowding()));
    EXPECT_EQ(world.gitOutputFiles(), std::vector<std::string>{});
}

TEST(StorageGit, IgnoredAndUntrackedWithTheRealGit) {
    StorageWorld world;
    // The odd name begins like an option and holds a star, a colon and a bracket, which git could
    // read as pattern syntax. It must reach git as a plain path.
    world.repository("r/app", "node_modules/\n-x*:(/\nbuild/\n");
    for (const char *folder :
         {"r/app/node_modules/pkg", "r/app/-x*:(", "r/app/build", "r/app/src", "r/app2", "r/other"})
        world.makeFolder(folder);
    world.write("r/app/node_modules/pkg/index.js", "x");
    world.write("r/app/-x*:(/f", "x");
    world.write("r/app/build/kept", "x");
    world.write("r/app/src/main.c", "x");
    // -f is needed because build/ is ignored. One tracked file inside is enough to turn the answer
    // for the whole folder to false.
    world.git(world.path("r/app"), {"add", "-f", "build/kept"});
    world.git(world.path("r/app"), {"commit", "-q", "-m", "keep"});
    std::string root = world.path("r/app");
    // The root itself and folders outside it are false. "r/app2" begins with the same characters
    // as "r/app" but is not inside it, so a bare prefix comparison would be fooled. "src" is
    // untracked but not ignored, so it fails on the other half of the question.
    struct Case {
        const char *path;
        bool expected;
    } cases[] = {
        {"r/app", false},     {"r/other", false},           {"r/app2", false},     {"r/app/build", false},
        {"r/app/src", false}, {"r/app/node_modules", true}, {"r/app/-x*:(", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(StorageGit::ignoredAndUntracked(world.path(c.path), root), c.expected);
    }
    EXPECT_EQ(world.gitOutputFiles(), std::vector<std::string>{});
}

TEST(StorageGit, RepositoryMonitorHookNeverRuns) {
    StorageWorld world;
    world.repository("p", "node_modules/\n");
    world.write("p/package.json", "{}");
    world.write("p/node_modules/x/index.js", "x");
    std::string marker = world.path("monitor-ran");
    world.writeScript("monitor", "touch " + marker + "\n");
    // The repository's own config names a program for git to run; run overrides it with -c
    // core.fsmonitor=false.
    world.git(world.path("p"), {"config", "core.fsmonitor", world.path("monitor")});
    StorageScanner scanner(std::make_shared<StorageCancellation>(), std::nullopt, std::nullopt, world.home());
    StorageScan scan = scanner.scan({{world.path("p"), "Focused scan"}}, false);
    ASSERT_EQ(scan.projects.size(), 1u);
    // The candidate shows that git was really asked. Without this check a missing marker could
    // just mean that git never ran.
    EXPECT_EQ(scan.projects[0].candidates.size(), 1u) << "git answered";
    EXPECT_FALSE(std::filesystem::exists(marker));
}

} // namespace
} // namespace caldrix
