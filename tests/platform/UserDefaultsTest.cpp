/*
 * Checks the settings store UserDefaults, first the values and then the file beneath them. The
 * value tests write each kind, read it back in another process, and check that wrong kinds read as
 * absent and that registered defaults act only as fallbacks. The file tests cover what happens
 * when the settings file is unusable, is a link, or is written at different moments.
 * writeEverything() and printEverything() form a pair: a key changed in one must be changed in the
 * other, and in the lines the parent looks for.
 */
#include "platform/UserDefaults.h"

#include "ChildProcess.h"
#include "EventLoop.h"
#include "FileEntry.h"
#include "FixtureTree.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <QDateTime>
#include <QSettings>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace caldrix {
namespace {

// Holds a slash, which separates groups in QSettings keys, besides colons and a space; it must
// come back unchanged as a key of the map.
const QString dateKey = "cpu:app:/opt/My App";

// This is where the standard settings are looked for when XDG_CONFIG_HOME is the tree's root, so
// the child process finds what the test wrote.
QString settingsIn(const FixtureTree &tree) {
    return QString::fromStdString(tree.path("Caldrix/Caldrix.conf").string());
}

// The size is passed in because the texts contain zero bytes, at which a length taken from the
// text would stop.
QByteArray bytes(const char *text, int size) {
    return QByteArray(text, size);
}

// Writes one value of each kind the application stores.
void writeEverything(UserDefaults &defaults) {
    defaults.setBoolean("on", true);
    defaults.setBoolean("off", false);
    // The space at the end must survive being written to the file.
    defaults.setText("appearance", "Dark ");
    // In an INI file a list of one string looks the same as a plain string, so this length is
    // worth a case of its own.
    defaults.setTextList("languages", {"cs"});
    // An empty list has to come back as an empty list, not as a missing value.
    defaults.setTextList("noLanguages", {});
    defaults.setDateMap("notificationDates", {{dateKey, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)}});
    defaults.setDate("lastChecked", QDateTime::fromSecsSinceEpoch(1700000123, Qt::UTC));
    defaults.setDataList("bookmarks0", {});
    // Four bytes with a zero in third place; cut at the zero, only /a would come back.
    defaults.setDataList("bookmarks1", {bytes("/a\0b", 4)});
    defaults.setDataList("bookmarks2", {"/home/u/one", "/home/u/two words"});
    // Includes a zero byte, an equals sign and a line break, which must not be taken for the
    // syntax of the file.
    defaults.setData("frame", bytes("\x01\xd9\xd0\xcb\0\x03=\n", 8));
    defaults.setData("noFrame", {});
    // Writes now. Otherwise the file would wait for the event loop or for the destruction of
    // defaults, and the child reads it before either.
    defaults.sync();
}

