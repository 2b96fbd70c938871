// The program started over hostile settings, history, flame collection,
// cloud secret, cloud outbox and desktop entry files and a linked cache
// folder, watched from outside: it must neither hang nor balloon, must end
// cleanly on SIGTERM, must lose or replace nothing and must say what it set
// aside or left alone.

#include "EventLoop.h"
#include "FileEntry.h"
#include "FixtureTree.h"
#include "ProcessStatus.h"
#include "ProgramRun.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace caldrix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

enum class Where {
    settings,
    history,
    batteryHistory,
    flameCollection,
    cloudSecret,
    cloudOutbox,
    desktopEntry,
    cacheFolder
};
enum class Kind { fifo, linkToDevice, linkToNothing, linkToFolder, sparse2GB, nested100000Deep, truncated, wrongTypes };

struct HostileCase {
    Where where;
    Kind kind;
};

const char *name(Where where);
const char *name(Kind kind);

void PrintTo(const HostileCase &c, std::ostream *stream) {
    *stream << name(c.where) << name(c.kind);
}

const char *name(Where where) {
    switch (where) {
    case Where::settings:
        return "Settings";
    case Where::history:
        return "History";
    case Where::batteryHistory:
        return "BatteryHistory";
    case Where::flameCollection:
        return "FlameCollection";
    case Where::cloudSecret:
        return "CloudSecret";
    case Where::cloudOutbox:
        return "CloudOutbox";
    case Where::desktopEntry:
        return "DesktopEntry";
    case Where::cacheFolder:
        return "CacheFolder";
    }
    return "";
}

const char *name(Kind kind) {
    switch (kind) {
    case Kind::fifo:
        return "Fifo";
    case Kind::linkToDevice:
        return "LinkToDevice";
    case Kind::linkToNothing:
        return "LinkToNothing";
    case Kind::linkToFolder:
        return "LinkToFolder";
    case Kind::sparse2GB:
        return "Sparse2GB";
    case Kind::nested100000Deep:
        return "Nested100000Deep";
    case Kind::truncated:
        return "Truncated";
    case Kind::wrongTypes:
        return "WrongTypes";
    }
    return "";
}

// The account the outbox rows record for: signed in, backing up.
const char *cloudSecretPath = "data/Caldrix/secrets/com.caldrix.app.cloud.v1--account";
const char *signedIn = R"({"token":"t","deviceID":"d","accountID":"a","email":"me@example.com",)"
                       R"("generation":"gen-1","mode":"private"})";

// What a killed run's disk map left in the cache folder, which a start removes.
const char *leftoverInventory = "elsewhere/caldrix-disk-map-2147483646-1-abcdef/inventory.sqlite";

// Below the run's tree, where ProgramRun points the XDG folders.
std::string relativePath(Where where) {
    switch (where) {
    case Where::settings:
        return "config/Caldrix/Caldrix.conf";
    case Where::history:
        return "data/Caldrix/history.json";
    case Where::batteryHistory:
        return "data/Caldrix/battery-history.json";
    case Where::flameCollection:
        return "data/Caldrix/flame-collection.json";
    case Where::cloudSecret:
        // The file secret store's item, read at start without a keyring on the bus.
        return cloudSecretPath;
    case Where::cloudOutbox:
        // Opened at the first capture of the signed-in account.
        return "data/Caldrix/cloud/outbox.sqlite";
    case Where::desktopEntry:
        return "data/applications/hostile.desktop";
    case Where::cacheFolder:
        return "cache/caldrix";
    }
    return "";
}

std::string truncatedText(Where where) {
    switch (where) {
    case Where::settings:
        return "[General]\nappLanguage=cs\nnotificationDates=@Variant(\\0\\0\\0\\b\\0\\0";
    case Where::history:
        return R"({"lineage":[],"actions":[{"id":"6A)";
    case Where::batteryHistory:
        return R"({"version":1,"points":[{"date":7)";
    case Where::flameCollection:
        return R"({"schema":1,"badges":[{"id":"first-)";
    case Where::cloudSecret:
        return R"({"scope":"acc)";
    case Where::cloudOutbox:
        return std::string("SQLite format 3\0\x10\0\x01", 19);
    case Where::desktopEntry:
        return "[Desktop Entry]\nType=Applica";
    case Where::cacheFolder:
        break;
    }
    return "";
}

