/*
 * Exercises secrets stored under a service and an account, first as files in a fixture tree, then
 * in a real keyring daemon on a private bus. The file tests build a store over the tree's data
 * folder, and the parameterized ones plant something unreadable at the item's path before reading
 * it. The keyring tests share one daemon, so items written by one test are still there for the
 * next: they use service names of their own, and the test that locks the collection has to run
 * last. Which store is chosen depends on the session bus and on a marker file in the data folder.
 */
#include "platform/SecretStore.h"

#include "ChildProcess.h"
#include "DBusTestSupport.h"
#include "EventLoop.h"
#include "FileEntry.h"
#include "FixtureTree.h"
#include "ScopedEnv.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace caldrix {
namespace {

// Uses lstat, so a link would show its own mode and not that of its target.
mode_t modeOf(const std::filesystem::path &path) {
    struct stat status;
    lstat(path.c_str(), &status);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so a comparison
    // with 0600 also fails when one of those is set.
    return status.st_mode & 07777;
}

// Follows links, and gives an empty string for a file that cannot be opened, so callers compare
// with text that is not empty.
std::string contentOf(const std::filesystem::path &path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Inside this unnamed namespace the fixture hides the interface of the same name, which is why the
// tests below write caldrix::SecretStore for the latter.
class SecretStore : public ::testing::Test {
protected:
    // Order matters: members are initialized as declared, data needs the tree's root and store
    // needs data.
    FixtureTree tree;
    std::string data = (tree.root() / "data").string();
    FileSecretStore store{data};
};

TEST_F(SecretStore, FilesArePrivateAndNamedSafely) {
    // An item that was never written reads as no value, not as an error; the same holds after
    // remove.
    EXPECT_FALSE(store.read("com.caldrix.app.cloud.v1", "account"));
    store.write("com.caldrix.app.cloud.v1", "account", "first");
    store.write("com.caldrix.app.cloud.v1", "account", "second");
    EXPECT_EQ(store.read("com.caldrix.app.cloud.v1", "account"), "second");
    EXPECT_EQ(modeOf(tree.root() / "data/secrets"), 0700u);
    std::filesystem::path item = tree.root() / "data/secrets/com.caldrix.app.cloud.v1--account";
    EXPECT_EQ(store.itemPath("com.caldrix.app.cloud.v1", "account"), item.string());
    EXPECT_EQ(modeOf(item), 0600u);
    // Service and account are joined by "--", with slashes and spaces turned into underscores
    // while dots stay. "../x y" becomes ".._x_y" and "a/b" becomes "a_b", so neither name can add
    // a path component and lead out of the secrets folder.
    EXPECT_EQ(store.itemPath("../x y", "a/b"), data + "/secrets/.._x_y--a_b");
    EXPECT_FALSE(store.encrypted());

    store.remove("com.caldrix.app.cloud.v1", "account");
    EXPECT_FALSE(store.read("com.caldrix.app.cloud.v1", "account"));
    // Removing an item that is already gone is not an error, so callers need not check first.
    EXPECT_NO_THROW(store.remove("com.caldrix.app.cloud.v1", "account"));
}

TEST_F(SecretStore, LinksAreRefused) {
    tree.write("target", "outside");
    tree.makeFolder("data/secrets");
    // "s--a" is the file name for service "s" and account "a", so the link sits exactly where the
    // store looks.
    tree.makeLink("data/secrets/s--a", (tree.root() / "target").string());
    EXPECT_THROW(store.read("s", "a"), SecretStoreError);
    // Writing replaces the link itself and does not write through it: the target keeps "outside",
    // and the item then reads as "mine".
    store.write("s", "a", "mine");
    EXPECT_EQ(contentOf(tree.root() / "target"), "outside");
    EXPECT_EQ(store.read("s", "a"), "mine");

    // A second tree, because the first already has a real secrets folder. Here the folder itself
    // is the link, and then writing is refused too, since replacing the item would still land in
    // the link's target.
    FixtureTree other;
    other.makeFolder("elsewhere");
    other.makeLink("data/secrets", (other.root() / "elsewhere").string());
    FileSecretStore linked((other.root() / "data").string());
    EXPECT_THROW(linked.read("s", "a"), SecretStoreError);
    EXPECT_THROW(linked.write("s", "a", "x"), SecretStoreError);
    EXPECT_TRUE(std::filesystem::is_empty(other.root() / "elsewhere"));
}

TEST_F(SecretStore, AMovedToKeyringMarkerWithoutKeyringFailsAsUnavailable) {
    // An address without a socket behind it keeps the keyring of the desktop running the tests out
    // of this one.
    ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    EXPECT_FALSE(KeyringSecretStore::available());
    // With neither keyring nor marker the choice falls back to plain files.
    EXPECT_FALSE(caldrix::SecretStore::choose(data)->encrypted());
    // The marker says that secrets have gone to the keyring. Falling back to files now would make
    // them look as if they had never been stored, so reading has to fail instead.
    tree.write("data/secrets-in-keyring", "");
    std::unique_ptr<caldrix::SecretStore> chosen = caldrix::SecretStore::choose(data);
    // Caught by hand because the kind matters as well as the type; ADD_FAILURE covers the case
    // where nothing is thrown.
    try {
        chosen->read("s", "a");
        ADD_FAILURE() << "no error";
    } catch (const SecretStoreError &error) {
        EXPECT_EQ(error.kind(), SecretStoreError::Kind::unavailable);
    }
    // Without a data folder there is nowhere to keep a file, and the write must say so rather than
    // lose the secret.
    EXPECT_THROW(caldrix::SecretStore::choose("")->write("s", "a", "x"), SecretStoreError);
}

// Items the store cannot read: what lies at the item's name, and why.
struct UnreadableItem {
    const char *name;
    // Takes the item's path relative to the tree, while the store reports the absolute one.
    std::function<void(const FixtureTree &, const std::string &item)> make;
    // The text expected in parentheses in the line on standard error.
    std::string reason;
    // Set where the case relies on permission bits, which do not stop root from reading.
    bool needsNonRoot = false;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown as
// the raw bytes of the struct.
void PrintTo(const UnreadableItem &c, std::ostream *stream) {
    *stream << c.name;
}

// The cap is 64 KiB, or 65536 bytes: the case here has 65537 and must fail, while
// ReadableAndMissingItemsSayNothing reads one of exactly 65536.
std::vector<UnreadableItem> unreadableItems() {
    return {
        {"Fifo", [](const FixtureTree &tree, const std::string &item) { tree.makeFifo(item); }, "not a regular file"},
        {"LinkToDevice",
         [](const FixtureTree &tree, const std::string &item) {
             tree.makeDeviceStandIn("device");
             tree.makeLink(item, tree.path("device").string());
         },
         "not a regular file"},
        {"LinkToNothing",
         [](const FixtureTree &tree, const std::string &item) { tree.makeLink(item, tree.path("missing").string()); },
         "not a regular file"},
        {"Folder", [](const FixtureTree &tree, const std::string &item) { tree.makeFolder(item); },
         "not a regular file"},
        {"OneByteOverTheCap",
         [](const FixtureTree &tree, const std::string &item) { tree.write(item, std::string(64 * 1024 + 1, 'x')); },
         "larger than 64 KiB"},
        {"NoReadPermission",
         [](const FixtureTree &tree, const std::string &item) {
             tree.write(item, "secret");
             // Replaces the whole mode with 0200, so even the owner may not read the file.
             std::filesystem::permissions(tree.path(item), std::filesystem::perms::owner_write);
         },
         "unreadable contents", true},
    };
}

// The fixture already derives from ::testing::Test, so just the parameter interface is added;
// TestWithParam would bring in a second Test base.
class UnreadableSecret : public SecretStore, public ::testing::WithParamInterface<UnreadableItem> {};

TEST_P(UnreadableSecret, EveryReadFailsTheFileStaysAndOneLineSaysSo) {
    const UnreadableItem &c = GetParam();
    if (c.needsNonRoot && geteuid() == 0)
        GTEST_SKIP() << "root reads a file of any mode";
    c.make(tree, "data/secrets/s--a");
    std::string item = store.itemPath("s", "a");
    // Taken before the first read, to show afterwards that failed reads left the item as it was.
    FileEntry before = fileEntry(item);

    ::testing::internal::CaptureStderr();
    EXPECT_THROW(store.read("s", "a"), SecretStoreError);
    EXPECT_THROW(store.read("s", "a"), SecretStoreError);
    // A second store over the same folder must fail as well but stay silent. What has been
    // reported is therefore remembered beyond a single store object.
    FileSecretStore another(data);
    EXPECT_THROW(another.read("s", "a"), SecretStoreError);
    // Compared as a whole, so a second line from any of the three reads would fail the test.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "caldrix: could not read " + item + " (" + c.reason +
                  "); the secret it holds is not used until it is fixed or replaced\n");
    EXPECT_EQ(fileEntry(item), before);
}

// With an empty prefix the tests are named by case alone, ending in "/Fifo" for example. The names
// must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(, UnreadableSecret, ::testing::ValuesIn(unreadableItems()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SecretStore, ReadableAndMissingItemsSayNothing) {
    tree.write("data/secrets/s--a", std::string(64 * 1024, 'x'));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(store.read("s", "a"), std::string(64 * 1024, 'x'));
    // A missing item is the ordinary state before anything is stored, so it must not be reported
    // as unreadable.
    EXPECT_FALSE(store.read("s", "missing"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// A keyring of the test's own: gnome-keyring-daemon with private HOME and XDG
// folders on a private bus, which is the process's session bus from then on,
// its login keyring unlocked by a password on its standard input.
class KeyringDaemon {
public:
    // The order is fixed: folders, then the environment that points at them, then the bus and the
    // daemon that inherit it. A step that fails leaves its reason in m_refusal and returns early,
    // and the suite then skips its tests.
    KeyringDaemon() {
        for (const char *folder : {"home", "data", "config", "cache", "runtime"})
            m_folders.makeFolder(folder);
        // The XDG rules want the runtime folder open to its owner alone, mode 0700.
        std::filesystem::permissions(m_folders.path("runtime"), std::filesystem::perms::owner_all);
        setFolder("HOME", "home");
        setFolder("XDG_DATA_HOME", "data");
        setFolder("XDG_CONFIG_HOME", "config");
        setFolder("XDG_CACHE_HOME", "cache");
        setFolder("XDG_RUNTIME_DIR", "runtime");
        m_bus = std::make_unique<testing::PrivateBus>();
        if (!m_bus->running()) {
            m_refusal = m_bus->error();
            return;
        }
        m_settings.push_back(std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", m_bus->address().c_str()));
        m_daemon = std::make_unique<ChildProcess>(
            std::vector<std::string>{"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
            std::vector<std::string>{}, ChildStreams{"keyring-test-password", true});
        // Waits for either outcome, so a daemon that exits early does not use up the full five
        // seconds.
        if (!waitUntil([this] { return nameOwned() || m_daemon->exited(); }, std::chrono::seconds(5))) {
            // Stopped before its output is collected, as it would otherwise keep running and
            // writing.
            kill(m_daemon->pid(), SIGTERM);
            m_refusal = "org.freedesktop.secrets did not appear within 5 s: " + remainingOutput();
            return;
        }
        // The wait also ends when the daemon exits, so the name has to be checked once more to
        // tell the two apart.
        if (!nameOwned()) {
            m_refusal = "gnome-keyring-daemon exited: " + remainingOutput();
            return;
        }
    }

    // Why there is no keyring; empty when it runs.
    const std::string &refusal() const { return m_refusal; }

    // Locks the default collection, as the desktop does when the screen locks.
    void lockDefaultCollection() const {
        // The answer is dbus-send's printed reply, from which the path is cut out as text.
        std::string alias =
            call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service.ReadAlias", "string:default");
        std::size_t start = alias.find("object path \"");
        ASSERT_NE(start, std::string::npos) << alias;
        // 13 is the length of the searched text, opening quote included, so start now points at
        // the first character of the path, and the cut runs up to the closing quote.
        start += 13;
        std::string collection = alias.substr(start, alias.find('"', start) - start);
        // The service answers "/" when the alias stands for no collection, and then there would be
        // nothing to lock.
        ASSERT_NE(collection, "/");
        call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock", "array:objpath:" + collection);
    }

private:
    // The setting is kept in m_settings so that it lasts as long as this object and not just this
    // call.
    void setFolder(const char *name, const char *folder) {
        m_settings.push_back(std::make_unique<ScopedEnv>(name, m_folders.path(folder).c_str()));
    }

    // Runs dbus-send as a separate process with the address spelled out, so the test's own session
    // bus connection is not used.
    std::string call(const std::string &path, const std::string &method, const std::string &argument) const {
        // Methods of the bus itself go to the bus, the rest to the secrets service. The trailing
        // dot keeps the prefix to that one interface: NameHasOwner matches, Secret.Service.Lock
        // does not.
        const std::string destination =
            method.starts_with("org.freedesktop.DBus.") ? "org.freedesktop.DBus" : "org.freedesktop.secrets";
        return runCommand({"dbus-send", "--bus=" + m_bus->address(), "--print-reply", "--dest=" + destination, path,
                           method, argument})
            .output;
    }

    // Asks the bus and not the service, so the question cannot start a service by activation. A
    // call that fails prints no "boolean true" and counts as not owned.
    bool nameOwned() const {
        return call("/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets")
                   .find("boolean true") != std::string::npos;
    }

    // Turns a failed read into text, so that the constructor can still record a reason instead of
    // throwing.
    std::string remainingOutput() {
        try {
            return m_daemon->readAll(std::chrono::seconds(2));
        } catch (const std::exception &error) {
            return error.what();
        }
    }

    // Members are destroyed in reverse order: the daemon goes before its bus, and the folders it
    // used go last.
    FixtureTree m_folders;
    std::vector<std::unique_ptr<ScopedEnv>> m_settings;
    std::unique_ptr<testing::PrivateBus> m_bus;
    std::unique_ptr<ChildProcess> m_daemon;
    std::string m_refusal;
};

// One daemon for the whole suite: the process keeps its session bus
// connection, so a later bus would not be reached.
class SecretStoreKeyring : public ::testing::Test {
protected:
    // Created when the suite starts and not as a static object, so runs that filter the suite out
    // start no daemon.
    static void SetUpTestSuite() { daemon = new KeyringDaemon(); }
    static void TearDownTestSuite() {
        delete daemon;
        daemon = nullptr;
    }
    void SetUp() override {
        if (!daemon->refusal().empty())
            GTEST_SKIP() << daemon->refusal();
    }

    static KeyringDaemon *daemon;
    // The folder is new for each test although the keyring is shared, so every test begins without
    // a marker.
    FixtureTree tree;
    std::string data = (tree.root() / "data").string();
    std::filesystem::path marker = tree.root() / "data/secrets-in-keyring";
};

KeyringDaemon *SecretStoreKeyring::daemon = nullptr;

TEST_F(SecretStoreKeyring, ChosenWhenTheBusHasOneAndKeepsItems) {
    ASSERT_TRUE(KeyringSecretStore::available());
    std::unique_ptr<caldrix::SecretStore> store = caldrix::SecretStore::choose(data);
    EXPECT_TRUE(store->encrypted());

    EXPECT_EQ(store->read("com.caldrix.test.v1", "account"), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(marker)) << "nothing stored yet";
    store->write("com.caldrix.test.v1", "account", "first");
    store->write("com.caldrix.test.v1", "account", "second");
    EXPECT_EQ(store->read("com.caldrix.test.v1", "account"), "second");
    // The length is given because the text starts with a zero byte, which would otherwise end it
    // at once. The ten bytes are that zero, 0xff, the seven characters of {"k":1} and the line
    // feed.
    const std::string binary("\0\xff{\"k\":1}\n", 10);
    store->write("com.caldrix.test.v1", "other", binary);
    EXPECT_EQ(store->read("com.caldrix.test.v1", "other"), binary);
    EXPECT_EQ(store->read("com.caldrix.test.v1", "nobody"), std::nullopt);

    EXPECT_TRUE(std::filesystem::exists(marker));
    // The item must live in the keyring alone, with no readable copy left beside it.
    EXPECT_FALSE(std::filesystem::exists(tree.root() / "data/secrets/com.caldrix.test.v1--account"));

    store->remove("com.caldrix.test.v1", "account");
    EXPECT_EQ(store->read("com.caldrix.test.v1", "account"), std::nullopt);
    EXPECT_NO_THROW(store->remove("com.caldrix.test.v1", "account"));
    // Removing one account leaves the other accounts of the same service alone.
    EXPECT_EQ(store->read("com.caldrix.test.v1", "other"), binary);
}

TEST_F(SecretStoreKeyring, AFileItemMovesInAndTheKeyringWins) {
    FileSecretStore files(data);
    files.write("com.caldrix.moved.v1", "account", "from a file");
    KeyringSecretStore keyring(data);
    // Reading is what moves the item: the value comes back, the file disappears and the marker
    // appears.
    EXPECT_EQ(keyring.read("com.caldrix.moved.v1", "account"), "from a file");
    EXPECT_FALSE(std::filesystem::exists(files.itemPath("com.caldrix.moved.v1", "account")));
    EXPECT_TRUE(std::filesystem::exists(marker));
    EXPECT_EQ(keyring.read("com.caldrix.moved.v1", "account"), "from a file");

    // A file that turns up after the move is older by definition here: the keyring's value is
    // returned and the file is deleted, not moved in over it.
    files.write("com.caldrix.moved.v1", "account", "stale");
    EXPECT_EQ(keyring.read("com.caldrix.moved.v1", "account"), "from a file");
    EXPECT_FALSE(std::filesystem::exists(files.itemPath("com.caldrix.moved.v1", "account")));

    // Removed from both, so no copy moves back.
    files.write("com.caldrix.moved.v1", "account", "stale");
    keyring.remove("com.caldrix.moved.v1", "account");
    EXPECT_EQ(keyring.read("com.caldrix.moved.v1", "account"), std::nullopt);
}

TEST_F(SecretStoreKeyring, AFileThatCannotMoveIsReportedNotDropped) {
    tree.write("target", "outside");
    tree.makeFolder("data/secrets");
    tree.makeLink("data/secrets/com.caldrix.linked.v1--account", (tree.root() / "target").string());
    KeyringSecretStore keyring(data);
    // Returning no value would look as if nothing had been stored, so the refused link has to
    // surface as an error. Nothing was moved, hence no marker either.
    EXPECT_THROW(keyring.read("com.caldrix.linked.v1", "account"), SecretStoreError);
    EXPECT_EQ(contentOf(tree.root() / "target"), "outside");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

// Last in the suite: nothing here unlocks the collection again.
TEST_F(SecretStoreKeyring, LockedCollectionFailsAtOnceWithoutPrompting) {
    KeyringSecretStore keyring(data);
    keyring.write("com.caldrix.locked.v1", "account", "kept");
    daemon->lockDefaultCollection();
    // Reading, replacing, creating and removing are tried in turn, since each could reach the
    // locked collection by a different call.
    for (const auto &attempt : std::vector<std::function<void()>>{
             [&] { keyring.read("com.caldrix.locked.v1", "account"); },
             [&] { keyring.write("com.caldrix.locked.v1", "account", "new"); },
             [&] { keyring.write("com.caldrix.locked.v1", "fresh", "new"); },
             [&] { keyring.remove("com.caldrix.locked.v1", "account"); },
         }) {
        try {
            attempt();
            ADD_FAILURE() << "no error";
        } catch (const SecretStoreError &error) {
            // The kind must be locked and not unavailable: the keyring is there and could be
            // unlocked.
            EXPECT_EQ(error.kind(), SecretStoreError::Kind::locked) << error.what();
        }
    }
}

} // namespace
} // namespace caldrix
