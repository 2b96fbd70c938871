/*
 * Runs the built program with --battery-diagnose in a scratch folder and checks the two JSON
 * documents it prints, a battery reading and then a summary, against the history file it saves or
 * refuses to touch. Each test of the mode prepares a folder, calls runDiagnose, passes the result
 * to expectCleanRun for the checks common to them, and then looks at the summary and the disk for
 * its own case. The absent reading is expected each time, so these tests pass only on a machine
 * without a battery. The last test starts no process and calls the reader directly.
 */
#include "ChildProcess.h"
#include "core/base/Json.h"
#include "core/battery/BatteryReading.h"
#include "engine/BatteryReader.h"
#include "FixtureTree.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace caldrix {
namespace {

using Json = nlohmann::json;

// Relative, because the mode is run from the fixture's root; work.path(historyPath) names the same
// file from the test's side.
const std::string historyPath = "artifacts/battery-module/diagnostic-state/battery-history.json";

// A file that can't be opened reads as an empty string, so callers that care whether it exists
// must check that separately.
std::string contents(const std::filesystem::path &path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

struct Document {
    std::string text;
    Json json;
    // Kept apart because Json stores an object's members sorted by name, which loses the order in
    // which they were printed.
    std::vector<std::string> keys; // top-level keys in text order
};

Document parseDocument(const std::string &text) {
    Document document{text, {}, {}};
    // The callback sees each key as it is read; depth 1 is the outermost object, so keys of nested
    // objects are passed over. Returning true keeps every value in the result. Malformed text
    // throws, which fails the running test.
    document.json = Json::parse(text, [&](int depth, Json::parse_event_t event, Json &parsed) {
        if (event == Json::parse_event_t::key && depth == 1)
            document.keys.push_back(parsed.get<std::string>());
        return true;
    });
    return document;
}

struct DiagnoseRun {
    int status = -1;
    std::string errors;
    std::vector<Document> documents;
    std::time_t started = 0;
    std::time_t ended = 0;
};

// Runs the mode in work and splits its output into documents, each closed by
// a brace at column 0 and a newline.
DiagnoseRun runDiagnose(const FixtureTree &work) {
    // Standard error and the configuration folder go to a second tree, so that work holds only
    // what the test put there and what the mode itself writes.
    FixtureTree elsewhere;
    std::string errorFile = elsewhere.path("stderr").string();
    DiagnoseRun run;
    run.started = std::time(nullptr);
    // The words after the script become $0, $1 and $2, so paths with spaces need no escaping. exec
    // replaces the shell, which makes the status the program's own, and a failed cd gives a
    // nonzero status instead of a run in the wrong folder.
    CommandResult result = runCommand({"sh", "-c", "cd \"$0\" && exec \"$1\" --battery-diagnose 2>\"$2\"",
                                       work.root().string(), CALDRIX_PATH, errorFile},
                                      {"XDG_CONFIG_HOME=" + elsewhere.path("config").string()});
    run.ended = std::time(nullptr);
    run.status = WIFEXITED(result.status) ? WEXITSTATUS(result.status) : -1;
    run.errors = contents(errorFile);
    std::string rest = result.output;
    // Only an unindented closing brace matches, so indented nested objects don't end a document.
    // For "{\n}\n" the match is at 1 and the cut takes 1 + 3 = 4 characters, the whole document
    // with its newline.
    for (std::size_t end; (end = rest.find("\n}\n")) != std::string::npos;) {
        run.documents.push_back(parseDocument(rest.substr(0, end + 3)));
        rest.erase(0, end + 3);
    }
    EXPECT_EQ(rest, "") << "output after the last document";
    return run;
}

// Reads the text as UTC through timegm, so the machine's time zone has no effect. Text that
// doesn't fit gives -1, which then falls below any run's start time.
std::time_t parseDate(const std::string &text) {
    std::tm parts{};
    if (!strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts))
        return -1;
    return timegm(&parts);
}

mode_t permissions(const std::filesystem::path &path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so a stray one of
    // those fails the comparison too.
    return status.st_mode & 07777;
}

// No battery on this machine: the empty reading and nothing else.
void expectAbsentReading(const DiagnoseRun &run) {
    const Document &reading = run.documents.at(0);
    EXPECT_EQ(reading.keys, (std::vector<std::string>{"availability", "condition", "date", "lowPowerMode", "state"}));
    EXPECT_EQ(reading.json["availability"], "absent");
    EXPECT_EQ(reading.json["condition"], "unknown");
    EXPECT_EQ(reading.json["lowPowerMode"], false);
    EXPECT_EQ(reading.json["state"], "pluggedIn");
    ASSERT_TRUE(reading.json["date"].is_string());
    std::string date = reading.json["date"];
    EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z)"))) << date;
    std::time_t at = parseDate(date);
    // Both bounds are inclusive because all three times are whole seconds: a short run can start,
    // read and end within the same one.
    EXPECT_GE(at, run.started) << date;
    EXPECT_LE(at, run.ended) << date;
}

