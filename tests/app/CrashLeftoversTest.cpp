// A run killed while one of its temporary folders was in use (a whole-disk
// scan's inventory, a settings save's folder, an update download's staging
// beside the install) leaves that folder behind; the next start removes it,
// and nothing that a live run, another user or a planted link stands for.
#include "ChildProcess.h"
#include "EventLoop.h"
#include "FixtureTree.h"
#include "ProgramRun.h"
#include "shell/DesktopSession.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace caldrix::crash_leftovers_tests {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using desktop::generous;

enum class Work { diskScan, settingsSave, updateDownload };
// What stands beside the killed run's folder when the program starts again.
enum class Neighbour { liveRun, anotherUser, plantedLink };

struct Case {
    std::string name;
    Work work;
    Neighbour neighbour;
};

void PrintTo(const Case &c, std::ostream *stream) {
    *stream << c.name;
}

std::vector<Case> cases() {
    std::vector<Case> all;
    for (auto [work, workName] : {std::pair{Work::diskScan, "DiskScan"}, std::pair{Work::settingsSave, "SettingsSave"},
                                  std::pair{Work::updateDownload, "UpdateDownload"}})
        for (auto [neighbour, neighbourName] :
             {std::pair{Neighbour::liveRun, "BesideALiveRun"}, std::pair{Neighbour::anotherUser, "BesideAnotherUser"},
              std::pair{Neighbour::plantedLink, "BesideAPlantedLink"}})
            all.push_back({std::string(workName) + neighbourName, work, neighbour});
    return all;
}

