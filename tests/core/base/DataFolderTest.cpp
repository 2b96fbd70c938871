/*
 * Checks how the data and cache folders are derived from environment variables, and how a path is
 * shortened for display. Each test sets the variables it needs through ScopedEnv and compares the
 * exact path returned. The link cases build a small tree on disk and also capture stderr, since a
 * refused cache folder must be reported as well as left unused. The preview override is state
 * shared by the whole process, so the fixture clears it after each of its tests.
 */
#include "core/base/DataFolder.h"

#include "FixtureTree.h"
#include "ScopedEnv.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <string>
#include <unistd.h>

namespace caldrix {
namespace {

class AppDataTest : public ::testing::Test {
protected:
    // Clearing it in the destructor also covers a test that stops early at a failed assertion.
    ~AppDataTest() override { AppData::overridePrivatePreview(std::nullopt); }
};

TEST_F(AppDataTest, RootIsTheDataFolderNamedForTheBuild) {
    ScopedEnv data("XDG_DATA_HOME", "/tmp/caldrix-data-home");
    struct Case {
        std::optional<bool> preview;
        const char *folder;
    };
    for (const Case &c :
         {Case{true, "/tmp/caldrix-data-home/Caldrix-Preview"}, Case{false, "/tmp/caldrix-data-home/Caldrix"}}) {
        SCOPED_TRACE(c.folder);
        AppData::overridePrivatePreview(c.preview);
        EXPECT_EQ(AppData::privatePreview(), *c.preview);
        EXPECT_EQ(AppData::root(), std::optional<std::string>(c.folder));
        // Both functions must agree under either override, so the folder name can't be decided
        // differently in two places.
        EXPECT_EQ(AppData::root(), defaultDataFolder()) << "a second rule";
    }
}

// Asks twice in one process under different environments. A result kept from the first call would
// still name /tmp/first and fail the second check.
TEST_F(AppDataTest, RootIsComputedOnEveryUse) {
    // Fixes the folder name to Caldrix whichever build runs the test.
    AppData::overridePrivatePreview(false);
    {
        ScopedEnv data("XDG_DATA_HOME", "/tmp/first");
        EXPECT_EQ(AppData::root(), std::optional<std::string>("/tmp/first/Caldrix"));
    }
    // Without a data home the path falls back to .local/share below HOME.
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", "/tmp/second-home");
    EXPECT_EQ(AppData::root(), std::optional<std::string>("/tmp/second-home/.local/share/Caldrix"));
}

TEST(CacheFolder, TheCacheHomeWhenAbsoluteElseTheHomesCache) {
    struct Case {
        const char *cacheHome; // nullptr: unset
        const char *folder;
    };
    ScopedEnv home("HOME", "/tmp/caldrix-home");
    // A relative or empty value counts the same as an unset one: all three fall back to .cache
    // below HOME. The last part is lower-case here, unlike the data folder's.
    for (const Case &c :
         {Case{"/tmp/caldrix-cache", "/tmp/caldrix-cache/caldrix"},
          Case{"relative/cache", "/tmp/caldrix-home/.cache/caldrix"}, Case{"", "/tmp/caldrix-home/.cache/caldrix"},
          Case{nullptr, "/tmp/caldrix-home/.cache/caldrix"}}) {
        SCOPED_TRACE(c.cacheHome != nullptr ? c.cacheHome : "unset");
        ScopedEnv cache("XDG_CACHE_HOME", c.cacheHome);
        EXPECT_EQ(cacheFolder(), std::optional<std::string>(c.folder));
    }
}

// A cache moved to another disk by a link is used there, by its own path;
// a link that is not the user's, or leads anywhere but to a folder of
// theirs, is not used, and stderr says so once however often it is asked.
TEST(CacheFolder, ALinkIsFollowedOnceToAFolderOfTheUsersOwn) {
    struct Case {
        const char *name;
        const char *target;                            // the link's text; nullptr: no link, a folder
        const char *used;                              // below the tree; nullptr: not used
        const char *reason = nullptr;                  // of the one line on stderr
        bool othersLink = false, othersFolder = false; // made another user's (root only)
    };
    // A leading @ stands for the tree's root, which is known only at run time. The relative target
    // is resolved from the folder that holds the link, so ../disk/./cache/ must come back as
    // disk/cache, without the dot and the final slash. The link to a link is refused although it
    // ends at a good folder, because just one step is followed.
    const Case cases[] = {
        {"a plain folder", nullptr, "cache/caldrix"},
        {"an absolute link", "@/disk/cache", "disk/cache"},
        {"a relative link", "../disk/./cache/", "disk/cache"},
        {"a link to a file", "@/disk/file", nullptr, "a link to no folder of this user's"},
        {"a dangling link", "@/disk/missing", nullptr, "a link to no folder of this user's"},
        {"a link to a link", "@/disk/link", nullptr, "a link to no folder of this user's"},
        {"another user's folder", "@/disk/cache", nullptr, "a link to no folder of this user's", false, true},
        {"another user's link", "@/disk/cache", nullptr, "a link that is not this user's", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Skipped cases are named on stdout, so a run without root doesn't look as if it had
        // checked them.
        if ((c.othersLink || c.othersFolder) && geteuid() != 0) {
            std::cout << c.name << ": not checked, only root makes another user's files\n";
            continue;
        }
        FixtureTree tree;
        tree.write("disk/file", "x");
        std::filesystem::create_directories(tree.path("disk/cache"));
        std::filesystem::create_directories(tree.path("cache"));
        tree.makeLink("disk/link", tree.path("disk/cache").string());
        // Kept as the path of the link itself, not of its target, because the message on stderr
        // must name it that way.
        std::string link = tree.path("cache/caldrix").string();
        if (c.target == nullptr) {
            std::filesystem::create_directories(link);
        } else {
            std::string text = c.target;
            // With @ replaced, @/disk/cache becomes the root followed by /disk/cache; other text
            // goes into the link unchanged.
            tree.makeLink("cache/caldrix", text[0] == '@' ? tree.root().string() + text.substr(1) : text);
        }
        if (c.othersFolder) {
            ASSERT_EQ(chown(tree.path("disk/cache").c_str(), 65534, 65534), 0);
        }
        if (c.othersLink) {
            // lchown changes the owner of the link itself, where chown would follow it and change
            // the target folder.
            ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
        }
        ScopedEnv cache("XDG_CACHE_HOME", tree.path("cache").c_str());
        ::testing::internal::CaptureStderr();
        // Two calls inside one capture: both must give the same answer, and a second line on
        // stderr would break the exact comparison below.
        std::optional<std::string> first = cacheFolder(), second = cacheFolder();
        std::string told = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(first, second);
        if (c.used != nullptr)
            EXPECT_EQ(first, std::optional<std::string>(tree.path(c.used).string()));
        else
            EXPECT_EQ(first, std::nullopt);
        EXPECT_EQ(told, c.reason == nullptr ? std::string() : "caldrix: " + link + " skipped (" + c.reason + ")\n");
    }
}

TEST(HomeAbbreviated, OnlyALeadingHomeFolderBecomesATilde) {
    struct Case {
        const char *path;
        const char *home;
        const char *shown;
    };
    // The home must match up to a slash or the end of the path, so /home/meg isn't taken for
    // /home/me. A final slash on the home makes no difference, only the first match is replaced,
    // and a home of / or an empty one leaves the path as it is.
    const Case cases[] = {
        {"/home/me", "/home/me", "~"},
        {"/home/me/x", "/home/me", "~/x"},
        {"/home/me/x", "/home/me/", "~/x"},
        {"/home/meg/x", "/home/me", "/home/meg/x"},
        {"/data/home/me/x", "/home/me", "/data/home/me/x"},
        {"/home/me/home/me", "/home/me", "~/home/me"},
        {"/usr", "/", "/usr"},
        {"/usr", "", "/usr"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " in " + c.home);
        EXPECT_EQ(homeAbbreviated(c.path, c.home), c.shown);
    }
}

} // namespace
} // namespace caldrix
