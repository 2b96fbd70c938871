// `caldrix --storage-diagnose` over a warm tree of git projects, against du
// over the same projects: about 300,000 entries, most in ignored node_modules,
// half of one project's packages hard-linked from another as pnpm does.
#include "BenchFolder.h"
#include "BenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Ten projects of 1,000 packages with 28 files each make 280,000 package files; the 10,000 package
// folders and 3,000 committed sources bring that to 293,000 before git's own files.
constexpr int projects = 10;
constexpr int committedFiles = 300;
constexpr int packages = 1000;
constexpr int filesPerPackage = 28;

// Runs the command through the shell and returns what it wrote to standard output; standard error
// is not captured. A pipe that cannot be opened gives an empty string.
std::string output(const std::string &command) {
    std::string text;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t count = fread(buffer, 1, sizeof buffer, pipe))
            text.append(buffer, count);
        pclose(pipe);
    }
    return text;
}

void write(const fs::path &file, const std::string &content) {
    std::ofstream(file, std::ios::binary) << content;
}

// The arguments go to git as separate words with no shell between, and -C saves changing this
// process's folder. runQuietly drops the exit status, so a failed git command does not stop the
// set-up.
void git(const fs::path &folder, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"git", "-C", folder.string()});
    caldrix::bench::runQuietly(arguments);
}

// An empty linkedFrom means every package file is written afresh. Otherwise the packages with an
// even number are hard links into that node_modules folder, which must already be filled, because
// create_hard_link throws when its source is missing.
void makeProject(const fs::path &root, int index, const fs::path &linkedFrom) {
    fs::path project = root / ("project-" + std::to_string(index));
    fs::create_directories(project / "src");
    write(project / "package.json", "{}\n");
    write(project / ".gitignore", "node_modules/\n");
    for (int file = 0; file < committedFiles; ++file)
        write(project / "src" / ("module" + std::to_string(file) + ".js"),
              "export const value = " + std::to_string(file) + ";\n");
    git(project, {"init", "-q", "-b", "main"});
    git(project, {"add", "-A"});
    git(project, {"commit", "-q", "-m", "first"});
    // The packages come after the commit, so git add never has to walk them.
    for (int package = 0; package < packages; ++package) {
        fs::path folder = project / "node_modules" / ("package-" + std::to_string(package));
        fs::create_directories(folder);
        for (int file = 0; file < filesPerPackage; ++file) {
            fs::path target = folder / ("file" + std::to_string(file) + ".js");
            // With an empty linkedFrom this is only a relative path, which the test below keeps
            // from being used.
            fs::path source = linkedFrom / ("package-" + std::to_string(package)) / target.filename();
            if (!linkedFrom.empty() && package % 2 == 0)
                fs::create_hard_link(source, target);
            else
                write(target, std::string(200 + file * 40, 'x'));
        }
    }
}

} // namespace

int main() {
    const caldrix::bench::BenchFolder base("storage_scan");
    fs::path fixture = base / "fx";
    fs::create_directories(base / "home");
    // Git run from here, and the measured programs too, inherit an empty home, so no personal git
    // settings change the fixture. The names and addresses set below give git commit the identity
    // it would otherwise lack.
    setenv("HOME", (base / "home").c_str(), 1);
    setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    for (const char *name : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"})
        setenv(name, "Bench", 1);
    for (const char *name : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"})
        setenv(name, "bench@example.invalid", 1);
    // Project 0 has to be complete before project 1 links to its packages.
    for (int index = 0; index < projects; ++index)
        makeProject(fixture, index, index == 1 ? fixture / "project-0" / "node_modules" : fs::path());

    // -B1 makes du count in bytes, and -c adds a grand total. All projects go to one du run, so a
    // file hard-linked between two of them is counted once.
    std::vector<std::string> du = {"du", "-s", "-B1", "-c"};
    for (const auto &entry : fs::directory_iterator(fixture))
        du.push_back(entry.path().string());
    std::vector<std::string> scan = {CALDRIX_PATH, "--storage-diagnose", fixture.string()};
    double scanTime = caldrix::bench::medianMicroseconds([&] { caldrix::bench::runQuietly(scan); }, 5);
    double duTime = caldrix::bench::medianMicroseconds([&] { caldrix::bench::runQuietly(du); }, 5);

    std::string duCommand;
    for (const std::string &word : du)
        duCommand += word + " ";
    // Only the last line, du's grand total, is kept; strtoull then reads its leading digits and
    // stops at the tab before the label.
    std::string duText = output(duCommand + "| tail -n 1");
    std::string report = output(std::string(CALDRIX_PATH) + " --storage-diagnose " + fixture.string());
    unsigned long long duTotal = std::strtoull(duText.c_str(), nullptr, 10);
    // Both stay 0 when the report is not JSON or lacks allocatedBytes; the timings are printed all
    // the same.
    unsigned long long scanTotal = 0, items = 0;
    try {
        nlohmann::json parsed = nlohmann::json::parse(report);
        scanTotal = parsed["allocatedBytes"].get<unsigned long long>();
        items = parsed["items"].get<unsigned long long>();
    } catch (const std::exception &) {
    }
    std::cout << "storage_scan: " << items << " entries\n"
              << "  caldrix --storage-diagnose ms" << caldrix::bench::fixed(scanTime / 1000.0) << '\n'
              << "  du -s -B1 -c ms            " << caldrix::bench::fixed(duTime / 1000.0) << '\n'
              << "  ratio                      " << caldrix::bench::fixed(duTime > 0 ? scanTime / duTime : 0, 2)
              << "  (goal at most 1.3)\n"
              << "  totals                     " << (scanTotal == duTotal ? "agree" : "differ") << " (" << scanTotal
              << " and " << duTotal << " bytes)\n";
    return 0;
}
