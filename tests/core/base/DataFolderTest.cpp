#include "core/base/DataFolder.h"

#include "ScopedEnv.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace caldrix {
namespace {

class AppDataTest : public ::testing::Test {
protected:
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
        EXPECT_EQ(AppData::root(), defaultDataFolder()) << "a second rule";
    }
}

TEST_F(AppDataTest, RootIsComputedOnEveryUse) {
    AppData::overridePrivatePreview(false);
    {
        ScopedEnv data("XDG_DATA_HOME", "/tmp/first");
        EXPECT_EQ(AppData::root(), std::optional<std::string>("/tmp/first/Caldrix"));
    }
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
    for (const Case &c :
         {Case{"/tmp/caldrix-cache", "/tmp/caldrix-cache/caldrix"},
          Case{"relative/cache", "/tmp/caldrix-home/.cache/caldrix"}, Case{"", "/tmp/caldrix-home/.cache/caldrix"},
          Case{nullptr, "/tmp/caldrix-home/.cache/caldrix"}}) {
        SCOPED_TRACE(c.cacheHome != nullptr ? c.cacheHome : "unset");
        ScopedEnv cache("XDG_CACHE_HOME", c.cacheHome);
        EXPECT_EQ(cacheFolder(), std::optional<std::string>(c.folder));
    }
}

TEST(HomeAbbreviated, OnlyALeadingHomeFolderBecomesATilde) {
    struct Case {
        const char *path;
        const char *home;
        const char *shown;
    };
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
