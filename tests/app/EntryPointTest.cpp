/*
 * Each check starts the built program as a child process and judges it by exit status, standard
 * output, standard error and the files it leaves behind. Most tests pass through runCaldrix, which
 * gives the child a chosen working folder and private settings, then hands back an Outcome to
 * compare. Expected values come from fixed lists and messages, or from a second source asked on
 * the same machine, such as du, find, the process count or the fan probe. Render tests also load
 * the images and copy some of them to the test output. The helpers in between build git
 * repositories, watch a folder for finished files and read JSON keys in text order.
 */
#include "ChildProcess.h"
#include "DesktopLocale.h"
#include "FixtureTree.h"
#include "mascot/FlamePixels.h"
#include "probe/cx_probe.h"
#include "ProcessStatus.h"
#include "TestOutput.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <QImage>
#include <set>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Arguments = std::vector<std::string>;

struct Outcome {
    // The child's exit code, or -1 when it did not exit normally, for instance when a signal ended
    // it. 99 means the shell could not enter the working folder, so caldrix never started.
    int status;
    // Standard output only; the shell sends standard error to a file, so the two streams can be
    // compared separately.
    std::string output;
    std::string errors;
};

// Runs caldrix in a working folder of its own; its standard error goes to a
// file outside that folder so the folder shows everything the run wrote.
Outcome runCaldrix(const FixtureTree &work, const Arguments &arguments, const Arguments &environment = {}) {
    // Must stay alive until the error file has been read back below, since that file and the
    // child's settings and runtime folders are under it.
    FixtureTree elsewhere;
    std::string errorFile = elsewhere.path("stderr").string();
    // The shell takes the argument after the script as $0, here the working folder, and the next
    // as $1, the error file. After the shift, "$@" is the program path followed by the arguments,
    // so folder names with spaces or leading hyphens arrive untouched. With exec the program
    // replaces the shell, so the wait status is the program's own and a death by signal is still
    // seen as one.
    Arguments command = {"sh",
                         "-c",
                         "cd \"$0\" || exit 99; errors=$1; shift; exec \"$@\" 2>\"$errors\"",
                         work.root().string(),
                         errorFile,
                         CALDRIX_PATH};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // Never the user's own settings: the entry writes the language list. Qt
    // warns on standard error without a runtime folder.
    std::filesystem::create_directories(elsewhere.path("runtime"));
    // Replaces whatever mode the umask gave with 0700, because Qt also warns about a runtime
    // folder that others can access.
    std::filesystem::permissions(elsewhere.path("runtime"), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    Arguments variables = {"XDG_CONFIG_HOME=" + elsewhere.path("config").string(),
                           "XDG_RUNTIME_DIR=" + elsewhere.path("runtime").string()};
    // The caller's entries win over these (the first of a name counts).
    variables.insert(variables.begin(), environment.begin(), environment.end());
    // Runs to completion before the error file is opened, so the text read below is the whole of
    // what the child wrote there.
    CommandResult result = runCommand(command, variables);
    std::ifstream stream(errorFile, std::ios::binary);
    std::string errors((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    int status = WIFEXITED(result.status) ? WEXITSTATUS(result.status) : -1;
    return {status, result.output, errors};
}

bool isEmptyFolder(const std::filesystem::path &folder) {
    return std::filesystem::is_empty(folder);
}

TEST(EntryPointModes, RenderMarketingWritesIntoItsFolder) {
    FixtureTree work;
    Outcome outcome = runCaldrix(work, {"--render-marketing", "out"});
    // The mode is given the relative "out" but prints an absolute path. Canonicalising the root
    // resolves any links in the temporary folder's own path, so the text compares equal on
    // machines where that folder is reached through a link.
    std::string folder = std::filesystem::canonical(work.root()).string() + "/out";
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(outcome.output, "Exported native app views and character expressions to " + folder + "\n");
    EXPECT_TRUE(std::filesystem::exists(folder + "/social.png"));
}

TEST(EntryPointModes, RenderCloudWritesIntoItsFolderQuietly) {
    FixtureTree work;
    Outcome outcome = runCaldrix(work, {"--render-cloud", "out"});
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(namesIn(work.path("out")).size(), 8u);
    EXPECT_TRUE(std::filesystem::exists(work.path("out/banner-backup-dark.png")));
}

// Of two mode flags, the one whose row comes first in the table runs,
// wherever it stands on the command line.
TEST(EntryPointModes, FirstRowNamed) {
    struct Case {
        Arguments arguments;
        std::string written;
    };
    // The two cases together rule out a choice by position. In the first, storage wins as the
    // first flag on the line; in the second, cloud wins although it is the second. Each winner
    // also takes the folder that follows its own flag, "a" for storage and "b" for cloud.
    for (const Case &c : {Case{{"--render-storage", "a", "--render-marketing", "b"}, "a"},
                          Case{{"--render-storage", "a", "--render-cloud", "b"}, "b"}}) {
        SCOPED_TRACE(c.arguments[2]);
        FixtureTree work;
        Outcome outcome = runCaldrix(work, c.arguments);
        EXPECT_EQ(outcome.status, 0) << outcome.errors;
        // The marketing mode prints a line when it runs, so silence is a further sign that it did
        // not.
        EXPECT_EQ(outcome.output, "");
        // An exact match on the names shows that the losing mode did not create its folder either.
        EXPECT_EQ(namesIn(work.root()), std::set<std::string>{c.written});
        EXPECT_FALSE(isEmptyFolder(work.path(c.written)));
    }
}

// The smug tile at 1024 pixels, to a file relative to the working folder,
// quietly; a rerun replaces what is there.
TEST(EntryPointModes, RenderIconWritesTheSmugTile) {
    FixtureTree work;
    // Both passes share one working folder. The second overwrites the icon left by the first with
    // plain text, so expectSmugTile can pass only if the mode really replaced the file.
    for (const char *before : {"", "not a picture"}) {
        SCOPED_TRACE(*before ? "over an old file" : "a new file");
        if (*before)
            work.write("icon.png", before);
        Outcome outcome = runCaldrix(work, {"--render-icon", "icon.png"});
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.output, "");
        EXPECT_EQ(outcome.errors, "");
        // Counts the entries directly in the working folder; a temporary file left beside the icon
        // would make it two.
        EXPECT_EQ(
            std::distance(std::filesystem::directory_iterator(work.root()), std::filesystem::directory_iterator()), 1)
            << "no temporary file left";
        caldrix::flame::expectSmugTile(QImage(QString::fromStdString(work.path("icon.png").string())));
    }
    // For a person to look at.
    std::string file = testOutputPath("flame/render-icon-light.png").string();
    Outcome outcome = runCaldrix(work, {"--render-icon", file});
    EXPECT_EQ(outcome.status, 0);
    caldrix::flame::expectSmugTile(QImage(QString::fromStdString(file)));
}

// A cron job or an ssh session has no runtime folder: the text modes still
// write nothing to standard error.
TEST(QuietModes, NoStandardErrorWithoutARuntimeFolder) {
    FixtureTree work, fixture;
    fixture.write("app/package.json", "{}");
    // The diagnosed project lives in a second fixture tree, apart from the folder the program runs
    // in.
    const Arguments modes[] = {{"--diagnose"}, {"--storage-diagnose", fixture.path("app").string()}};
    for (const Arguments &mode : modes) {
        SCOPED_TRACE(mode.front());
        // The caller's XDG_RUNTIME_DIR is placed ahead of the one runCaldrix makes and so wins.
        // HOME points below the fixture, which keeps the result independent of the user's own
        // projects.
        Outcome outcome = runCaldrix(work, mode, {"XDG_RUNTIME_DIR=", "HOME=" + fixture.path("home").string()});
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.errors, "");
        EXPECT_FALSE(outcome.output.empty());
    }
}

TEST(EntryPointModes, RenderIconIntoAMissingFolderFails) {
    FixtureTree work;
    Outcome outcome = runCaldrix(work, {"--render-icon", "/nonexistent/x.png"});
    // The render error belongs on standard output, with standard error left blank; only the exit
    // status of 1 marks the run as failed.
    EXPECT_EQ(outcome.output, "Render error: No such file or directory\n");
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_FALSE(std::filesystem::exists("/nonexistent")) << "no folder is made";
}

// Output folders spelled like Qt's own options are the mode's folders: Qt
// takes none of them, so "-reverse" mirrors nothing and "-platform" chooses
// no platform. The cards show the time of day: each is rendered beside an
// ordinary folder at the same moment, again if a minute turned between.
TEST(RenderArgumentsStayOurs, FoldersNamedLikeQtOptions) {
    FixtureTree work;
    for (const std::string folder : {"-reverse", "-platform"}) {
        SCOPED_TRACE(folder);
        // Becomes true only when both images of one attempt match. The loop then stops, and three
        // mismatches in a row fail the test.
        bool same = false;
        for (int attempt = 0; attempt < 3 && !same; ++attempt) {
            // Starts with "plain", so it cannot be taken for an option: attempt 0 for "-reverse"
            // writes to "plain0-reverse". The number gives each attempt a fresh folder to compare
            // with.
            std::string plain = "plain" + std::to_string(attempt) + folder;
            // The task holds the fixture by reference and the folder name by value. A future from
            // std::async waits in its destructor, and it is destroyed before the fixture, so an
            // early return from a failed assertion cannot leave the task using a dead object.
            auto ordinary = std::async(std::launch::async, [&work, plain] {
                return runCaldrix(work, {"--render-reports", plain});
            });
            Outcome outcome = runCaldrix(work, {"--render-reports", folder});
            // Waiting here also guarantees that the ordinary run has written its images before
            // they are loaded below.
            ASSERT_EQ(ordinary.get().status, 0);
            ASSERT_EQ(outcome.status, 0) << outcome.errors;
            EXPECT_EQ(outcome.errors, "");
            same = true;
            for (const char *name : {"report-calm.png", "sheet-light.png"}) {
                QImage written(QString::fromStdString(work.path(folder + "/" + name).string()));
                // Needed before the comparison, because two null images compare equal and a pair
                // of missing files would otherwise count as a match.
                ASSERT_FALSE(written.isNull()) << name;
                same = same && written == QImage(QString::fromStdString(work.path(plain + "/" + name).string()));
            }
        }
        EXPECT_TRUE(same) << "the images differ from those written into an ordinary folder";
    }
}

// The report cards and sheets, into a folder made with its parents under the
// working folder; a rerun replaces them.
TEST(EntryPointModes, RenderReportsWritesTheCardsAndTheSheets) {
    FixtureTree work;
    std::string folder = std::filesystem::canonical(work.root()).string() + "/out/a/b";
    const std::vector<std::string> cards = {"report-calm.png", "report-busy.png", "report-unavailable.png",
                                            "report-private.png", "report-projects.png"};
    const std::vector<std::string> sheets = {"sheet-light.png", "sheet-dark.png"};
    // The second run starts with one card replaced by plain text. The size checks after the loop
    // then show that it was rewritten, since a file that is not an image loads with width 0.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first run" : "rerun");
        if (run == 1)
            work.write("out/a/b/report-calm.png", "not a picture");
        // The "." step and the trailing slash are deliberate: the printed folder must come out as
        // the plain out/a/b.
        Outcome outcome = runCaldrix(work, {"--render-reports", "out/./a/b/"});
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.errors, "");
        EXPECT_EQ(outcome.output, "Rendered report previews to " + folder + "\n");
        std::set<std::string> expected(cards.begin(), cards.end());
        expected.insert(sheets.begin(), sheets.end());
        // Compared as a whole set, so a missing image and a stray temporary file both fail.
        EXPECT_EQ(namesIn(folder), expected);
    }
    for (const std::string &name : cards) {
        QImage card(QString::fromStdString(folder + "/" + name));
        EXPECT_EQ(card.width(), 1280) << name;
        EXPECT_GT(card.height(), 600) << name;
        // Drops the four characters of ".png" and adds a suffix: "report-calm.png" is copied as
        // "report-calm-light.png".
        std::string shown = name.substr(0, name.size() - 4) + "-light.png";
        std::filesystem::copy_file(folder + "/" + name, testOutputPath("reports/" + shown),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    QImage priv(QString::fromStdString(folder + "/report-private.png"));
    QImage projects(QString::fromStdString(folder + "/report-projects.png"));
    // Both cards have the same width, so extra content can show only as extra height.
    EXPECT_GT(projects.height(), priv.height()) << "the project line";
    for (const std::string &name : sheets) {
        QImage sheet(QString::fromStdString(folder + "/" + name));
        EXPECT_EQ(sheet.size(), QSize(680, 710)) << name;
        std::filesystem::copy_file(folder + "/" + name, testOutputPath("reports/" + name),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // A dark surround around a light card (the card area starts below the
    // header, 20 in from the sides).
    QImage dark(QString::fromStdString(folder + "/sheet-dark.png"));
    QImage light(QString::fromStdString(folder + "/sheet-light.png"));
    // Lightness runs from 0 to 255. The point (4, 4) lies within the 20 pixel margin, so it
    // samples the surround and not the card.
    EXPECT_LT(dark.pixelColor(4, 4).lightness(), 80);
    EXPECT_GT(light.pixelColor(4, 4).lightness(), 200);
    int middle = dark.height() / 2;
    // Half of the 710 pixel height is 355, so this samples (340, 295), on the vertical centre line
    // and inside the card. The dark sheet must be light there, which proves that only its surround
    // follows the scheme.
    EXPECT_GT(dark.pixelColor(340, middle - 60).lightness(), 200);
}

// The eleven screens twice, into a folder named as given and printed clean.
TEST(EntryPointModes, RenderLocalizationWritesItsScreensAndNamesTheFolder) {
    FixtureTree work;
    std::string folder = std::filesystem::canonical(work.root()).string() + "/out/a";
    Outcome outcome = runCaldrix(work, {"--render-localization", "out/./a/"});
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(outcome.output, "Rendered English fixtures to " + folder + "\n");
    // Eleven screens written twice make 22 files.
    EXPECT_EQ(namesIn(folder).size(), 22u);
}

TEST(EntryPointModes, RenderReportsBelowARegularFileTriesEveryFileAndFails) {
    FixtureTree work;
    work.write("file", "x");
    // Only the root is canonicalised, because std::filesystem::canonical fails on a path that does
    // not exist and nothing can exist below a regular file.
    std::string folder = std::filesystem::canonical(work.root()).string() + "/file/x";
    Outcome outcome = runCaldrix(work, {"--render-reports", "file/x"});
    EXPECT_EQ(outcome.status, 1);
    std::string output;
    // The failures split over two streams: the five cards report on standard output, while the
    // folder and the two sheets report on standard error. One failure does not stop the rest, and
    // the closing line is printed even though the status is 1.
    for (int card = 0; card < 5; ++card)
        output += "Render error: Not a directory\n";
    EXPECT_EQ(outcome.output, output + "Rendered report previews to " + folder + "\n");
    EXPECT_EQ(outcome.errors, "caldrix: could not create " + folder + ": Not a directory\n" +
                                  "caldrix: could not write " + folder + "/sheet-light.png: Not a directory\n" +
                                  "caldrix: could not write " + folder + "/sheet-dark.png: Not a directory\n");
}

// The battery files in the order written: light, then dark.
std::vector<std::string> batteryFiles() {
    std::vector<std::string> files;
    for (const char *scheme : {"light", "dark"}) {
        for (const char *page : {"artwork", "onBattery", "charging", "pluggedIn", "charged", "full-topping-up",
                                 "session", "new-narrow", "missing-values", "absent", "unavailable"})
            files.push_back(std::string("battery-") + page + "-" + scheme + ".png");
        for (const char *topic : {"charge", "health", "cycles", "power", "impact", "history"})
            files.push_back(std::string("help-") + topic + "-" + scheme + ".png");
    }
    return files;
}

// The names of files finished in a folder, in the order the kernel saw them
// finish (written in place or renamed into it), each name once.
class FinishedFiles {
public:
    // Watching begins at construction, so the folder must already exist and the object must be
    // made before the run it observes. Non-blocking mode lets read() stop once the queue is
    // drained, and close-on-exec keeps the descriptor out of the program under test.
    explicit FinishedFiles(const std::string &folder) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_fd >= 0)
            inotify_add_watch(m_fd, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
    }
    ~FinishedFiles() {
        if (m_fd >= 0)
            close(m_fd);
    }
    // The destructor closes the descriptor, so a copy would close it a second time.
    FinishedFiles(const FinishedFiles &) = delete;
    FinishedFiles &operator=(const FinishedFiles &) = delete;

    // False when inotify could not be started, which lets a test tell that apart from a run that
    // finished no files.
    bool watching() const { return m_fd >= 0; }
    // Takes the events queued so far, so a later call returns only what finished since. Names that
    // do not end in ".png" are dropped, and a file reported again keeps its first place.
    std::vector<std::string> read() const {
        std::vector<std::string> names;
        // The buffer is aligned for inotify_event because the events are read in place through a
        // cast pointer.
        alignas(inotify_event) char buffer[64 * 1024];
        // The kernel hands over whole events only. When none are left the call returns -1 at once,
        // which ends the loop. The leading :: is needed because the member function hides the
        // system call.
        for (ssize_t length; (length = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (char *at = buffer; at < buffer + length;) {
                auto *event = reinterpret_cast<inotify_event *>(at);
                // The length counts the padding zeros after the name, so the string is built up to
                // the first zero and not from the length.
                std::string name = event->len > 0 ? std::string(event->name) : std::string();
                if (name.ends_with(".png") && std::find(names.begin(), names.end(), name) == names.end())
                    names.push_back(name);
                // Events vary in size: the next one starts after the fixed header and this event's
                // padded name.
                at += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }

private:
    int m_fd;
};

// The glyph sheet, the pages and the help panels in both schemes, into a
// folder made with its parents; a rerun replaces them. Copied under the test
// output for a person to look at.
TEST(EntryPointModes, RenderBatteryWritesTheSheetPagesAndPanels) {
    FixtureTree work;
    std::string folder = std::filesystem::canonical(work.root()).string() + "/out/a";
    std::vector<std::string> files = batteryFiles();
    // The set compares which files exist, in any order; the vector is kept for the order check.
    std::set<std::string> expected(files.begin(), files.end());
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first run" : "rerun");
        if (run == 1)
            work.write("out/a/battery-onBattery-light.png", "not a picture");
        // Filled only on the rerun, since the folder does not exist before the first run. It must
        // come after the plain text is written above, or that write would be recorded as the first
        // finished file and upset the expected order.
        std::optional<FinishedFiles> finished;
        if (run == 1)
            finished.emplace(folder);
        Outcome outcome = runCaldrix(work, {"--render-battery", "out/./a/"});
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.errors, "");
        ASSERT_FALSE(outcome.output.empty());
        // Only the end of the output is fixed, so lines before the closing one are allowed.
        EXPECT_TRUE(outcome.output.ends_with("Rendered battery previews to " + folder + "\n")) << outcome.output;
        EXPECT_EQ(namesIn(folder), expected);
        if (finished) {
            ASSERT_TRUE(finished->watching());
            // Reading after the child has ended is enough, because the kernel queues the events
            // meanwhile.
            EXPECT_EQ(finished->read(), batteryFiles()); // light, then dark, each in its list's order
        }
    }
    for (const std::string &name : batteryFiles()) {
        QImage image(QString::fromStdString(folder + "/" + name));
        ASSERT_FALSE(image.isNull()) << name;
        // The two specific prefixes must be tested before the general "battery-", which would
        // match them as well. What remains are the "help-" panels.
        if (name.starts_with("battery-artwork"))
            EXPECT_EQ(image.size(), QSize(510, 350)) << name;
        else if (name.starts_with("battery-new-narrow"))
            EXPECT_EQ(image.width(), 1240) << name;
        else if (name.starts_with("battery-"))
            EXPECT_EQ(image.width(), 1700) << name;
        else
            EXPECT_EQ(image.width(), 880) << name;
        std::filesystem::copy_file(folder + "/" + name, testOutputPath("battery-render/" + name),
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // The first "cs" is the output folder and the second the language. The sizes are not checked
    // again, but copy_file throws on a missing source, so every expected name must still have been
    // written.
    Outcome czech =
        runCaldrix(work, {"--render-battery", "cs", "--preview-language", "cs"}, caldrix::czechDesktopEnvironment());
    EXPECT_EQ(czech.status, 0);
    for (const std::string &name : batteryFiles())
        std::filesystem::copy_file(work.path("cs/" + name), testOutputPath("battery-render/cs/" + name),
                                   std::filesystem::copy_options::overwrite_existing);
}

TEST(EntryPointModes, RenderBatteryBelowARegularFileTriesEveryFileAndFails) {
    FixtureTree work;
    work.write("file", "x");
    std::string folder = std::filesystem::canonical(work.root()).string() + "/file/x";
    Outcome outcome = runCaldrix(work, {"--render-battery", "file/x"});
    EXPECT_EQ(outcome.status, 1);
    std::string output;
    // Of the 34 files, the two artwork sheets report on standard error, which leaves 32 lines
    // here.
    for (int file = 0; file < 32; ++file)
        output += "Render error: Not a directory\n";
    EXPECT_EQ(outcome.output, output + "Rendered battery previews to " + folder + "\n");
    EXPECT_EQ(outcome.errors, "caldrix: could not create " + folder + ": Not a directory\n" +
                                  "caldrix: could not write " + folder +
                                  "/battery-artwork-light.png: Not a directory\n" + "caldrix: could not write " +
                                  folder + "/battery-artwork-dark.png: Not a directory\n");
}

TEST(EntryPointModes, CheckUpdateWithoutReleaseHostSaysSo) {
    // The expected message belongs to a build without a release host, so any other build skips
    // before starting the program.
    if (std::string(RELEASE_HOST) != "")
        GTEST_SKIP() << "this build has a release host";
    FixtureTree work;
    Outcome outcome = runCaldrix(work, {"--check-update"});
    EXPECT_EQ(outcome.output, "Update check failed: No release host is configured in this build.\n");
    EXPECT_EQ(outcome.errors, "");
    // A check that cannot be made still exits with 0; the reason appears only on standard output.
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(isEmptyFolder(work.root()));
}

using Json = nlohmann::json;

// Keys of the top level in the order the text lists them.
std::vector<std::string> textKeys(const std::string &text) {
    // A parsed Json object sorts its keys and so loses the order of the text. The callback sees
    // each key as it is read, and depth 1 keeps those of the outermost object: {"b":{"a":1},"c":2}
    // gives b, c. Text that is not valid JSON throws and fails the calling test.
    std::vector<std::string> keys;
    Json document = Json::parse(text, [&](int depth, Json::parse_event_t event, Json &parsed) {
        if (event == Json::parse_event_t::key && depth == 1)
            keys.push_back(parsed.get<std::string>());
        // True keeps the value in the parsed document; nothing is filtered out.
        return true;
    });
    return keys;
}

// Masks off the file type and keeps the permission bits with setuid, setgid and sticky: 040700
// becomes 0700. If stat fails, the expectation is recorded and the zeroed structure yields 0.
mode_t permissions(const std::filesystem::path &path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// The fewest and most processes seen while the work ran: other tests and
// builds on this machine start and end processes meanwhile.
template <class Work> std::pair<long, long> processRange(Work work) {
    std::atomic<bool> done = false;
    // Counted once before the thread starts, so both bounds hold a real value even if the work
    // ends at once.
    long fewest = caldrix::hostProcessCount(), most = fewest;
    // While it runs, only this thread touches the two bounds. The caller reads them after join(),
    // so they need no lock; the atomic flag is the only thing shared during the work.
    std::thread watcher([&] {
        while (!done) {
            long count = caldrix::hostProcessCount();
            fewest = std::min(fewest, count);
            most = std::max(most, count);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    work();
    done = true;
    watcher.join();
    return {fewest, most};
}

TEST(EntryPointModes, DiagnosePrintsTheReportOfThisMachine) {
    FixtureTree work;
    Outcome outcome{};
    // The work runs on the calling thread, so the outcome is complete when processRange returns.
    auto [fewest, most] = processRange([&] { outcome = runCaldrix(work, {"--diagnose"}); });
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(
        textKeys(outcome.output),
        (std::vector<std::string>{"applications", "compressedRAMBytes", "error", "fanAvailability", "fans", "groups",
                                  "physicalRAMBytes", "processFootprintBytes", "processes", "processesWithCPU",
                                  "processesWithMemory", "projects", "ramAndSwapBytes", "servers", "swapUsedBytes",
                                  "topContributors", "uniqueMembership", "usedRAMBytes", "wholeMacCPU"}));
    Json report = Json::parse(outcome.output);
    EXPECT_EQ(report["uniqueMembership"], true);
    // Five processes of slack on each side cover changes that fall between two of the watcher's
    // counts. With 300 to 310 seen, a report of 295 to 315 passes.
    EXPECT_GE(report["processes"].get<long>(), fewest - 5);
    EXPECT_LE(report["processes"].get<long>(), most + 5);
    EXPECT_GT(report["processesWithCPU"].get<long>(), 0) << "the second pass carries CPU rates";

    // The probe's own answer on this machine, never a fixed one.
    CXFan fans[CX_FANS_MAX];
    // The probe is called directly in the test process, so the expected result follows the
    // hardware. Zero or a negative count takes the other branch, where the fan list must be an
    // empty array and either reason is accepted.
    int count = cx_fans(fans, CX_FANS_MAX);
    if (count > 0) {
        EXPECT_EQ(report["fanAvailability"], "available");
        EXPECT_EQ(report["fans"].size(), static_cast<std::size_t>(count));
    } else {
        EXPECT_EQ(report["fans"], Json::array());
        EXPECT_TRUE(report["fanAvailability"] == "unavailable" || report["fanAvailability"] == "fanless")
            << report["fanAvailability"];
    }
    for (const char *folder : {"artifacts", "artifacts/diagnostic-state"})
        EXPECT_EQ(permissions(work.path(folder)), 0700u) << folder;
}

// A link planted among the folders a mode keeps its state in is refused
// before anything is written, in the working folder or the link's target.
struct PlantedLinkCase {
    // Becomes the last part of the test's name, so it must be unique and hold only characters
    // GoogleTest accepts there.
    const char *name;
    Arguments arguments;
    // Also quoted in the expected error, so it must be spelled the way the program prints it.
    std::string link; // relative to the working folder
};

// GoogleTest finds this by argument type and uses it to describe a case in its messages, in place
// of a dump of bytes.
void PrintTo(const PlantedLinkCase &c, std::ostream *os) {
    *os << c.name;
}

class EntryPointPlantedLink : public testing::TestWithParam<PlantedLinkCase> {};

TEST_P(EntryPointPlantedLink, IsRefusedAndNothingIsWritten) {
    const PlantedLinkCase &c = GetParam();
    FixtureTree work;
    FixtureTree target;
    // For "artifacts/diagnostic-state" this makes a real "artifacts" folder, so the link is met at
    // the second level. For "artifacts" the parent is the working folder, which exists already,
    // and nothing happens.
    std::filesystem::create_directories(work.path(c.link).parent_path());
    std::filesystem::create_directory_symlink(target.root(), work.path(c.link));

    Outcome outcome = runCaldrix(work, c.arguments);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.errors, "caldrix: " + c.link + " is a link; not following it\n");
    EXPECT_EQ(outcome.output, "");
    // The link must survive as a link; replacing it with a real folder would be wrong too.
    EXPECT_TRUE(std::filesystem::is_symlink(work.path(c.link)));
    EXPECT_TRUE(isEmptyFolder(target.root())) << "nothing in the link's target";
}

INSTANTIATE_TEST_SUITE_P(
    EntryPointModes, EntryPointPlantedLink,
    testing::Values(PlantedLinkCase{"DiagnoseArtifacts", {"--diagnose"}, "artifacts"},
                    PlantedLinkCase{"DiagnoseStateFolder", {"--diagnose"}, "artifacts/diagnostic-state"},
                    PlantedLinkCase{"BatteryDiagnoseArtifacts", {"--battery-diagnose"}, "artifacts"},
                    PlantedLinkCase{"BatteryDiagnoseModuleFolder", {"--battery-diagnose"}, "artifacts/battery-module"},
                    PlantedLinkCase{"BenchmarkArtifacts", {"--benchmark", "1"}, "artifacts"}),
    [](const testing::TestParamInfo<PlantedLinkCase> &info) { return std::string(info.param.name); });

TEST(EntryPointModes, BenchmarkPrintsWhatSamplingCost) {
    FixtureTree work;
    Outcome outcome = runCaldrix(work, {"--benchmark", "5"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(textKeys(outcome.output),
              (std::vector<std::string>{"cpuPercentOfOneCore", "meanSampleWallMs", "processes", "samples"}));
    Json report = Json::parse(outcome.output);
    // The argument acts as an upper bound: fewer than five samples are accepted, none is not.
    EXPECT_GE(report["samples"].get<long>(), 1);
    EXPECT_LE(report["samples"].get<long>(), 5);
    EXPECT_GT(report["processes"].get<long>(), 0);
    // The cost varies with the machine, so only the type of these values is checked.
    EXPECT_TRUE(report["cpuPercentOfOneCore"].is_number());
    EXPECT_TRUE(report["meanSampleWallMs"].is_number());
    EXPECT_TRUE(std::filesystem::is_directory(work.path("artifacts/benchmark-state")));
}

TEST(EntryPointModes, IntegrationTestPrintsItsVerdict) {
    FixtureTree work;
    Outcome outcome = runCaldrix(work, {"--integration-test"});
    EXPECT_EQ(outcome.errors, "");
    // Passing runs are the end-to-end suite's to judge, alone on the machine;
    // here the status must follow the verdict, and the report be whole. A
    // crowded host may start the fixture server too late to be seen: that
    // run says why instead.
    Json report = Json::parse(outcome.output);
    EXPECT_EQ(outcome.status, report["success"] == true ? 0 : 1) << outcome.output;
    // The key sets differ by kind of run: a report with a reason carries just three keys, any
    // other must have the full eight.
    if (report.contains("reason"))
        EXPECT_EQ(textKeys(outcome.output), (std::vector<std::string>{"processes", "reason", "success"}));
    else
        EXPECT_EQ(textKeys(outcome.output),
                  (std::vector<std::string>{"cpuRatioToGetrusage", "detectedPorts", "discoveredBetweenMetricSamples",
                                            "historyFailureReported", "outcomes", "projectDetected", "success",
                                            "targetCount"}));
    EXPECT_TRUE(std::filesystem::is_regular_file(work.path("artifacts/integration-fixture/package.json")));
}

// HOME and GIT_CONFIG_NOSYSTEM keep the user's and the system's git settings out, and the identity
// variables let commit work without any. A failed assertion leaves only this function, so the
// caller carries on and the failure is recorded.
void git(const std::filesystem::path &folder, const Arguments &arguments, const std::filesystem::path &home) {
    Arguments command = {"/usr/bin/git", "-C", folder.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    CommandResult result = runCommand(command, {"HOME=" + home.string(), "GIT_CONFIG_NOSYSTEM=1", "GIT_AUTHOR_NAME=T",
                                                "GIT_AUTHOR_EMAIL=t@example.invalid", "GIT_COMMITTER_NAME=T",
                                                "GIT_COMMITTER_EMAIL=t@example.invalid"});
    ASSERT_EQ(result.status, 0) << "git " << arguments.front();
}

// Makes a project with one commit on branch main. What a test adds later stays uncommitted, and
// anything under node_modules is ignored by git, which the storage tests rely on.
void repository(const FixtureTree &tree, const std::string &relative, const std::filesystem::path &home) {
    tree.write(relative + "/.gitignore", "node_modules/\n");
    tree.write(relative + "/package.json", "{}");
    git(tree.path(relative), {"init", "-q", "-b", "main"}, home);
    git(tree.path(relative), {"add", "-A"}, home);
    git(tree.path(relative), {"commit", "-q", "-m", "first"}, home);
}

// What du and find say of the folders, hard links counted once.
std::pair<std::uint64_t, std::uint64_t> duAndFind(const std::vector<std::string> &folders) {
    // One total line for all folders together, in units of one byte of allocated space. A single
    // call is needed because du recognises a hard link as already counted only within one run.
    Arguments du = {"du", "-s", "-B1", "-c"};
    du.insert(du.end(), folders.begin(), folders.end());
    std::string total = runCommand(du).output;
    // The search starts before the final newline and so finds the one that ends the previous line.
    // From "4096\t/a\n4096\ttotal\n", 19 characters long, it starts at 17, finds 7 and keeps
    // "4096\ttotal\n"; stoull then stops at the tab.
    total = total.substr(total.rfind('\n', total.size() - 2) + 1);
    Arguments find = {"find"};
    find.insert(find.end(), folders.begin(), folders.end());
    // One line for each name, the given folders themselves included.
    std::string listed = runCommand(find).output;
    return {std::stoull(total), static_cast<std::uint64_t>(std::count(listed.begin(), listed.end(), '\n'))};
}

TEST(EntryPointModes, StorageDiagnoseMeasuresAFocusedFolder) {
    FixtureTree fixture, work;
    std::filesystem::path home = fixture.path("home");
    std::filesystem::create_directories(home);
    repository(fixture, "loc/web", home);
    fixture.write("loc/web/node_modules/react/index.js", std::string(50000, 'r'));
    fixture.write("loc/web/src/app.js", "app");
    repository(fixture, "loc/api", home);
    fixture.write("loc/api/shared.bin", std::string(70000, 's'));
    // One file shared by two projects: its bytes must enter the total once, although it has a name
    // in each.
    std::filesystem::create_hard_link(fixture.path("loc/api/shared.bin"), fixture.path("loc/web/shared.bin"));
    fixture.write("loc/web/packages/inner/Cargo.toml", "");
    fixture.write("loc/web/packages/inner/lib.rs", "fn main() {}");
    // A project five levels below the focused folder, to show that discovery reaches that deep.
    fixture.write("loc/1/2/3/4/5/go.mod", "");
    // Discovery never enters a project, so web/packages/inner is measured
    // only when named; it is counted inside web.
    Outcome outcome = runCaldrix(work, {"--storage-diagnose", fixture.path("loc").string()}, {"HOME=" + home.string()});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(textKeys(outcome.output),
              (std::vector<std::string>{"allocatedBytes", "families", "folders", "items", "logicalBytes", "measured",
                                        "notes", "partial", "reviewBytes", "seconds"}));
    Json report = Json::parse(outcome.output);
    // The three projects discovery should find. The inner package is left out because du and find
    // already reach it through web.
    auto [bytes, items] = duAndFind(
        {fixture.path("loc/1/2/3/4/5").string(), fixture.path("loc/api").string(), fixture.path("loc/web").string()});
    EXPECT_EQ(report["allocatedBytes"].get<std::uint64_t>(), bytes);
    EXPECT_EQ(report["items"].get<std::uint64_t>(), items);
    EXPECT_EQ(report["folders"], 3);
    EXPECT_EQ(report["measured"], report["folders"]);
    EXPECT_EQ(report["partial"], false);
    EXPECT_EQ(report["notes"], Json::array());
    EXPECT_GT(report["reviewBytes"].get<std::uint64_t>(), 50000u) << "web's ignored node_modules";
    // Asserted, not just expected, because the next line indexes the first family.
    ASSERT_EQ(report["families"].size(), 3u);
    EXPECT_EQ(report["families"][0]["source"], "Focused scan");
    // Unlike --diagnose, which makes its artifacts folders, this mode must leave the working
    // folder untouched.
    EXPECT_TRUE(isEmptyFolder(work.root()));
}

TEST(EntryPointModes, StorageDiagnoseNestedProjectsCountOnce) {
    FixtureTree fixture, work;
    std::filesystem::path home = fixture.path("home");
    std::filesystem::create_directories(home);
    // The outer commit is made before the inner repository exists, so the inner one is a separate
    // repository inside it and not part of its history.
    repository(fixture, "outer", home);
    repository(fixture, "outer/inner", home);
    fixture.write("outer/inner/data", std::string(40000, 'd'));
    Outcome outcome =
        runCaldrix(work, {"--storage-diagnose", fixture.path("outer").string()}, {"HOME=" + home.string()});
    Json report = Json::parse(outcome.output);
    // Naming only the outer folder makes du and find count the inner one once, as part of it.
    auto [bytes, items] = duAndFind({fixture.path("outer").string()});
    EXPECT_EQ(report["folders"], 1) << "a focused project is not searched";
    EXPECT_EQ(report["allocatedBytes"].get<std::uint64_t>(), bytes);
    EXPECT_EQ(report["items"].get<std::uint64_t>(), items);
}

TEST(EntryPointModes, StorageDiagnoseDefaultsFindRelatedWorktrees) {
    FixtureTree fixture, work;
    std::filesystem::path home = fixture.path("home");
    // Only the parent is made here; git creates the "feature" folder itself when it adds the
    // worktree.
    std::filesystem::create_directories(home / ".codex/worktrees");
    repository(fixture, "elsewhere/main", home);
    git(fixture.path("elsewhere/main"),
        {"worktree", "add", "-q", "-b", "feature", (home / ".codex/worktrees/feature").string()}, home);
    // --diagnose comes later in the table than --storage-diagnose.
    Outcome outcome = runCaldrix(work, {"--diagnose", "--storage-diagnose"}, {"HOME=" + home.string()});
    EXPECT_EQ(outcome.status, 0);
    Json report = Json::parse(outcome.output);
    EXPECT_EQ(report["folders"], 2);
    ASSERT_EQ(report["families"].size(), 1u);
    EXPECT_EQ(report["families"][0]["source"], "Codex \u00b7 Related worktree");
    EXPECT_EQ(report["families"][0]["worktrees"], 1);
    EXPECT_EQ(report["families"][0]["folders"], 2);
    EXPECT_EQ(report["families"][0]["name"], "main");
}

TEST(EntryPointModes, StorageDiagnoseOfEmptyAndMissingFolders) {
    FixtureTree fixture, work;
    fixture.makeFolder("empty");
    Outcome empty = runCaldrix(work, {"--storage-diagnose", fixture.path("empty").string()});
    EXPECT_EQ(empty.status, 0);
    Json report = Json::parse(empty.output);
    EXPECT_EQ(report["folders"], 0);
    EXPECT_EQ(report["items"], 0);
    EXPECT_EQ(report["logicalBytes"], 0);
    EXPECT_EQ(report["families"], Json::array());
    EXPECT_EQ(report["partial"], false);

    std::string missing = fixture.path("missing").string();
    Outcome absent = runCaldrix(work, {"--storage-diagnose", missing});
    // A missing folder is reported on standard error, yet the status stays 0 and a complete JSON
    // report with zero folders is still printed.
    EXPECT_EQ(absent.status, 0);
    EXPECT_EQ(absent.errors, "caldrix: " + missing + " is not a folder\n");
    EXPECT_EQ(Json::parse(absent.output)["folders"], 0);
}

} // namespace