const std::vector<std::string> summaryKeys = {"healthPoints",   "highestImpactScores", "historyPoints", "historySaved",
                                              "historyWarning", "measuredGroups",      "partialGroups"};

void expectSummaryShape(const Document &summary) {
    EXPECT_EQ(summary.keys, summaryKeys);
    for (const char *count : {"healthPoints", "historyPoints", "measuredGroups", "partialGroups"}) {
        EXPECT_TRUE(summary.json[count].is_number_integer()) << count;
        EXPECT_GE(summary.json[count].get<long long>(), 0) << count;
    }
    const Json &scores = summary.json["highestImpactScores"];
    ASSERT_TRUE(scores.is_array());
    EXPECT_LE(scores.size(), 5u);
    // One score per measured group at most, and five overall: three measured groups allow up to
    // three scores, eight allow five.
    EXPECT_LE(static_cast<long long>(scores.size()), summary.json["measuredGroups"].get<long long>());
    for (std::size_t i = 0; i < scores.size(); ++i) {
        ASSERT_TRUE(scores[i].is_number()) << i;
        if (i > 0) {
            EXPECT_GE(scores[i - 1].get<double>(), scores[i].get<double>()) << i;
        }
    }
    EXPECT_TRUE(summary.json["historySaved"].is_boolean());
    EXPECT_TRUE(summary.json["historyWarning"].is_string());
}

// A failed ASSERT here leaves only this function, not the test that called it. Callers therefore
// repeat the document count before they index documents[1].
void expectCleanRun(const DiagnoseRun &run) {
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    ASSERT_EQ(run.documents.size(), 2u);
    expectAbsentReading(run);
    expectSummaryShape(run.documents[1]);
}

TEST(BatteryDiagnosticsMode, FreshFolderSavesHistory) {
    FixtureTree work;
    DiagnoseRun run = runDiagnose(work);
    expectCleanRun(run);
    ASSERT_EQ(run.documents.size(), 2u);
    const Json &summary = run.documents[1].json;
    EXPECT_EQ(summary["historySaved"], true);
    EXPECT_EQ(summary["historyWarning"], "none");

    std::filesystem::path history = work.path(historyPath);
    ASSERT_TRUE(std::filesystem::is_regular_file(history));
    EXPECT_EQ(permissions(history), 0600u);
    for (const char *folder : {"artifacts", "artifacts/battery-module", "artifacts/battery-module/diagnostic-state"})
        EXPECT_EQ(permissions(work.path(folder)), 0700u) << folder;
    Json saved = Json::parse(contents(history));
    EXPECT_EQ(saved["version"], 1);
    EXPECT_EQ(saved["points"].size(), summary["historyPoints"].get<std::size_t>());
    EXPECT_EQ(saved["health"].size(), summary["healthPoints"].get<std::size_t>());
}

