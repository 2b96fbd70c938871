// A settings file that Qt reads but that its values would not write back
// (comments, an empty group, stray brackets) keeps its text: the first save
// moves it aside and says so, before writing the program's own text.
#include "FileEntry.h"
#include "FixtureTree.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <QDateTime>
#include <sstream>
#include <string>
#include <vector>

namespace caldrix {
namespace {

namespace fs = std::filesystem;

// Reads in binary so that the text comes back byte for byte; an empty file gives an empty string.
std::string storedText(const fs::path &path) {
    std::ifstream stream(path, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

// The entries of folder named NAME.rewritten-<UUID> / NAME.unreadable-<UUID>.
std::vector<fs::path> asides(const fs::path &folder, const std::string &name) {
    // A UUID without braces has 36 characters. For "caldrix.conf" the kind ".rewritten-" adds 11
    // to the name's 12, so a match is 59 characters long. The characters of the UUID itself are
    // not checked, just their number.
    std::vector<fs::path> found;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder)) {
        std::string file = entry.path().filename().string();
        for (const char *kind : {".rewritten-", ".unreadable-"})
            if (file.starts_with(name + kind) && file.size() == name.size() + std::string(kind).size() + 36)
                found.push_back(entry.path());
    }
    return found;
}

// What the program itself writes for a few values of each kind.
std::string ownText() {
    FixtureTree scratch;
    fs::path path = scratch.path("Caldrix.conf");
    {
        // Lives in a block of its own, so the object is gone before the file it wrote is read
        // back.
        UserDefaults defaults(QString::fromStdString(path.string()));
        defaults.setText("appLanguage", "cs");
        defaults.setBoolean("onboarded", true);
        defaults.setText("appearance", "Dark");
        defaults.setTextList("AppleLanguages", {"cs"});
        defaults.setTextList("noLanguages", {});
        // Colons, slashes and spaces in the key and in a path, like the empty list above, go
        // beyond plain words, so the round trip also covers values that need quoting or escaping.
        defaults.setDateMap("notificationDates",
                            {{"cpu:app:/opt/My App", QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)}});
        defaults.setDataList("projectFolderBookmarks", {"/home/u/one", "/home/u/two words"});
    }
    return storedText(path);
}

// Wraps a constant text as a function, so it fits the same field as ownText, which has to run to
// produce its text.
std::function<std::string()> fixed(std::string text) {
    return [text = std::move(text)] { return text; };
}

// When the original text is set aside: by the first save, already while the settings object is
// being constructed, or not at all.
enum class Outcome { keptAtSave, keptAtStart, untouched };

struct TextCase {
    const char *name;
    // Called inside the test, so listing the cases does not yet make ownText write its scratch
    // file.
    std::function<std::string()> text;
    Outcome outcome;
    bool throughLink = false;
};

void PrintTo(const TextCase &c, std::ostream *stream) {
    *stream << c.name;
}

class SettingsTextKept : public ::testing::TestWithParam<TextCase> {};

// Opens settings over the given text, changes one value, saves, and then checks the copy, the
// reported lines and the new file; a second save must add neither a copy nor a line.
TEST_P(SettingsTextKept, TheFirstSaveKeepsTextItsValuesWouldNotGiveBack) {
    const TextCase &c = GetParam();
    FixtureTree tree;
    fs::path file = tree.path("Caldrix/Caldrix.conf");
    // Through a link, the text lives in the link's target, and so does its copy.
    fs::path text = c.throughLink ? tree.path("dotfiles/caldrix.conf") : file;
    if (c.throughLink) {
        tree.write("dotfiles/caldrix.conf", c.text());
        tree.makeLink("Caldrix/Caldrix.conf", text.string());
    } else {
        tree.write("Caldrix/Caldrix.conf", c.text());
    }
    // Both are recorded before the settings object exists, since opening it may already move the
    // file. Without a link they describe the same file.
    FileEntry original = fileEntry(text);
    FileEntry link = fileEntry(file);

    std::vector<std::string> lines;
    // The callback collects the reported lines by reference, so lines is declared first and
    // outlives the object.
    UserDefaults defaults(QString::fromStdString(file.string()),
                          [&](const std::string &line) { lines.push_back(line); });
    // A snapshot that separates what was said on opening from what the save adds.
    std::vector<std::string> startLines = lines;
    // None of the texts sets this key to "Light", so there is a real change to save.
    defaults.setText("appearance", "Light");
    ASSERT_TRUE(defaults.sync());

    // Looks next to the text itself: for a link that is the dotfiles folder, not the folder
    // holding the link.
    std::vector<fs::path> kept = asides(text.parent_path(), text.filename().string());
    switch (c.outcome) {
    case Outcome::keptAtSave:
        // Fatal, because the lines below use the first entry, which an empty list would not have.
        ASSERT_EQ(kept.size(), 1u) << "one copy of the text";
        EXPECT_TRUE(startLines.empty()) << "nothing happens before the save";
        EXPECT_TRUE(kept.front().filename().string().starts_with(text.filename().string() + ".rewritten-"));
        EXPECT_EQ(lines, std::vector<std::string>{"caldrix: kept the text of " + text.string() + " as " +
                                                  kept.front().string() + " before rewriting it"});
        break;
    case Outcome::keptAtStart:
        // The opening already moved the text aside, so the save finds nothing further to keep, and
        // the single line dates from before it.
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(startLines.size(), 1u) << "told when read, as before";
        EXPECT_EQ(lines.size(), 1u);
        break;
    case Outcome::untouched:
        EXPECT_TRUE(kept.empty());
        EXPECT_TRUE(lines.empty());
        break;
    }
    if (!kept.empty()) {
        EXPECT_EQ(fileEntry(kept.front()), original) << "the copy is the original, byte for byte";
    }
    // Replacing a linked file by renaming a new one over it would turn the link into a regular
    // file; this catches that.
    EXPECT_EQ(fileEntry(file).type, c.throughLink ? S_IFLNK : S_IFREG);
    if (c.throughLink) {
        EXPECT_EQ(fileEntry(file), link) << "the link stays";
    }

    // The new file holds the values and the change; a later save keeps nothing more.
    UserDefaults reread(QString::fromStdString(file.string()));
    EXPECT_EQ(reread.text("appearance"), QString("Light"));
    // Text set aside on opening was refused as a whole, so its language is not expected in the new
    // file.
    if (c.outcome != Outcome::keptAtStart) {
        EXPECT_EQ(reread.text("appLanguage"), QString("cs"));
    }
    // The file now holds the program's own text, which its values do give back, so this save has
    // nothing to keep.
    defaults.setText("appearance", "Dark");
    ASSERT_TRUE(defaults.sync());
    EXPECT_EQ(asides(text.parent_path(), text.filename().string()).size(), kept.size());
    EXPECT_EQ(lines.size(), c.outcome == Outcome::untouched ? 0u : 1u);
}

// A comment after ";" is skipped by Qt and would be lost in rewriting. A "#" line with an equals
// sign is read as a key, while one without makes Qt refuse the file, hence the different outcomes.
// The bracket case puts 200,000 characters on one line, which must not exhaust the stack or the
// time of whatever compares the text. The untouched cases show that unknown keys and a different
// order of keys or groups do not count as lost text.
INSTANTIATE_TEST_SUITE_P(
    , SettingsTextKept,
    ::testing::Values(
        TextCase{"SemicolonComment", fixed("[General]\n; chosen by hand\nappLanguage=cs\n"), Outcome::keptAtSave},
        TextCase{"HashKeyLine", fixed("[General]\n# chosen by hand = yes\nappLanguage=cs\n"), Outcome::keptAtSave},
        TextCase{"HashCommentQtRefuses", fixed("# chosen by hand\n[General]\nappLanguage=cs\n"), Outcome::keptAtStart},
        TextCase{"EmptyGroup", fixed("[General]\nappLanguage=cs\n\n[Window]\n"), Outcome::keptAtSave},
        TextCase{"SpacesAroundEquals", fixed("[General]\nappLanguage = cs\n"), Outcome::keptAtSave},
        TextCase{"HundredThousandBrackets",
                 fixed(std::string(100'000, '[') + std::string(100'000, ']') + "\n[General]\nappLanguage=cs\n"),
                 Outcome::keptAtSave},
        TextCase{"CommentThroughALink", fixed("[General]\n; mine\nappLanguage=cs\n"), Outcome::keptAtSave, true},
        TextCase{"UnknownKeyQtKeeps", fixed("[General]\nappLanguage=cs\nsomethingNewer=7\n"), Outcome::untouched},
        TextCase{"KeysInAnotherOrder", fixed("[General]\nzeta=1\nappLanguage=cs\n\n[B]\nb=2\n\n[A]\na=1\n"),
                 Outcome::untouched},
        TextCase{"WrittenByTheProgram", ownText, Outcome::untouched}),
    [](const ::testing::TestParamInfo<TextCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace caldrix
