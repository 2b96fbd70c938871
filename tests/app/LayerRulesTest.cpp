// The application's folders depend one way: shell → views → components →
// the store's value types and the observation primitive → core. Every quoted
// include under src/app is checked against the folders its own folder may
// not include.

#include "FixtureTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A folder under src/app and what it may not include. A forbidden entry is a
// folder (with everything under it) or "*/views" for every views folder;
// allowed entries are files excepted from it.
struct Rule {
    std::string folder;
    std::vector<std::string> forbidden;
    std::vector<std::string> allowed = {};
};

const std::vector<std::string> viewFolders = {"mainwindow", "lists",    "overview", "stop", "menubar",
                                              "detail",     "settings", "hall",     "*/views"};

std::vector<std::string> with(std::vector<std::string> folders, const std::vector<std::string> &more) {
    folders.insert(folders.end(), more.begin(), more.end());
    return folders;
}

// Feature stores (storage, cloud …) are store code: the store's rules hold
// for them too.
const std::vector<Rule> &rules() {
    static const std::vector<Rule> table = [] {
        std::vector<std::string> storeForbidden = with(viewFolders, {"shell", "scenes"});
        std::vector<std::string> stopViews = {"stop/StopSelection.h"};
        std::vector<Rule> made = {
            {"base", with(viewFolders, {"components", "store", "shell", "scenes", "storage", "cloud"})},
            {"components", with(viewFolders, {"store", "shell", "scenes", "storage", "cloud"})},
            {"store", storeForbidden, stopViews},
            {"scenes", {"shell"}},
        };
        for (const char *feature : {"storage", "cloud", "updates", "battery"})
            made.push_back({feature, storeForbidden, stopViews});
        for (const char *view : {"mainwindow", "lists", "overview", "stop", "menubar", "detail", "settings", "hall"})
            made.push_back({view, {"shell"}});
        return made;
    }();
    return table;
}

bool within(const std::string &path, const std::string &folder) {
    return path == folder || path.starts_with(folder + "/");
}

bool matches(const std::string &target, const std::string &forbidden) {
    if (forbidden == "*/views")
        return target.find("/views/") != std::string::npos || target.starts_with("views/");
    return within(target, forbidden);
}

struct Violation {
    std::string file;
    int line;
    std::string include;
};

// The file an include names under app, relative to it: beside the including
// file first, then from app itself, as the compiler looks; none for files
// outside app (core, platform, the system).
std::optional<std::string> resolved(const fs::path &app, const fs::path &file, const std::string &include) {
    for (const fs::path &base : {file.parent_path(), app}) {
        fs::path candidate = (base / include).lexically_normal();
        if (fs::is_regular_file(candidate))
            return candidate.lexically_relative(app).generic_string();
    }
    return std::nullopt;
}

std::vector<Violation> violations(const fs::path &app) {
    static const std::regex includeLine(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<Violation> found;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(app)) {
        if (!entry.is_regular_file())
            continue;
        std::string relative = entry.path().lexically_relative(app).generic_string();
        std::ifstream stream(entry.path());
        std::string text;
        for (int number = 1; std::getline(stream, text); ++number) {
            std::smatch match;
            if (!std::regex_search(text, match, includeLine))
                continue;
            std::optional<std::string> target = resolved(app, entry.path(), match[1]);
            if (!target)
                continue;
            for (const Rule &rule : rules()) {
                if (!within(relative, rule.folder) || within(relative, rule.folder + "/views"))
                    continue;
                bool excepted = std::find(rule.allowed.begin(), rule.allowed.end(), *target) != rule.allowed.end();
                for (const std::string &forbidden : rule.forbidden)
                    if (!excepted && matches(*target, forbidden))
                        found.push_back({relative, number, *target});
            }
        }
    }
    return found;
}

std::string listed(const std::vector<Violation> &found) {
    std::string text;
    for (const Violation &violation : found)
        text += violation.file + ":" + std::to_string(violation.line) + " includes " + violation.include + "\n";
    return text;
}

TEST(LayerRules, EveryIncludeOfTheApplicationKeepsTheRules) {
    fs::path app = fs::path(CALDRIX_SOURCE_DIR) / "src" / "app";
    ASSERT_TRUE(fs::is_directory(app / "components")) << app;
    std::vector<Violation> found = violations(app);
    EXPECT_TRUE(found.empty()) << listed(found);
}

// The check itself, over a small tree: it must see through relative and
// folder-qualified includes and leave alone names of the same folder outside
// the application.
TEST(LayerRules, CatchesAnUpwardIncludeAndPassesTheRest) {
    FixtureTree tree;
    fs::path app = tree.path("src/app");
    auto write = [&](const std::string &file, const std::string &text) {
        fs::create_directories((app / file).parent_path());
        std::ofstream(app / file) << text;
    };
    write("store/CaldrixStore.h", "");
    write("stop/StopSelection.h", "");
    write("stop/BatchStopSheet.h", "");
    write("storage/DiskStorageStore.h", "");
    write("storage/views/StoragePage.h", "#include \"storage/DiskStorageStore.h\"\n");
    write("shell/MainScene.h", "");
    write("components/Good.cpp", "#include \"Good.h\"\n#include \"text/DateFormatting.h\"\n#include <store/x.h>\n");
    write("components/Good.h", "");
    write("components/Bad.cpp", "#include \"Good.h\"\n  #  include \"store/CaldrixStore.h\"\n");
    write("store/Store.cpp", "#include \"CaldrixStore.h\"\n#include \"stop/StopSelection.h\"\n"
                             "#include \"storage/DiskStorageStore.h\"\n#include \"storage/views/StoragePage.h\"\n"
                             "#include \"stop/BatchStopSheet.h\"\n");
    write("lists/Page.cpp", "#include \"../shell/MainScene.h\"\n");

    std::vector<Violation> found = violations(app);
    std::vector<std::string> seen;
    for (const Violation &violation : found)
        seen.push_back(violation.file + ":" + std::to_string(violation.line) + " " + violation.include);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"components/Bad.cpp:2 store/CaldrixStore.h",
                                              "lists/Page.cpp:1 shell/MainScene.h",
                                              "store/Store.cpp:4 storage/views/StoragePage.h",
                                              "store/Store.cpp:5 stop/BatchStopSheet.h"}))
        << listed(found);
}

} // namespace