TEST(BatteryDiagnosticsMode, UncreatableFolderReportsSaveWarning) {
    FixtureTree work;
    // A regular file where the first folder belongs blocks its creation even for root, whom
    // permission bits would not stop.
    work.write("artifacts", "not a folder");
    DiagnoseRun run = runDiagnose(work);
    expectCleanRun(run);
    ASSERT_EQ(run.documents.size(), 2u);
    const Json &summary = run.documents[1].json;
    EXPECT_EQ(summary["historySaved"], false);
    EXPECT_EQ(summary["historyWarning"], "Battery history could not be saved. Live readings still work.");
    EXPECT_EQ(contents(work.path("artifacts")), "not a folder");
}

// A history the engine cannot load is left as it is and never written: the
// report says so instead of taking the old file for this run's save.
TEST(BatteryDiagnosticsMode, AnUnusableHistoryIsLeftAloneAndReportedUnsaved) {
    struct Case {
        const char *name;
        std::function<void(const FixtureTree &)> make;
    };
    const Case cases[] = {
        {"another version",
         [](const FixtureTree &work) {
             work.write(historyPath, R"({"version":2,"points":[],"health":[],"sessions":[]})");
         }},
        {"a FIFO", [](const FixtureTree &work) { work.makeFifo(historyPath); }},
        {"a link to a device",
         [](const FixtureTree &work) {
             work.makeDeviceStandIn("device");
             work.makeLink(historyPath, work.path("device").string());
         }},
        {"nesting 100,000 deep",
         [](const FixtureTree &work) {
             // Balanced brackets are well-formed JSON, so it is the depth alone that a parser has
             // to cope with.
             work.write(historyPath, std::string(100'000, '[') + std::string(100'000, ']'));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FixtureTree work;
        c.make(work);
        struct stat before {};
        ASSERT_EQ(lstat(work.path(historyPath).c_str(), &before), 0);
        // Only a regular file is read: opening a FIFO that has no writer would block the test.
        std::string content = S_ISREG(before.st_mode) ? contents(work.path(historyPath)) : "";
        DiagnoseRun run = runDiagnose(work);
        expectCleanRun(run);
        ASSERT_EQ(run.documents.size(), 2u);
        const Json &summary = run.documents[1].json;
        EXPECT_EQ(summary["historySaved"], false);
        EXPECT_EQ(summary["historyWarning"], "Saved battery history couldn\u2019t be opened. Live readings work, "
                                             "but new history won\u2019t be saved.");
        struct stat after {};
        ASSERT_EQ(lstat(work.path(historyPath).c_str(), &after), 0) << "kept where it was";
        // The same inode shows that no new file was renamed over the old one, and the mode
        // includes the type, so a link must still be a link. lstat looks at the link itself, not
        // its target.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (S_ISREG(before.st_mode)) {
            EXPECT_EQ(contents(work.path(historyPath)), content);
        }
    }
}

// The mode reads the machine's own battery, so an available reading is
// checked through the reader on a fixture tree in the form the mode prints.
TEST(BatteryDiagnosticsReading, FixtureBatteryPrintsAvailableReading) {
    FixtureTree root;
    for (const auto &[name, value] :
         {std::pair{"type", "Battery"}, std::pair{"status", "Discharging"}, std::pair{"capacity", "50"}})
        root.write(std::string("sys/class/power_supply/BAT0/") + name, std::string(value) + "\n");
    // A fixed time passed to the reader makes the printed date exact: 1700000000 is
    // 2023-11-14T22:13:20Z.
    Date at = Date::fromUnix(1700000000);
    Json reading = BatteryReader(root.root().string()).read(at).toJson(JsonWriter(DateEncoding::iso8601));
    EXPECT_EQ(reading["availability"], "available");
    EXPECT_EQ(reading["state"], "onBattery");
    EXPECT_EQ(reading["charge"], 50);
    EXPECT_EQ(reading["date"], "2023-11-14T22:13:20Z");
    EXPECT_EQ(reading["lowPowerMode"], false);
}

} // namespace
} // namespace caldrix