// What a fresh process reads back, one line per key.
void printEverything(const UserDefaults &defaults) {
    auto show = [](const auto &value) { return value ? "present" : "absent"; };
    // An absent value compares unequal to the expected one, so it prints 0 instead of failing.
    std::cout << "on " << (defaults.boolean("on") == true) << "\n"
              << "off " << (defaults.boolean("off") == false) << "\n"
              << "appearance " << (defaults.text("appearance") == QString("Dark ")) << "\n"
              << "languages " << (defaults.textList("languages") == QStringList{"cs"}) << "\n"
              << "noLanguages " << (defaults.textList("noLanguages") == QStringList{}) << "\n"
              << "missingList " << show(defaults.textList("missing")) << "\n";
    // The presence, size and key are tested before at(), which would throw on a missing key.
    auto dates = defaults.dateMap("notificationDates");
    std::cout << "dates "
              << (dates && dates->size() == 1 && dates->count(dateKey) == 1 &&
                  dates->at(dateKey).toSecsSinceEpoch() == 1'700'000'000)
              << "\n";
    std::cout << "date " << (defaults.date("lastChecked").value_or(QDateTime()).toSecsSinceEpoch() == 1'700'000'123)
              << "\n";
    std::cout << "bookmarks0 " << (defaults.dataList("bookmarks0") == QList<QByteArray>{}) << "\n"
              << "bookmarks1 " << (defaults.dataList("bookmarks1") == QList<QByteArray>{bytes("/a\0b", 4)}) << "\n"
              << "bookmarks2 "
              << (defaults.dataList("bookmarks2") == QList<QByteArray>{"/home/u/one", "/home/u/two words"}) << "\n"
              << "frame " << (defaults.data("frame") == bytes("\x01\xd9\xd0\xcb\0\x03=\n", 8)) << "\n"
              << "noFrame " << (defaults.data("noFrame") == QByteArray())
              << "\n"
              // A boolean comes back as the text "true", so only the other kinds can tell.
              << "wrongTypes " << show(defaults.boolean("appearance")) << show(defaults.dateMap("appearance"))
              << show(defaults.dataList("appearance")) << show(defaults.dateMap("bookmarks2"))
              << show(defaults.data("appearance")) << show(defaults.data("bookmarks2"))
              << show(defaults.date("appearance")) << show(defaults.date("notificationDates")) << "\n";
    std::cout.flush();
}

// Runs in the child process only: the standard settings are read once per process.
TEST(UserDefaultsChild, DISABLED_PrintWhatTheStandardDefaultsRead) {
    // The DISABLED_ prefix keeps this out of ordinary runs, where the standard settings would not
    // be the ones the test wrote.
    printEverything(UserDefaults::standard());
}

TEST(UserDefaults, ValuesRoundTripThroughTheFileToAFreshProcess) {
    FixtureTree tree;
    UserDefaults writer(settingsIn(tree));
    writeEverything(writer);

    // The link names this same test program, so the child runs just the disabled test above. The
    // variable is in its environment from the start, before it reads the standard settings.
    CommandResult child =
        runCommand({"/proc/self/exe", "--gtest_also_run_disabled_tests", "--gtest_filter=UserDefaultsChild.*"},
                   {"XDG_CONFIG_HOME=" + tree.root().string()});
    ASSERT_EQ(child.status, 0) << child.output;
    // Each line is looked for anywhere in the output, because the test framework prints its own
    // text around them. The last one has one absent for each of the eight wrong-kind reads.
    for (const char *line : {"on 1", "off 1", "appearance 1", "languages 1", "noLanguages 1", "missingList absent",
                             "dates 1", "date 1", "bookmarks0 1", "bookmarks1 1", "bookmarks2 1", "frame 1",
                             "noFrame 1", "wrongTypes absentabsentabsentabsentabsentabsentabsentabsent"})
        EXPECT_NE(child.output.find(line), std::string::npos) << line << "\n" << child.output;
}

TEST(UserDefaults, WrongOrMixedValuesReadAsAbsent) {
    FixtureTree tree;
    {
        // As Qt's own settings wrote them.
        QSettings settings(settingsIn(tree), QSettings::IniFormat);
        settings.setValue("yes", "yes");
        settings.setValue("number", 3);
        settings.setValue("mixedDates", QVariantMap{{"a", QDateTime::currentDateTimeUtc()}, {"b", "not a date"}});
        settings.setValue("mixedData", QVariantList{QByteArray("/a"), QString("/b")});
    }
    // The inner scope has ended, and QSettings writes its pending changes when destroyed, so the
    // file is complete by now.
    UserDefaults defaults(settingsIn(tree));
    // QVariant would convert both yes and 3 to true; the store must not.
    EXPECT_FALSE(defaults.boolean("yes"));
    EXPECT_FALSE(defaults.boolean("number"));
    EXPECT_EQ(defaults.text("number"), QString("3")) << "the file keeps no number type";
    // One bad entry makes the whole map absent; the valid date beside it is not returned alone.
    EXPECT_FALSE(defaults.dateMap("mixedDates"));
    // The same holds for lists: a text among the byte arrays makes the whole list absent.
    EXPECT_FALSE(defaults.dataList("mixedData"));
    EXPECT_FALSE(defaults.dataList("missing"));
    EXPECT_FALSE(defaults.data("mixedData"));
    EXPECT_FALSE(defaults.data("missing"));
}

TEST(UserDefaults, RegisteredDefaultsAreFallbacksNeverWritten) {
    FixtureTree tree;
    UserDefaults defaults(settingsIn(tree));
    defaults.registerDefaults({{"AppleLanguages", QStringList{"cs"}}});
    EXPECT_EQ(defaults.textList("AppleLanguages"), QStringList{"cs"});
    // Only stored values count here, although the line above has just read the fallback.
    EXPECT_FALSE(defaults.contains("AppleLanguages"));
    defaults.setTextList("AppleLanguages", {"en"});
    EXPECT_EQ(defaults.textList("AppleLanguages"), QStringList{"en"});
    // Removing the stored value uncovers the registered one again.
    defaults.remove("AppleLanguages");
    EXPECT_EQ(defaults.textList("AppleLanguages"), QStringList{"cs"});
}

// Files the settings cannot use -------------------------------------------------

namespace fs = std::filesystem;

// Follows links, so for a link it gives the target's mode; 0 when there is nothing to ask about.
mode_t modeOf(const fs::path &path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

std::string textOf(const fs::path &path) {
    std::ifstream stream(path, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

// The file moved aside next to the settings: "Caldrix.conf.unreadable-" and a UUID.
fs::path asideIn(const fs::path &folder) {
    // The prefix has 24 characters and a UUID without braces 36, so only names of exactly 60
    // match. An empty path means that nothing was moved aside.
    for (const std::string &name : namesIn(folder))
        if (name.starts_with("Caldrix.conf.unreadable-") && name.size() == 24 + 36)
            return folder / name;
    return {};
}

class UserDefaultsFile : public ::testing::Test {
protected:
    fs::path file() const { return tree.path("Caldrix/Caldrix.conf"); }
    // Held by pointer so that a test can destroy the settings at a chosen moment. Their messages
    // are collected in lines.
    std::unique_ptr<UserDefaults> open() {
        return std::make_unique<UserDefaults>(QString::fromStdString(file().string()),
                                              [this](const std::string &line) { lines.push_back(line); });
    }

    FixtureTree tree;
    std::vector<std::string> lines;
};

TEST_F(UserDefaultsFile, AnUnusableFileIsMovedAsideAtTheStartAndTheSettingsStartEmpty) {
    struct Case {
        const char *name;
        std::function<void(const FixtureTree &)> make;
        std::string reason;
    };
    const std::string conf = "Caldrix/Caldrix.conf";
    // The size cases use sparse files, so even 2,000,000,000 bytes take up hardly any disk space,
    // and fileCap + 1 is the smallest size past the limit. The link to itself has a relative
    // target, which resolves to its own name in its own folder.
    const Case cases[] = {
        {"a FIFO", [&](const FixtureTree &t) { t.makeFifo(conf); }, "not a regular file"},
        {"a link to a device",
         [&](const FixtureTree &t) {
             t.makeDeviceStandIn("device");
             t.makeLink(conf, t.path("device").string());
         },
         "not a regular file"},
        {"a link to nothing", [&](const FixtureTree &t) { t.makeLink(conf, t.path("missing").string()); },
         "not a regular file"},
        {"a link to itself", [&](const FixtureTree &t) { t.makeLink(conf, "Caldrix.conf"); }, "not a regular file"},
        {"a folder", [&](const FixtureTree &t) { t.makeFolder(conf); }, "not a regular file"},
        {"a file over 1 MiB", [&](const FixtureTree &t) { t.makeSparse(conf, UserDefaults::fileCap + 1); },
         "larger than 1 MiB"},
        {"a link to a file over 1 MiB",
         [&](const FixtureTree &t) {
             t.makeSparse("big.conf", 2'000'000'000);
             t.makeLink(conf, t.path("big.conf").string());
         },
         "larger than 1 MiB"},
        {"binary contents", [&](const FixtureTree &t) { t.write(conf, std::string("\xff\xfe\0\x01", 4)); },
         "unreadable contents"},
        {"an unclosed group", [&](const FixtureTree &t) { t.write(conf, "[General\nappLanguage=cs\n"); },
         "unreadable contents"},
        {"deeply nested brackets", [&](const FixtureTree &t) { t.write(conf, std::string(100'000, '[')); },
         "unreadable contents"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each case, because the entry moved aside by one case would be found by
        // asideIn() in the next.
        FixtureTree own;
        c.make(own);
        fs::path path = own.path(conf);
        // Recorded before the settings are built, because the constructor already does the moving.
        // Cases that make no device or big file compare two missing entries later.
        FileEntry before = fileEntry(path);
        FileEntry device = fileEntry(own.path("device"));
        FileEntry big = fileEntry(own.path("big.conf"));
        std::vector<std::string> told;
        UserDefaults defaults(QString::fromStdString(path.string()),
                              [&told](const std::string &line) { told.push_back(line); });

        // Nothing has been read or saved through defaults yet, so the move happened at
        // construction.
        fs::path aside = asideIn(path.parent_path());
        ASSERT_FALSE(aside.empty()) << "nothing was moved aside";
        EXPECT_EQ(fileEntry(aside), before) << "the entry itself is moved, unchanged";
        // The full list is compared, so exactly one message is expected, with the original path,
        // the reason and the new name.
        EXPECT_EQ(told, std::vector<std::string>{"caldrix: " + path.string() + " could not be read (" + c.reason +
                                                 "); kept as " + aside.string()});
        EXPECT_FALSE(defaults.contains("appLanguage"));

        defaults.setText("appearance", "Dark");
        ASSERT_TRUE(defaults.sync());
        EXPECT_EQ(fileEntry(path).type, S_IFREG) << "a new file of its own";
        EXPECT_EQ(modeOf(path), 0600u);
        EXPECT_EQ(fileEntry(aside), before);
        EXPECT_EQ(fileEntry(own.path("device")), device) << "a link's target is never replaced";
        EXPECT_EQ(fileEntry(own.path("big.conf")), big);
        // The save finds the path free and has nothing more to report.
        EXPECT_EQ(told.size(), 1u);
    }
}

TEST_F(UserDefaultsFile, ALinkToARegularFileIsReadAndWrittenThroughAndKept) {
    tree.write("dotfiles/caldrix.conf", "[General]\nappLanguage=cs\n");
    tree.makeLink("Caldrix/Caldrix.conf", tree.path("dotfiles/caldrix.conf").string());
    // Describes the link and not its target, so the later comparison notices if a save puts a
    // regular file in its place.
    FileEntry link = fileEntry(file());
    auto defaults = open();
    EXPECT_EQ(defaults->text("appLanguage"), QString("cs"));

    defaults->setText("appearance", "Dark");
    ASSERT_TRUE(defaults->sync());
    EXPECT_EQ(fileEntry(file()), link) << "the link stays as it was";
    EXPECT_EQ(modeOf(tree.path("dotfiles/caldrix.conf")), 0600u);
    // A temporary file could be left next to the target or next to the link, so both folders are
    // checked.
    EXPECT_EQ(namesIn(tree.path("dotfiles")), std::set<std::string>{"caldrix.conf"}) << "no temporary file left";
    EXPECT_EQ(namesIn(tree.path("Caldrix")), std::set<std::string>{"Caldrix.conf"});
    // A second object reads the file again, so the values cannot come from the memory of the
    // first.
    UserDefaults reread(QString::fromStdString(file().string()));
    EXPECT_EQ(reread.text("appLanguage"), QString("cs"));
    EXPECT_EQ(reread.text("appearance"), QString("Dark"));
    EXPECT_TRUE(lines.empty());
}

TEST_F(UserDefaultsFile, ALinkPointedAtADeviceMeanwhileIsMovedAsideAtTheNextSave) {
    tree.write("dotfiles/caldrix.conf", "[General]\nappLanguage=cs\n");
    tree.makeLink("Caldrix/Caldrix.conf", tree.path("dotfiles/caldrix.conf").string());
    // The link is still good here, so appLanguage is in memory before the target changes.
    auto defaults = open();
    FileEntry dotfile = fileEntry(tree.path("dotfiles/caldrix.conf"));

    tree.makeDeviceStandIn("device");
    FileEntry device = fileEntry(tree.path("device"));
    // Removes the link only; its target stays.
    fs::remove(file());
    tree.makeLink("Caldrix/Caldrix.conf", tree.path("device").string());
    FileEntry repointed = fileEntry(file());

    defaults->setText("appearance", "Dark");
    // The kind of file is checked again at the save, not only at the start, and the save still
    // succeeds because it writes a new file at the freed path.
    ASSERT_TRUE(defaults->sync());
    EXPECT_EQ(fileEntry(tree.path("device")), device) << "the device is never replaced";
    // The link no longer leads to the old target, so the save must not reach it either.
    EXPECT_EQ(fileEntry(tree.path("dotfiles/caldrix.conf")), dotfile);
    fs::path aside = asideIn(tree.path("Caldrix"));
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(fileEntry(aside), repointed);
    EXPECT_EQ(lines, std::vector<std::string>{"caldrix: " + file().string() +
                                              " could not be read (not a regular file); kept as " + aside.string()});
    EXPECT_EQ(fileEntry(file()).type, S_IFREG);
    EXPECT_EQ(modeOf(file()), 0600u);
    UserDefaults reread(QString::fromStdString(file().string()));
    EXPECT_EQ(reread.text("appLanguage"), QString("cs")) << "what was read at the start is kept";
    EXPECT_EQ(reread.text("appearance"), QString("Dark"));
}

TEST_F(UserDefaultsFile, AFreshFileIsPrivateAndEachSaveReplacesItWhole) {
    auto defaults = open();
    EXPECT_TRUE(defaults->sync()) << "nothing to write";
    // Neither the file nor its folder is made until there is something to save.
    EXPECT_FALSE(fs::exists(tree.path("Caldrix")));

    defaults->setText("appearance", "Dark");
    ASSERT_TRUE(defaults->sync());
    EXPECT_EQ(modeOf(tree.path("Caldrix")), 0700u);
    EXPECT_EQ(modeOf(file()), 0600u);
    EXPECT_EQ(namesIn(tree.path("Caldrix")), std::set<std::string>{"Caldrix.conf"});
    std::string first = textOf(file());
    // A rewrite, even with the same contents, would put another file in place and change this
    // entry.
    FileEntry written = fileEntry(file());
    ASSERT_TRUE(defaults->sync());
    EXPECT_EQ(fileEntry(file()), written) << "no change, no write";

    // A reader of the old file keeps reading the old file: a new one replaced it.
    std::ifstream reader(file(), std::ios::binary);
    defaults->setText("appearance", "Light");
    ASSERT_TRUE(defaults->sync());
    // The open reader keeps the old file alive, so its inode number cannot be used again for the
    // new one and the comparison means something.
    EXPECT_NE(fileEntry(file()).inode, written.inode);
    std::stringstream old;
    old << reader.rdbuf();
    // Read after the second save, yet it holds the first text: writing in place would have shown
    // the new one.
    EXPECT_EQ(old.str(), first);
    EXPECT_EQ(modeOf(file()), 0600u);
}

TEST_F(UserDefaultsFile, ChangesAreWrittenOnTheNextTurnOfTheEventLoop) {
    // The delayed write needs an application object whose event loop can run.
    coreApplication();
    auto defaults = open();
    defaults->setBoolean("onboarded", true);
    defaults->setText("appearance", "Dark");
    // No events have been handled since the two changes, so nothing may be on disk yet.
    EXPECT_FALSE(fs::exists(file())) << "written later, once for both";
    ASSERT_TRUE(waitUntil([&] { return fs::exists(file()); }));
    UserDefaults reread(QString::fromStdString(file().string()));
    EXPECT_EQ(reread.boolean("onboarded"), true);
    EXPECT_EQ(reread.text("appearance"), QString("Dark"));

    // Gone before its turn came: written at destruction, and the turn does nothing.
    defaults->setText("appearance", "Light");
    // Destroys the settings while the write for the last change is still queued.
    defaults.reset();
    EXPECT_EQ(UserDefaults(QString::fromStdString(file().string())).text("appearance"), QString("Light"));
    // Runs the queued turn after its object is gone; if it still used the settings, it would touch
    // freed memory here.
    QCoreApplication::processEvents();
}

} // namespace
} // namespace caldrix