std::string wrongTypesText(Where where) {
    switch (where) {
    case Where::settings:
        return "[General]\nonboarded=@ByteArray(yes)\nappLanguage=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n"
               "notificationDates=5\nprojectFolderBookmarks=true\n";
    case Where::history:
        return R"({"lineage":5,"actions":"none","ignored":[],"roastChoices":null})";
    case Where::batteryHistory:
        return R"({"version":"1","points":{},"health":5,"sessions":null})";
    case Where::flameCollection:
        return R"({"schema":"1","badges":5,"stats":[]})";
    case Where::cloudSecret:
        return R"({"scope":5,"mode":[]})";
    case Where::desktopEntry:
        return "[Desktop Entry]\nType=5\nName=\nExec=[[\nHidden=maybe\n";
    case Where::cloudOutbox:
    case Where::cacheFolder:
        break;
    }
    return "";
}

void make(const FixtureTree &tree, const HostileCase &c) {
    std::string path = relativePath(c.where);
    if (c.where == Where::cloudOutbox)
        tree.write(cloudSecretPath, signedIn);
    if (c.where == Where::cacheFolder)
        tree.write(leftoverInventory, "inventory");
    switch (c.kind) {
    case Kind::fifo:
        tree.makeFifo(path);
        break;
    case Kind::linkToDevice:
        tree.makeDeviceStandIn("device");
        tree.makeLink(path, tree.path("device").string());
        break;
    case Kind::linkToNothing:
        tree.makeLink(path, tree.path("missing").string());
        break;
    case Kind::linkToFolder:
        tree.makeLink(path, tree.path("elsewhere").string());
        break;
    case Kind::sparse2GB:
        tree.makeSparse(path, 2'000'000'000);
        break;
    case Kind::nested100000Deep:
        tree.write(path, std::string(100'000, '[') + std::string(100'000, ']'));
        break;
    case Kind::truncated:
        tree.write(path, truncatedText(c.where));
        break;
    case Kind::wrongTypes:
        tree.write(path, wrongTypesText(c.where));
        break;
    }
}

// The line the run must print about the file: "kept" when it is moved aside,
// "skipped" when it is passed over, "left" when it stays where it is, with
// what follows; nothing when the file is used as it is.
struct Told {
    enum { nothing, kept, skipped, left } form = nothing;
    std::string reason;
    std::string consequence = {};
};

Told expectedLine(const HostileCase &c) {
    bool notRegular = c.kind == Kind::fifo || c.kind == Kind::linkToDevice || c.kind == Kind::linkToNothing;
    switch (c.where) {
    case Where::settings:
        if (notRegular)
            return {Told::kept, "not a regular file"};
        if (c.kind == Kind::sparse2GB)
            return {Told::kept, "larger than 1 MiB"};
        return {}; // Qt's settings text takes brackets and cut values
    case Where::history:
        if (notRegular)
            return {Told::kept, "not a regular file"};
        if (c.kind == Kind::sparse2GB)
            return {Told::kept, "larger than 4 MiB"};
        return {Told::kept, "unreadable contents"};
    case Where::batteryHistory: {
        std::string consequence = "battery history will not be saved until it is fixed";
        if (notRegular)
            return {Told::left, "not a regular file", consequence};
        if (c.kind == Kind::sparse2GB)
            return {Told::left, "larger than 64 MiB", consequence};
        return {Told::left, "unreadable contents", consequence};
    }
    case Where::flameCollection: {
        std::string consequence = "the flame collection will not be saved until it is fixed or reset";
        if (notRegular)
            return {Told::left, "not a regular file", consequence};
        if (c.kind == Kind::sparse2GB)
            return {Told::left, "larger than 1999999 bytes", consequence};
        return {Told::left, "unreadable contents", consequence};
    }
    case Where::cloudSecret: {
        std::string consequence = "the secret it holds is not used until it is fixed or replaced";
        if (notRegular)
            return {Told::left, "not a regular file", consequence};
        if (c.kind == Kind::sparse2GB || c.kind == Kind::nested100000Deep)
            return {Told::left, "larger than 64 KiB", consequence};
        return {}; // read as bytes, then refused by the sign-in with a warning in the interface
    }
    case Where::cloudOutbox:
        if (c.kind == Kind::fifo)
            return {Told::kept, "not a regular file"};
        if (c.kind == Kind::linkToDevice || c.kind == Kind::linkToNothing)
            return {Told::left, "a link, not followed", "nothing is recorded for backup until it is removed"};
        return {Told::kept, "unreadable contents"};
    case Where::cacheFolder:
        if (c.kind == Kind::linkToFolder)
            return {}; // the user's own cache moved elsewhere
        return {Told::skipped, "a link to no folder of this user's"};
    case Where::desktopEntry:
        if (c.kind == Kind::fifo || c.kind == Kind::linkToDevice)
            return {Told::skipped, "not a regular file"};
        if (c.kind == Kind::sparse2GB || c.kind == Kind::nested100000Deep)
            return {Told::skipped, "larger than 64 KiB"};
        return {}; // a dangling link is a removed program; the rest is no application
    }
    return {};
}

// A settings file the program can read is its own to save: what must be
// still in it afterwards is every value the person wrote.
std::vector<std::string> keptSettings(const HostileCase &c) {
    if (c.where != Where::settings)
        return {};
    if (c.kind == Kind::truncated)
        return {"appLanguage=cs"};
    if (c.kind == Kind::wrongTypes)
        // The integer in a variant comes back in Qt's plain form.
        return {"onboarded=@ByteArray(yes)", "appLanguage=5", "notificationDates=5", "projectFolderBookmarks=true"};
    return {};
}

std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

std::string readText(const fs::path &path) {
    std::ifstream stream(path);
    std::string text, line;
    while (std::getline(stream, line))
        text += line + "\n";
    return text;
}

std::optional<long> residentKiB(pid_t pid) {
    std::ifstream stream("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(stream, line))
        if (line.starts_with("VmRSS:"))
            return std::stol(line.substr(6));
    return std::nullopt;
}

class HostileFiles : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileFiles, TheProgramRunsOnLosesNothingAndSaysWhatItSetAside) {
    const HostileCase &c = GetParam();
    FixtureTree tree;
    make(tree, c);
    fs::path file = tree.path(relativePath(c.where));
    FileEntry original = fileEntry(file);
    FileEntry device = fileEntry(tree.path("device"));

    ProgramRun run(tree, CALDRIX_PATH);
    ASSERT_EQ(run.failure(), "");
    // Up first (a sanitized build on a busy machine starts slowly), then a
    // few seconds of running on the hostile files.
    ASSERT_TRUE(run.waitUntilUp()) << "it did not come up (" << describeStatus(run.status()) << "); it wrote:\n"
                                   << run.output();
    std::this_thread::sleep_for(5s);
    // Its line comes once the file is read; on a busy host a first pass over
    // every process may come later than the few seconds.
    Told told = expectedLine(c);
    auto linesAboutFile = [&] {
        std::vector<std::string> lines;
        for (const std::string &line : linesOf(run.output()))
            if (line.starts_with("caldrix: " + file.string() + " ") ||
                line.starts_with("caldrix: could not read " + file.string() + " "))
                lines.push_back(line);
        return lines;
    };
    waitUntil([&] { return told.form == Told::nothing || !linesAboutFile().empty(); }, 60s);
    ASSERT_FALSE(run.reapedWithin(0ms)) << "it ended (" << describeStatus(run.status()) << "); it wrote:\n"
                                        << run.output();

    fs::path tasks = "/proc/" + std::to_string(run.pid()) + "/task";
    std::vector<fs::path> threads;
    for (const fs::directory_entry &task : fs::directory_iterator(tasks))
        threads.push_back(task.path());
    EXPECT_GE(threads.size(), 2u) << "the engine's thread is missing";
    for (const fs::path &thread : threads) {
        std::string waiting = readText(thread / "wchan");
        EXPECT_EQ(waiting.find("fifo_open"), std::string::npos) << thread;
        EXPECT_EQ(waiting.find("wait_for_partner"), std::string::npos) << thread;
    }
    if (std::getenv("CALDRIX_SANITIZED") == nullptr) {
        std::optional<long> resident = residentKiB(run.pid());
        ASSERT_TRUE(resident.has_value());
        // It samples every process of the host: each costs it about 8.5 KiB
        // (25 MB more beside 3,000 idle extra processes), allowed 12.
        long hosted = hostProcessCount();
        EXPECT_LT(*resident, 100 * 1024 + 12 * hosted) << "KiB resident beside " << hosted << " processes";
    } else {
        std::cout << "Resident memory not checked: the sanitizers' shadow memory and quarantine dwarf it.\n";
    }

    // The crowd at the signal sets the pass in flight; it may be gone after.
    double before = run.cpuSeconds(), crowding = hostCrowding(), allowed = exitCPUSeconds();
    ASSERT_GE(before, 0);
    ASSERT_EQ(kill(run.pid(), SIGTERM), 0);
    auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(run.reapedWithin(60s)) << "still running; it wrote:\n" << run.output();
    EXPECT_LT(run.cpuSeconds() - before, std::max(allowed, exitCPUSeconds()))
        << "CPU seconds from the signal to the end";
    // A wait on something (a time-out) shows in the wall time instead.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 10s * std::max(crowding, hostCrowding()));
    EXPECT_EQ(describeStatus(run.status()), "exit status 0") << "it wrote:\n" << run.output();

    // The line, and the file where it says the file went.
    std::string output = run.output();
    std::vector<std::string> aboutFile = linesAboutFile();
    fs::path keptAt = file;
    switch (told.form) {
    case Told::nothing:
        EXPECT_TRUE(aboutFile.empty()) << output;
        break;
    case Told::skipped:
        EXPECT_EQ(aboutFile, std::vector<std::string>{"caldrix: " + file.string() + " skipped (" + told.reason + ")"})
            << output;
        break;
    case Told::left:
        EXPECT_EQ(aboutFile, std::vector<std::string>{"caldrix: could not read " + file.string() + " (" + told.reason +
                                                      "); " + told.consequence})
            << output;
        break;
    case Told::kept: {
        std::string prefix = "caldrix: " + file.string() + " could not be read (" + told.reason + "); kept as ";
        ASSERT_EQ(aboutFile.size(), 1u) << output;
        ASSERT_TRUE(aboutFile.front().starts_with(prefix)) << aboutFile.front();
        keptAt = aboutFile.front().substr(prefix.size());
        EXPECT_EQ(keptAt.parent_path(), file.parent_path()) << "moved aside within its folder";
        break;
    }
    }
    if (c.where == Where::settings && told.form == Told::nothing) {
        std::vector<std::string> saved = linesOf(readText(file));
        for (const std::string &line : keptSettings(c))
            EXPECT_NE(std::find(saved.begin(), saved.end(), line), saved.end()) << line << " was lost";
    } else {
        EXPECT_EQ(fileEntry(keptAt), original) << "the original is lost or changed";
    }
    EXPECT_EQ(fileEntry(tree.path("device")), device) << "a link's target was replaced";
    if (c.where == Where::cacheFolder && c.kind == Kind::linkToFolder) {
        EXPECT_FALSE(fs::exists(tree.path(leftoverInventory))) << "a killed run's inventory was not cleaned";
    }
    if (c.where == Where::cacheFolder && c.kind != Kind::linkToFolder) {
        EXPECT_TRUE(fs::exists(tree.path(leftoverInventory))) << "a link that is not used was followed";
    }
}

std::vector<HostileCase> allCases() {
    std::vector<HostileCase> cases;
    for (Where where : {Where::settings, Where::history, Where::batteryHistory, Where::desktopEntry})
        for (Kind kind : {Kind::fifo, Kind::linkToDevice, Kind::linkToNothing, Kind::sparse2GB, Kind::nested100000Deep,
                          Kind::truncated, Kind::wrongTypes})
            cases.push_back({where, kind});
    // A dangling link is a first launch's missing file there.
    for (Kind kind :
         {Kind::fifo, Kind::linkToDevice, Kind::sparse2GB, Kind::nested100000Deep, Kind::truncated, Kind::wrongTypes})
        cases.push_back({Where::flameCollection, kind});
    // The store refuses a link, dangling or not.
    for (Kind kind : {Kind::fifo, Kind::linkToDevice, Kind::linkToNothing, Kind::sparse2GB, Kind::nested100000Deep,
                      Kind::truncated, Kind::wrongTypes})
        cases.push_back({Where::cloudSecret, kind});
    // An SQLite file: neither JSON case means more than damage.
    for (Kind kind : {Kind::fifo, Kind::linkToDevice, Kind::linkToNothing, Kind::sparse2GB, Kind::truncated})
        cases.push_back({Where::cloudOutbox, kind});
    for (Kind kind : {Kind::linkToFolder, Kind::linkToDevice, Kind::linkToNothing})
        cases.push_back({Where::cacheFolder, kind});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, HostileFiles, ::testing::ValuesIn(allCases()),
                         [](const auto &info) { return std::string(name(info.param.where)) + name(info.param.kind); });

} // namespace
} // namespace caldrix
