#include "FixtureTree.h"
#include "SecretStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace caldrix {
namespace {

mode_t modeOf(const std::filesystem::path &path) {
    struct stat status;
    lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

std::string contentOf(const std::filesystem::path &path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class SecretStore : public ::testing::Test {
protected:
    FixtureTree tree;
    std::string data = (tree.root() / "data").string();
    FileSecretStore store{data};
};

TEST_F(SecretStore, FilesArePrivateAndNamedSafely) {
    EXPECT_FALSE(store.read("com.caldrix.app.cloud.v1", "account"));
    store.write("com.caldrix.app.cloud.v1", "account", "first");
    store.write("com.caldrix.app.cloud.v1", "account", "second");
    EXPECT_EQ(store.read("com.caldrix.app.cloud.v1", "account"), "second");
    EXPECT_EQ(modeOf(tree.root() / "data/secrets"), 0700u);
    std::filesystem::path item = tree.root() / "data/secrets/com.caldrix.app.cloud.v1--account";
    EXPECT_EQ(store.itemPath("com.caldrix.app.cloud.v1", "account"), item.string());
    EXPECT_EQ(modeOf(item), 0600u);
    EXPECT_EQ(store.itemPath("../x y", "a/b"), data + "/secrets/.._x_y--a_b");
    EXPECT_FALSE(store.encrypted());

    store.remove("com.caldrix.app.cloud.v1", "account");
    EXPECT_FALSE(store.read("com.caldrix.app.cloud.v1", "account"));
    EXPECT_NO_THROW(store.remove("com.caldrix.app.cloud.v1", "account"));
}

TEST_F(SecretStore, LinksAreRefused) {
    tree.write("target", "outside");
    tree.makeFolder("data/secrets");
    tree.makeLink("data/secrets/s--a", (tree.root() / "target").string());
    EXPECT_THROW(store.read("s", "a"), SecretStoreError);
    store.write("s", "a", "mine");
    EXPECT_EQ(contentOf(tree.root() / "target"), "outside");
    EXPECT_EQ(store.read("s", "a"), "mine");

    FixtureTree other;
    other.makeFolder("elsewhere");
    other.makeLink("data/secrets", (other.root() / "elsewhere").string());
    FileSecretStore linked((other.root() / "data").string());
    EXPECT_THROW(linked.read("s", "a"), SecretStoreError);
    EXPECT_THROW(linked.write("s", "a", "x"), SecretStoreError);
    EXPECT_TRUE(std::filesystem::is_empty(other.root() / "elsewhere"));
}

TEST_F(SecretStore, AMovedToKeyringMarkerWithoutKeyringFailsAsUnavailable) {
    EXPECT_FALSE(caldrix::SecretStore::choose(data)->encrypted());
    tree.write("data/secrets-in-keyring", "");
    std::unique_ptr<caldrix::SecretStore> chosen = caldrix::SecretStore::choose(data);
    try {
        chosen->read("s", "a");
        ADD_FAILURE() << "no error";
    } catch (const SecretStoreError &error) {
        EXPECT_EQ(error.kind(), SecretStoreError::Kind::unavailable);
    }
    EXPECT_THROW(caldrix::SecretStore::choose("")->write("s", "a", "x"), SecretStoreError);
}

} // namespace
} // namespace caldrix
