/*
 * Checks how instances built over the same two folders settle which one runs: the first to claim
 * holds a lock and a socket file, and a later one is told so and can ask the holder to reopen.
 * Each test plays both sides within one process. The claim comes first every time, as the socket's
 * path and the request to reopen are used only after it.
 */
#include "app/shell/SingleInstance.h"

#include "EventLoop.h"
#include "FixtureTree.h"
#include "OffscreenApplication.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace caldrix {
namespace {

using namespace std::chrono_literals;

class SingleInstanceTest : public ::testing::Test {
protected:
    // Only the runtime folder is made here; the first test reads the data folder's mode after
    // claim().
    SingleInstanceTest() { std::filesystem::create_directories(tree.path("runtime")); }

    SingleInstance make() const {
        return SingleInstance(tree.path("data/Caldrix").string(), tree.path("runtime").string());
    }

    FixtureTree tree;
};

TEST_F(SingleInstanceTest, ALaterClaimIsAnsweredAndItsRequestQueuedForTheMainThread) {
    offscreenApplication();
    SingleInstance first = make();
    ASSERT_EQ(first.claim(), SingleInstance::Claim::first) << first.error();
    // The mask drops the set-id and sticky bits, so this compares with exactly 0700: one group or
    // other bit fails it.
    EXPECT_EQ(std::filesystem::status(tree.path("data/Caldrix")).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_EQ(std::filesystem::path(first.socketPath()).parent_path(), tree.path("runtime"));

    SingleInstance second = make();
    EXPECT_EQ(second.claim(), SingleInstance::Claim::another);
    EXPECT_EQ(second.socketPath(), first.socketPath()) << "named from the folder, found by both";
    // Answered before the first's main thread listens: queued, not lost.
    EXPECT_TRUE(second.askToReopen());
    EXPECT_TRUE(second.askToReopen());
    // Both requests precede the handler, so reaching 2 shows that neither was dropped nor the two
    // merged.
    int requests = 0;
    first.onRequest([&requests] { ++requests; });
    EXPECT_TRUE(waitUntil([&requests] { return requests == 2; }));
}

TEST_F(SingleInstanceTest, AStaleSocketWithoutTheLockIsReplaced) {
    offscreenApplication();
    std::string path;
    {
        // The path is learned from a claim, which ends with this block; the bind below needs the
        // name free again.
        SingleInstance probe = make();
        ASSERT_EQ(probe.claim(), SingleInstance::Claim::first);
        path = probe.socketPath();
    }
    // What a crashed instance leaves: a socket nobody listens on.
    int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::strcpy(where.sun_path, path.c_str());
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr *>(&where), sizeof(where)), 0);
    // Closing leaves the socket's file on disk, so the next claim meets a name already taken.
    close(stale);

    SingleInstance first = make();
    ASSERT_EQ(first.claim(), SingleInstance::Claim::first);
    SingleInstance second = make();
    ASSERT_EQ(second.claim(), SingleInstance::Claim::another);
    EXPECT_TRUE(second.askToReopen());
}

TEST_F(SingleInstanceTest, ReleaseMakesRoomAndASilentHolderIsNotAnAnswer) {
    SingleInstance first = make();
    ASSERT_EQ(first.claim(), SingleInstance::Claim::first);
    std::string path = first.socketPath();
    first.release();
    EXPECT_FALSE(std::filesystem::exists(path));

    SingleInstance next = make();
    ASSERT_EQ(next.claim(), SingleInstance::Claim::first) << "the lock went with the release";
    EXPECT_TRUE(std::filesystem::exists(path));
    // A holder of the lock whose socket is gone never answers.
    std::filesystem::remove(path);
    SingleInstance later = make();
    ASSERT_EQ(later.claim(), SingleInstance::Claim::another);
    // The lock is still held by next, hence another, but without the socket file the request
    // cannot connect.
    EXPECT_FALSE(later.askToReopen(300ms));
}

} // namespace
} // namespace caldrix
