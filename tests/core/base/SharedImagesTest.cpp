/*
 * Checks the cleanup of old images in the share folder below the cache folder: which files
 * SharedImages::removeOld deletes, and that it goes through no link. The current time is an
 * argument, so the tests date files relative to a fixed now instead of waiting. The fixture writes
 * the images, runs the removal and lists the names that are left.
 */
#include "core/base/SharedImages.h"

#include "FixtureTree.h"
#include "ScopedEnv.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace caldrix::shared_images_tests {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// A fixed "now" and files dated before it, link or not.
const Clock::time_point now = Clock::time_point(std::chrono::seconds(1'700'000'000));

// Sets both the access and the modification time to now minus age, in whole seconds; a negative
// age gives a date in the future. AT_SYMLINK_NOFOLLOW dates a link itself and leaves its target
// alone.
void dateBack(const std::filesystem::path &path, std::chrono::seconds age) {
    timespec when{std::chrono::duration_cast<std::chrono::seconds>((now - age).time_since_epoch()).count(), 0};
    timespec times[2] = {when, when};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

class SharedImagesStay : public ::testing::Test {
protected:
    // The date has to be set after the write, since writing gives the file the current time.
    void image(const std::string &name, std::chrono::seconds age) {
        tree.write("cache/caldrix/share/" + name, "png");
        dateBack(tree.path("cache/caldrix/share/" + name), age);
    }
    std::set<std::string> left() const { return namesIn(tree.path("cache/caldrix/share")); }
    std::vector<std::string> removeOld(uid_t owner = getuid()) const {
        return SharedImages::removeOld(tree.path("cache/caldrix").string(), owner, now);
    }

    FixtureTree tree;
};

TEST_F(SharedImagesStay, TheFolderIsTheCacheFoldersShare) {
    // XDG_CACHE_HOME sets the base for cache files, so the result does not depend on the home
    // folder of whoever runs the test.
    ScopedEnv cache("XDG_CACHE_HOME", tree.root().c_str());
    EXPECT_EQ(SharedImages::folder(), tree.path("caldrix/share").string());
}

TEST_F(SharedImagesStay, OnlyImagesOfTheOwnerOlderThanADayGo) {
    // The limit is strict: an age of exactly 24 h stays, and one second more goes.
    image("old.png", 24h + 1s);
    image("a day.png", 24h);
    image("fresh.png", 1h);
    image("from the future.png", -1h);
    image("notes.txt", 48h);
    // The folder and the link below have the right ending and are old enough, so only their kind
    // keeps them. The link's target is old as well, and would qualify if the link were followed.
    tree.makeFolder("cache/caldrix/share/folder.png");
    dateBack(tree.path("cache/caldrix/share/folder.png"), 48h);
    tree.write("outside/target.png", "theirs");
    dateBack(tree.path("outside/target.png"), 48h);
    tree.makeLink("cache/caldrix/share/link.png", tree.path("outside/target.png").string());
    dateBack(tree.path("cache/caldrix/share/link.png"), 48h);

    // This runs while old.png is still there, so the empty result comes from the owner and not
    // from a lack of old images.
    EXPECT_TRUE(removeOld(getuid() + 1).empty()) << "another user's images are not this user's to remove";
    EXPECT_EQ(removeOld(), std::vector<std::string>{tree.path("cache/caldrix/share/old.png").string()});
    EXPECT_EQ(left(), (std::set<std::string>{"a day.png", "folder.png", "fresh.png", "from the future.png", "link.png",
                                             "notes.txt"}));
    EXPECT_TRUE(std::filesystem::exists(tree.path("outside/target.png")));
}

TEST_F(SharedImagesStay, ALinkedFolderIsNotFollowed) {
    struct Case {
        std::string name;
        std::string link;   // made a link to outside/
        std::string images; // where the old image lies
    };
    // In the second case share is a real folder and the link is one level above it, so a check of
    // the last path part alone would miss it.
    const Case cases[] = {
        {"linked share", "cache/caldrix/share", "outside/old.png"},
        {"linked cache folder", "cache/caldrix", "outside/share/old.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own tree: cache/caldrix is a real folder in the first and a link in
        // the second.
        FixtureTree own;
        own.write(c.images, "png");
        dateBack(own.path(c.images), 48h);
        own.makeLink(c.link, own.path("outside").string());
        EXPECT_TRUE(SharedImages::removeOld(own.path("cache/caldrix").string(), getuid(), now).empty());
        EXPECT_TRUE(std::filesystem::exists(own.path(c.images)));
    }
}

} // namespace
} // namespace caldrix::shared_images_tests
