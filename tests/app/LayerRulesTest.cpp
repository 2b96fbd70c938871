// The include rules of src/ (tools/layers.py, which the build runs before
// compiling): libraries point probe <- core <- engine, platform <- app, and
// inside app kit <- state <- views <- render <- shell, by folder shape, with
// no circle between app's folders; and a file includes only files of the
// libraries its own library links, as the build's map of them says.

#include "FixtureTree.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Check {
    int status = -1;
    std::vector<std::string> lines;
};

std::string quoted(const std::string &text) {
    return "'" + text + "'";
}

Check check(const fs::path &root, const std::string &options = "") {
    std::string command = quoted(TEST_PYTHON) + " " + quoted(CALDRIX_SOURCE_DIR "/tools/layers.py") + " --root " +
                          quoted(root.string()) + " " + options + " 2>&1";
    Check result;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    std::string output;
    char buffer[4096];
    while (std::size_t count = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, count);
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);)
        result.lines.push_back(line);
    return result;
}

std::string joined(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}

TEST(LayerRules, EveryIncludeOfTheSourcesKeepsTheRules) {
    Check result = check(fs::path(CALDRIX_SOURCE_DIR) / "src", "--graph --libraries " + quoted(LIBRARIES_MAP));
    EXPECT_EQ(result.status, 0) << joined(result.lines);
    ASSERT_EQ(result.lines.size(), 1u) << joined(result.lines);
    EXPECT_TRUE(result.lines.front().ends_with("no circle")) << result.lines.front();
}

// The check itself, over a small tree: it must see through relative,
// layer-qualified and bracketed includes, leave system includes alone, and
// name each broken rule by file and line.
class LayerRulesFixture : public ::testing::Test {
protected:
    FixtureTree tree;
    fs::path src = tree.path("src");

    void write(const std::string &file, const std::string &text) {
        fs::create_directories((src / file).parent_path());
        std::ofstream(src / file) << text;
    }
    // The files of the broken rules the check names, with their lines.
    std::vector<std::string> broken(const Check &result) {
        std::vector<std::string> places;
        for (const std::string &line : result.lines)
            if (line.starts_with("app/") || line.starts_with("core/") || line.starts_with("engine/"))
                places.push_back(line.substr(0, line.find(": ")));
        std::sort(places.begin(), places.end());
        return places;
    }
};

TEST_F(LayerRulesFixture, CatchesAnUpwardIncludeAndPassesTheRest) {
    write("core/text/DateFormatting.h", "");
    write("platform/UserDefaults.h", "#include \"core/text/DateFormatting.h\"\n");
    write("engine/MonitorEngine.h", "#include \"platform/UserDefaults.h\"\n");
    write("core/monitor/Finding.cpp", "#include \"app/store/CaldrixStore.h\"\n");
    write("app/text/AppLocalization.h", "#include \"core/text/DateFormatting.h\"\n");
    write("app/components/Good.h", "");
    write("app/components/Good.cpp",
          "#include \"Good.h\"\n#include \"app/text/AppLocalization.h\"\n#include <vector>\n");
    write("app/components/Bad.cpp",
          "#include \"Good.h\"\n  #  include \"app/store/CaldrixStore.h\"\n#include <app/store/CaldrixStore.h>\n");
    write("app/store/CaldrixStore.h", "#include \"app/storage/DiskStorageStore.h\"\n");
    write("app/store/Store.cpp", "#include \"CaldrixStore.h\"\n#include \"app/stop/StopSelection.h\"\n"
                                 "#include \"app/storage/views/StoragePage.h\"\n");
    write("app/stop/StopSelection.h", "");
    write("app/storage/DiskStorageStore.h", "");
    write("app/storage/views/StoragePage.h", "#include \"app/storage/DiskStorageStore.h\"\n");
    write("app/lists/views/Page.cpp", "#include \"../../shell/MainScene.h\"\n#include \"app/render/Mode.h\"\n");
    write("app/render/Mode.h", "#include \"app/storage/views/StoragePage.h\"\n");
    write("app/shell/MainScene.h", "#include \"app/render/Mode.h\"\n");

    Check result = check(src);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(broken(result), (std::vector<std::string>{
                                  "app/components/Bad.cpp:2",
                                  "app/components/Bad.cpp:3",
                                  "app/lists/views/Page.cpp:1",
                                  "app/lists/views/Page.cpp:2",
                                  "app/store/Store.cpp:3",
                                  "core/monitor/Finding.cpp:1",
                                  "engine/MonitorEngine.h:1",
                              }))
        << joined(result.lines);
}

