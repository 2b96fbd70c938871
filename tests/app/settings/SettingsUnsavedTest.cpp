// Settings that cannot be saved: the form says why beside the history
// warning, standard error says so once, and both clear once a save works.

#include "app/components/GroupedForm.h"
#include "app/settings/views/SettingsView.h"
#include "core/base/SystemText.h"
#include "DesktopLocale.h"
#include "SettingsFixtures.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/fs.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace caldrix::settings {
namespace {

namespace fs = std::filesystem;

// Ends in a space because the test appends the failure reason straight to it. The last form check
// looks for this text alone, whatever the reason was.
const std::string unsaved = "Settings could not be saved. Changes last until you quit. ";

// Absent when the file cannot be opened, which is not the same as empty text, so comparing the
// text before and after tells a lost file from an emptied one.
std::optional<std::string> fileText(const fs::path &path) {
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts lines, not occurrences: a line that holds part twice still adds one.
int linesHolding(const std::string &text, const std::string &part) {
    int count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        count += line.find(part) != std::string::npos;
    return count;
}

// Root writes in any folder: a read-only one is also made immutable for it.
bool setImmutable(const fs::path &folder, bool on) {
    // The ioctl calls need a descriptor of the folder itself, and O_DIRECTORY makes the open fail
    // for a path that is anything else.
    int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (descriptor < 0)
        return false;
    int flags = 0;
    // The flags are read first and one bit changed, so the folder's other attributes survive.
    // Where the file system has no such flags this call fails, and the result is false once the
    // descriptor is closed.
    bool done = ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(descriptor);
    return done;
}

// How the settings folder is kept from being written, and put right again.
struct Blocked {
    // Also the suffix of the test's name, and the test compares it with "fifo" and "readOnly" to
    // choose its checks, so renaming a case changes what is checked.
    const char *name;
    // The reason the save gives, or absent when this host cannot block so.
    std::function<std::optional<std::string>(const fs::path &folder, UserDefaults &defaults)> block;
    // Also runs after a block that returned no reason, so it has to undo a block that was only
    // half applied.
    std::function<void(const fs::path &folder, UserDefaults &defaults)> unblock;
};

std::vector<Blocked> blockedFolders() {
    return {
        {"readOnly",
         [](const fs::path &folder, UserDefaults &) -> std::optional<std::string> {
             // Without the write bit no entry can be made, renamed or removed here, while read and
             // execute still let the test open the file and compare its text.
             fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
             // Mode bits do not hold root back. Other users stop here with EACCES; root goes on to
             // the immutable flag, which refuses with EPERM.
             if (geteuid() != 0)
                 return errorText(EACCES);
             if (!setImmutable(folder, true))
                 return std::nullopt;
             return errorText(EPERM);
         },
         [](const fs::path &folder, UserDefaults &) {
             // The flag has to go first: the mode of an immutable folder cannot be changed, and
             // this form of fs::permissions throws on failure.
             if (geteuid() == 0)
                 setImmutable(folder, false);
             fs::permissions(folder, fs::perms::owner_all);
         }},
        {"fifo",
         [](const fs::path &folder, UserDefaults &) -> std::optional<std::string> {
             // A fifo takes the folder's place, so any path below it fails with ENOTDIR. The saved
             // file goes too, which is why the test skips its unchanged-text check here.
             // Unblocking leaves no folder at all, so the later save has to make it again.
             fs::remove_all(folder);
             EXPECT_EQ(mkfifo(folder.c_str(), 0600), 0);
             return errorText(ENOTDIR);
         },
         [](const fs::path &folder, UserDefaults &) { fs::remove(folder); }},
        // One cap for reading and writing: a file the next start would
        // refuse is never written.
        {"overTheCap",
         [](const fs::path &, UserDefaults &defaults) -> std::optional<std::string> {
             // The value alone is as long as the cap, so its key and the other settings push the
             // whole text over it.
             defaults.setText("oversized", QString(UserDefaults::fileCap, 'x'));
             return errorText(EFBIG);
         },
         [](const fs::path &, UserDefaults &defaults) { defaults.remove("oversized"); }},
    };
}

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of the raw bytes of the struct.
void PrintTo(const Blocked &c, std::ostream *stream) {
    *stream << c.name;
}

class Folder : public ::testing::TestWithParam<Blocked> {
protected:
    // Undoes the block when a failed assertion left the test early. The body runs before the
    // members are destroyed, so the harness's tree is still there and can be removed afterwards.
    ~Folder() override {
        AppLocalization::shared().setLanguage(AppLanguage::english);
        if (unblocked)
            return;
        // The test's own defaults may still be null if it failed early, so unblock gets a
        // temporary over the same file, with a callback that does nothing.
        UserDefaults unused(QString::fromStdString(file.string()), [](const std::string &) {});
        GetParam().unblock(folder, unused);
    }

    // The form as the window shows it, and its pictures when named.
    bool formShows(const QString &text, const std::string &picture = {}) {
        SettingsView view(*harness.store);
        settle(view);
        // takeWidget hands over ownership, and outside the scroll area the content can take its
        // full height.
        std::unique_ptr<QWidget> content(view.form()->takeWidget());
        content->resize(SettingsView::formWidth, content->hasHeightForWidth()
                                                     ? content->heightForWidth(SettingsView::formWidth)
                                                     : content->sizeHint().height());
        settle(*content);
        if (!picture.empty())
            artwork::writePictures(*content, picture, "settings");
        return showsPart(*content, text);
    }

    // Made by the case; outlives the store over it.
    std::unique_ptr<UserDefaults> defaults;
    // Starts without a store, since the test builds one over its own defaults after the folder is
    // blocked. Declared after defaults so that it is destroyed first, and before folder, whose
    // path comes from its tree.
    Harness harness{Harness::noStore};
    fs::path folder = harness.tree.path("config/Caldrix");
    fs::path file = folder / "Caldrix.conf";
    bool unblocked = false;
};

TEST_P(Folder, SaysWhyInSettingsAndOnceOnStandardError) {
    {
        // Puts a real file with menuCPU on in place before the block, so there is something to
        // keep unchanged and the "menuCPU=false" found at the end can only come from the last
        // save.
        UserDefaults first(QString::fromStdString(file.string()));
        first.setBoolean("menuCPU", true);
        ASSERT_TRUE(first.sync());
    }
    std::optional<std::string> before = fileText(file);
    ::testing::internal::CaptureStderr();
    // Made while standard error is captured, so a message from construction would count towards
    // the single line allowed.
    defaults = std::make_unique<UserDefaults>(QString::fromStdString(file.string()));
    std::optional<std::string> reason = GetParam().block(folder, *defaults);
    if (!reason) {
        ::testing::internal::GetCapturedStderr();
        // For root the mode bits were already changed before the flag failed, so even a skipped
        // case has to be put right.
        GetParam().unblock(folder, *defaults);
        unblocked = true;
        GTEST_SKIP() << "root writes here, and the file system has no immutable flag";
    }
    StoreServices services = harness.services();
    services.defaults = defaults.get();
    harness.store = harness.makeStore(std::nullopt, services);
    CaldrixStore &store = *harness.store;

    // Two changes, each with a failing sync, and the queued saves after them give several
    // failures, yet one line is expected in all. The value ends at true.
    store.setShowMenuCPU(false);
    EXPECT_FALSE(defaults->sync());
    store.setShowMenuCPU(true);
    EXPECT_FALSE(defaults->sync());
    drain(); // the queued saves fail too
    std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(linesHolding(told, "settings could not be saved"), 1) << told;
    EXPECT_EQ(linesHolding(told, file.string() + " (" + *reason + ")"), 1) << told;
    EXPECT_EQ(store.settingsWarning.get(), unsaved + *reason);
    EXPECT_TRUE(store.showMenuCPU().get()) << "the change holds for this run";
    if (std::string(GetParam().name) != "fifo") {
        EXPECT_EQ(fileText(file), before);
    }

    // One case writes the pictures; the others would write over the same names.
    bool pictured = std::string(GetParam().name) == "readOnly";
    EXPECT_TRUE(formShows(QString::fromStdString(unsaved + *reason), pictured ? "settings-unsaved-en" : ""));
    if (pictured) {
        CzechDesktop czech;
        EXPECT_TRUE(
            formShows("Nastavení se nepodařilo uložit. Změny platí jen do ukončení aplikace.", "settings-unsaved-cs"));
    }

    GetParam().unblock(folder, *defaults);
    unblocked = true;
    // A new value, so there is a change to save; success has to be silent, clear the warning and
    // reach the file.
    store.setShowMenuCPU(false);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(defaults->sync());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(store.settingsWarning.get());
    EXPECT_FALSE(formShows(QString::fromStdString(unsaved)));
    EXPECT_NE(fileText(file).value_or("").find("menuCPU=false"), std::string::npos);
}

// GoogleTest wants unique suffixes of plain letters and digits, so a new case's name has to keep
// to that.
std::string blockedName(const ::testing::TestParamInfo<Blocked> &info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(SettingsUnsaved, Folder, ::testing::ValuesIn(blockedFolders()), blockedName);

} // namespace
} // namespace caldrix::settings
