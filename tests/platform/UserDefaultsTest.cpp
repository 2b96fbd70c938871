#include "ChildProcess.h"
#include "FixtureTree.h"
#include "UserDefaults.h"

#include <QDateTime>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>

namespace caldrix {
namespace {

const QString dateKey = "cpu:app:/opt/My App";

std::unique_ptr<QSettings> settingsIn(const FixtureTree &tree) {
    return std::make_unique<QSettings>(QString::fromStdString(tree.path("Caldrix/Caldrix.conf").string()),
                                       QSettings::IniFormat);
}

QByteArray bytes(const char *text, int size) { return QByteArray(text, size); }

// Writes one value of each kind the application stores.
void writeEverything(UserDefaults &defaults) {
    defaults.setBoolean("on", true);
    defaults.setBoolean("off", false);
    defaults.setText("appearance", "Dark ");
    defaults.setTextList("languages", {"cs"});
    defaults.setTextList("noLanguages", {});
    defaults.setDateMap("notificationDates", {{dateKey, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)}});
    defaults.setDataList("bookmarks0", {});
    defaults.setDataList("bookmarks1", {bytes("/a\0b", 4)});
    defaults.setDataList("bookmarks2", {"/home/u/one", "/home/u/two words"});
    defaults.sync();
}

// What a fresh process reads back, one line per key.
void printEverything(const UserDefaults &defaults) {
    auto show = [](const auto &value) { return value ? "present" : "absent"; };
    std::cout << "on " << (defaults.boolean("on") == true) << "\n"
              << "off " << (defaults.boolean("off") == false) << "\n"
              << "appearance " << (defaults.text("appearance") == QString("Dark ")) << "\n"
              << "languages " << (defaults.textList("languages") == QStringList{"cs"}) << "\n"
              << "noLanguages " << (defaults.textList("noLanguages") == QStringList{}) << "\n"
              << "missingList " << show(defaults.textList("missing")) << "\n";
    auto dates = defaults.dateMap("notificationDates");
    std::cout << "dates " << (dates && dates->size() == 1 && dates->count(dateKey) == 1 &&
                              dates->at(dateKey).toSecsSinceEpoch() == 1'700'000'000)
              << "\n";
    std::cout << "bookmarks0 " << (defaults.dataList("bookmarks0") == QList<QByteArray>{}) << "\n"
              << "bookmarks1 " << (defaults.dataList("bookmarks1") == QList<QByteArray>{bytes("/a\0b", 4)}) << "\n"
              << "bookmarks2 "
              << (defaults.dataList("bookmarks2") == QList<QByteArray>{"/home/u/one", "/home/u/two words"}) << "\n"
              // A boolean comes back as the text "true", so only the other kinds can tell.
              << "wrongTypes " << show(defaults.boolean("appearance")) << show(defaults.dateMap("appearance"))
              << show(defaults.dataList("appearance")) << show(defaults.dateMap("bookmarks2")) << "\n";
    std::cout.flush();
}

// Runs in the child process only: QSettings caches what it read per process.
TEST(UserDefaultsChild, DISABLED_PrintWhatTheStandardDefaultsRead) { printEverything(UserDefaults::standard()); }

TEST(UserDefaults, ValuesRoundTripThroughTheFileToAFreshProcess) {
    FixtureTree tree;
    UserDefaults writer(settingsIn(tree));
    writeEverything(writer);

    CommandResult child = runCommand({"/proc/self/exe", "--gtest_also_run_disabled_tests",
                                      "--gtest_filter=UserDefaultsChild.*"},
                                     {"XDG_CONFIG_HOME=" + tree.root().string()});
    ASSERT_EQ(child.status, 0) << child.output;
    for (const char *line : {"on 1", "off 1", "appearance 1", "languages 1", "noLanguages 1", "missingList absent",
                             "dates 1", "bookmarks0 1", "bookmarks1 1", "bookmarks2 1",
                             "wrongTypes absentabsentabsentabsent"})
        EXPECT_NE(child.output.find(line), std::string::npos) << line << "\n" << child.output;
}

TEST(UserDefaults, WrongOrMixedValuesReadAsAbsent) {
    FixtureTree tree;
    auto settings = settingsIn(tree);
    settings->setValue("yes", "yes");
    settings->setValue("number", 3);
    settings->setValue("mixedDates", QVariantMap{{"a", QDateTime::currentDateTimeUtc()}, {"b", "not a date"}});
    settings->setValue("mixedData", QVariantList{QByteArray("/a"), QString("/b")});
    UserDefaults defaults(std::move(settings));
    EXPECT_FALSE(defaults.boolean("yes"));
    EXPECT_FALSE(defaults.boolean("number"));
    EXPECT_FALSE(defaults.text("number"));
    EXPECT_FALSE(defaults.dateMap("mixedDates"));
    EXPECT_FALSE(defaults.dataList("mixedData"));
    EXPECT_FALSE(defaults.dataList("missing"));
}

TEST(UserDefaults, RegisteredDefaultsAreFallbacksNeverWritten) {
    FixtureTree tree;
    UserDefaults defaults(settingsIn(tree));
    defaults.registerDefaults({{"AppleLanguages", QStringList{"cs"}}});
    EXPECT_EQ(defaults.textList("AppleLanguages"), QStringList{"cs"});
    EXPECT_FALSE(defaults.contains("AppleLanguages"));
    defaults.setTextList("AppleLanguages", {"en"});
    EXPECT_EQ(defaults.textList("AppleLanguages"), QStringList{"en"});
    defaults.remove("AppleLanguages");
    EXPECT_EQ(defaults.textList("AppleLanguages"), QStringList{"cs"});
}

} // namespace
} // namespace caldrix