// A folder does not name its library: app/updates is a library of its own,
// below app/flame's, and a header goes with the source of its stem or else
// with its folder's library.
TEST_F(LayerRulesFixture, AnIncludeOfALibraryNotLinkedFails) {
    tree.write("libraries.json", R"({
        "core": {"sources": ["core/Finding.cpp"]},
        "platform": {"sources": ["platform/UserDefaults.cpp"], "links": ["core"], "passes": ["core"]},
        "https": {"sources": ["platform/HttpsRequest.cpp"], "links": ["platform"], "passes": ["platform"]},
        "updates": {"sources": ["app/updates/AppUpdater.cpp"], "links": ["platform", "https"],
                    "passes": ["platform"]},
        "state": {"sources": ["app/flame/FlameCollectionStore.cpp", "app/store/CaldrixStore.cpp"],
                  "links": ["updates"], "passes": ["updates"]}
    })");
    write("core/Finding.h", "");
    write("platform/HttpsRequest.h", "");
    write("app/flame/FlameCollectionStore.h", "");
    write("app/updates/AppUpdater.h", "#include \"core/Finding.h\"\n");
    // app/updates including app/flame fails, from a source and from a header.
    write("app/updates/AppUpdater.cpp", "#include \"AppUpdater.h\"\n#include \"platform/HttpsRequest.h\"\n"
                                        "#include \"app/flame/FlameCollectionStore.h\"\n");
    write("app/updates/UpdateEngine.h", "#include <app/flame/FlameCollectionStore.h>\n");
    // Through updates, state reaches platform and core, but not the https
    // library that updates links privately.
    write("app/store/CaldrixStore.cpp", "#include \"app/updates/UpdateEngine.h\"\n#include \"core/Finding.h\"\n"
                                        "#include \"platform/HttpsRequest.h\"\n");

    // The folder rules alone see nothing wrong here.
    EXPECT_EQ(check(src).status, 0);
    Check result = check(src, "--libraries " + quoted(tree.path("libraries.json").string()));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(broken(result), (std::vector<std::string>{
                                  "app/store/CaldrixStore.cpp:3",
                                  "app/updates/AppUpdater.cpp:3",
                                  "app/updates/UpdateEngine.h:1",
                              }))
        << joined(result.lines);
}

TEST_F(LayerRulesFixture, FoldersThatIncludeEachOtherAreACircle) {
    write("app/cloud/CloudStore.h", "#include \"app/store/CaldrixStore.h\"\n");
    write("app/store/CaldrixStore.h", "#include \"app/cloud/CloudStore.h\"\n");
    write("app/storage/DiskStorageStore.h", "#include \"app/store/CaldrixStore.h\"\n");

    Check result = check(src, "--graph");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.lines, (std::vector<std::string>{
                                "app folders include each other in a circle: cloud store",
                                "  cloud -> store: app/cloud/CloudStore.h:1",
                                "  store -> cloud: app/store/CaldrixStore.h:1",
                            }));
}

TEST_F(LayerRulesFixture, AStampOnlyWhenEveryRuleHolds) {
    write("app/components/Good.h", "");
    fs::path stamp = tree.path("layers.stamp");
    EXPECT_EQ(check(src, "--stamp " + quoted(stamp.string())).status, 0);
    EXPECT_TRUE(fs::exists(stamp));
    fs::remove(stamp);
    write("app/components/Bad.h", "#include \"app/shell/MainScene.h\"\n");
    write("app/shell/MainScene.h", "");
    EXPECT_EQ(check(src, "--stamp " + quoted(stamp.string())).status, 1);
    EXPECT_FALSE(fs::exists(stamp));
}

} // namespace
