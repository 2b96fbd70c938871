// Folder trees deeper than a path can name are measured folder by folder
// through descriptors; a walk cut short for any reason says where and why.
#include "ChildProcess.h"
#include "core/base/SystemText.h"
#include "core/storage/StorageScanner.h"
#include "StorageWorld.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace caldrix {
namespace {

// Below folder, depth nested folders "d", the deepest holding a file of
// fileBytes. Made level by level: the paths soon outgrow PATH_MAX.
void nest(const std::string &folder, int depth, std::size_t fileBytes) {
    int level = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(level, 0) << folder;
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(mkdirat(level, "d", 0755), 0);
        int next = openat(level, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(level);
        ASSERT_GE(next, 0) << "level " << i;
        level = next;
    }
    int file = openat(level, "bottom.bin", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    std::string bytes(fileBytes, 'x');
    ASSERT_EQ(write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(file);
    close(level);
}

// Trees too deep for std::filesystem go with rm, which walks by descriptors
// too. (On a file system mounted with "discard" removing 10,000 folders takes
// a while.)
struct DeepFolder {
    std::string path;
    ~DeepFolder() { runCommand({"rm", "-rf", path}); }
};

std::string shell(const std::string &script, const std::string &argument) {
    CommandResult result = runCommand({"sh", "-c", script, "sh", argument});
    EXPECT_EQ(result.status, 0) << script;
    return result.output;
}

TEST(DeepTree, TenThousandLevelsAreCountedExactlyAsFindAndDuCountThem) {
    StorageWorld world;
    DeepFolder deep{world.path() + "/deep"};
    world.write("deep/package.json", "{}");
    nest(deep.path, 10'000, 5000);

    StorageScanner scanner(std::make_shared<StorageCancellation>(), std::nullopt, std::nullopt, world.home());
    StorageProject project("", "", "", "", false, {}, {}, false, "", std::nullopt);
    project.path = deep.path;
    StorageProject measured = scanner.measure(project, {});

    // One character per entry: the paths themselves run to megabytes.
    std::uint64_t entries = std::stoull(shell("find \"$1\" -printf . | wc -c", deep.path));
    std::uint64_t bytes = std::stoull(shell("du -s -B1 \"$1\" | cut -f1", deep.path));
    EXPECT_EQ(entries, 10'003u) << "the folder, package.json, 10,000 levels and the file";
    EXPECT_EQ(measured.entryCount, entries);
    EXPECT_EQ(measured.bytes(), bytes);
    EXPECT_EQ(measured.logicalBytes, 5002u);
    EXPECT_FALSE(measured.partial);
    EXPECT_TRUE(measured.measured);
}

struct CutCase {
    const char *name;
    // Scans the tree at folder; gives the scan's notes and partial flag.
    std::function<nlohmann::json(const StorageWorld &, const std::string &)> scan;
    std::string reason; // the end of the note
    bool needsRoot = false;
    // The sanitizers' checks open pipes of their own: with no descriptor
    // left they report errors that are not the program's.
    bool needsFreeDescriptors = false;
};

void PrintTo(const CutCase &c, std::ostream *stream) {
    *stream << c.name;
}

nlohmann::json helperScan(const std::vector<std::string> &options, const std::string &folder) {
    std::vector<std::string> command = {STORAGE_HELPER_PATH};
    command.insert(command.end(), options.begin(), options.end());
    command.insert(command.end(), {"scan", folder});
    CommandResult result = runCommand(command);
    // 4: the machine does not hold a process to its descriptor limit.
    if (WIFEXITED(result.status) && WEXITSTATUS(result.status) == 4)
        return nlohmann::json{{"unlimited", true}};
    EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0) << result.output;
    return nlohmann::json::parse(result.output);
}

class DeepTreeCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(DeepTreeCut, APartialScanSaysWhichFolderAndWhy) {
    const CutCase &c = GetParam();
    if (c.needsRoot && geteuid() != 0)
        GTEST_SKIP() << "needs root to run the scan as user 65534";
    if (c.needsFreeDescriptors && std::getenv("CALDRIX_SANITIZED") != nullptr)
        GTEST_SKIP() << "the sanitizers need descriptors of their own";
    StorageWorld world;
    chmod(world.path().c_str(), 0755);
    DeepFolder deep{world.path() + "/deep"};
    world.write("deep/package.json", "{}");
    nest(deep.path, 100, 10);
    nlohmann::json report = c.scan(world, deep.path);
    if (report.contains("unlimited"))
        GTEST_SKIP() << "descriptor limits do not hold on this machine";

    EXPECT_EQ(report["partial"], true);
    std::vector<std::string> notes = report["notes"];
    bool named = false;
    for (const std::string &note : notes)
        named = named || ((note.starts_with("Couldn\u2019t measure " + deep.path) ||
                           note.starts_with("Measuring stopped at " + deep.path)) &&
                          note.ends_with(c.reason));
    EXPECT_TRUE(named) << "no note names a folder of the tree and says " << c.reason << "; notes:\n"
                       << report["notes"].dump(1);
}

INSTANTIATE_TEST_SUITE_P(DeepTree, DeepTreeCut,
                         ::testing::Values(
                             // The walk itself keeps a descriptor only while a folder has
                             // subfolders left to open; the rest of the program holds the others.
                             CutCase{"DescriptorLimit",
                                     [](const StorageWorld &, const std::string &folder) {
                                         return helperScan({"--descriptors", "64", "--free", "1"}, folder);
                                     },
                                     ": " + errorText(EMFILE) + ".", false, true},
                             CutCase{"UnreadableFolder",
                                     [](const StorageWorld &, const std::string &folder) {
                                         chmod((folder + "/d/d/d").c_str(), 0700);
                                         return helperScan({"--as-nobody"}, folder);
                                     },
                                     ": " + errorText(EACCES) + ".", true},
                             CutCase{"EntryLimit",
                                     [](const StorageWorld &world, const std::string &folder) {
                                         StorageScanner scanner(std::make_shared<StorageCancellation>(), std::nullopt,
                                                                50, world.home());
                                         StorageScan scan = scanner.scan({{folder, "Focused scan"}}, false);
                                         return nlohmann::json{{"notes", scan.notes}, {"partial", scan.partial}};
                                     },
                                     ": the scan reached its configured limit."}),
                         [](const ::testing::TestParamInfo<CutCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace caldrix