std::string readFile(const fs::path &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool present(const fs::path &path) {
    return fs::exists(fs::symlink_status(path));
}

class CrashLeftovers : public ::testing::TestWithParam<Case> {
protected:
    // The program runs from an install of its own, beside which an update stages.
    CrashLeftovers() {
        fs::create_directories(program.parent_path());
        std::error_code error;
        fs::create_hard_link(CALDRIX_PATH, program, error);
        if (error)
            fs::copy_file(CALDRIX_PATH, program);
    }

    Work work() const { return GetParam().work; }

    // Where the work's folders go, and how their names begin.
    fs::path place() const { return work() == Work::updateDownload ? tree.path("opt") : tree.path("cache/caldrix"); }
    std::string prefix() const {
        switch (work()) {
        case Work::diskScan:
            return "caldrix-disk-map-";
        case Work::settingsSave:
            return "caldrix-settings-";
        case Work::updateDownload:
            return ".caldrix-update-";
        }
        return "";
    }

    std::vector<fs::path> folders() const {
        std::vector<fs::path> found;
        std::error_code error;
        for (const fs::directory_entry &entry : fs::directory_iterator(place(), error))
            if (entry.path().filename().string().starts_with(prefix()))
                found.push_back(entry.path());
        return found;
    }

    // A process that does the work through the program's own code and keeps
    // its folder in use until killed.
    std::unique_ptr<ChildProcess> startWorking() const {
        std::vector<std::string> command{SCRATCH_HOLDER_PATH};
        switch (work()) {
        case Work::diskScan:
            command.push_back("disk-map");
            break;
        case Work::settingsSave:
            command.push_back("settings");
            break;
        case Work::updateDownload:
            command.insert(command.end(), {"update", tree.path("opt/caldrix").string()});
            break;
        }
        auto child = std::make_unique<ChildProcess>(
            command,
            std::vector<std::string>{"XDG_CACHE_HOME=" + tree.path("cache").string(), "QT_QPA_PLATFORM=offscreen"});
        std::string line = child->readLine(generous(60s));
        EXPECT_EQ(line, "working");
        return child;
    }

    // A run killed in the middle of the work. A settings save is the
    // program's own, killed as Qt names the converted text; a scan and a
    // download are the program's code in a child, killed while it works.
    void killMidWork() const {
        if (work() == Work::settingsSave) {
            std::string asan = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
            ProgramRun killed(tree, program.string(),
                              {"LD_PRELOAD=" KILL_AT_RENAME_PATH, "KILL_AT_RENAME=settings.conf",
                               "ASAN_OPTIONS=" + asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0"});
            ASSERT_EQ(killed.failure(), "");
            ASSERT_TRUE(killed.reapedWithin(generous(60s))) << "it never saved its settings:\n" << killed.output();
            ASSERT_EQ(describeStatus(killed.status()), "killed by Killed") << killed.output();
            return;
        }
        std::unique_ptr<ChildProcess> child = startWorking();
        ASSERT_EQ(::kill(child->pid(), SIGKILL), 0);
        int status = child->wait();
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    }

    FixtureTree tree;
    fs::path program = tree.path("opt/caldrix/bin/caldrix");
};

TEST_P(CrashLeftovers, TheNextStartRemovesWhatAKilledRunLeft) {
    const Case &c = GetParam();
    if (c.neighbour == Neighbour::anotherUser && geteuid() != 0)
        GTEST_SKIP() << "only root can make a folder of another user";
    ASSERT_NO_FATAL_FAILURE(killMidWork());
    std::vector<fs::path> left = folders();
    ASSERT_EQ(left.size(), 1u) << "the killed run left its folder";
    if (c.work == Work::diskScan) {
        EXPECT_TRUE(fs::is_regular_file(left[0] / "inventory.sqlite"));
    } else if (c.work == Work::updateDownload) {
        EXPECT_TRUE(fs::is_regular_file(left[0] / "update.zip"));
    }
    // The same run's name with another ending: PREFIX<pid>-<start>-.
    std::string deadRun = left[0].filename().string();
    deadRun.erase(deadRun.rfind('-') + 1);

    std::unique_ptr<ChildProcess> live;
    fs::path kept;
    std::set<std::string> keptNames;
    fs::path link = place() / (deadRun + "planted");
    switch (c.neighbour) {
    case Neighbour::liveRun:
        live = startWorking();
        for (const fs::path &folder : folders())
            if (folder != left[0])
                kept = folder;
        break;
    case Neighbour::anotherUser:
        kept = place() / (deadRun + "nobody");
        fs::create_directory(kept);
        std::ofstream(kept / "theirs") << "theirs";
        ASSERT_EQ(chown((kept / "theirs").c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(kept.c_str(), 65534, 65534), 0);
        break;
    case Neighbour::plantedLink:
        tree.write("outside/keep.txt", "keep");
        fs::create_directory_symlink(tree.path("outside"), link);
        break;
    }
    if (!kept.empty())
        keptNames = namesIn(kept);
    ASSERT_TRUE(c.neighbour == Neighbour::plantedLink || !keptNames.empty()) << kept;

    {
        ProgramRun next(tree, program.string());
        ASSERT_TRUE(next.waitUntilUp()) << next.output();
        EXPECT_TRUE(waitUntil([&] { return !present(left[0]); }, generous(20s))) << left[0];
        ::kill(next.pid(), SIGTERM);
        ASSERT_TRUE(next.reapedWithin(generous(10s))) << next.output();
        EXPECT_EQ(describeStatus(next.status()), "exit status 0") << next.output();
    }

    // The program has quit: whatever its start removes is gone by now, and
    // its own folders went with it.
    if (c.neighbour == Neighbour::plantedLink) {
        EXPECT_FALSE(present(link)) << "the link itself goes";
        EXPECT_EQ(readFile(tree.path("outside/keep.txt")), "keep") << "what it points to stays";
        EXPECT_TRUE(folders().empty());
    } else {
        EXPECT_EQ(namesIn(kept), keptNames) << kept;
        EXPECT_EQ(folders(), std::vector<fs::path>{kept});
    }
}

INSTANTIATE_TEST_SUITE_P(, CrashLeftovers, ::testing::ValuesIn(cases()),
                         [](const auto &info) { return info.param.name; });

} // namespace
} // namespace caldrix::crash_leftovers_tests
