/*
 * Checks how files are shown to the user: by a ShowItems call to the file manager on D-Bus, or by
 * opening the parent folder of the first item when that call cannot succeed. The fixture offers a
 * private bus, a recording file manager that a test can put on it, and a URL opener that stores
 * what it is given. Comparing the recorded calls with the opened URLs shows which way was taken.
 * The opener is a process-wide setting, so it has to be reset after each test.
 */
#include "platform/FileReveal.h"

#include "DBusTestSupport.h"
#include "EventLoop.h"
#include "FixtureTree.h"
#include "platform/UrlOpener.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <QByteArray>
#include <QStringList>
#include <QUrl>
#include <string>
#include <vector>

namespace caldrix {

namespace {

using testing::ensureApplication;
using testing::PrivateBus;
using testing::RecordingBusObject;
using testing::serveObject;

const QString fileManagerService = "org.freedesktop.FileManager1";
const QString fileManagerPath = "/org/freedesktop/FileManager1";

TEST(FileRevealUri, BytesArePercentEncodedAsTheyAre) {
    struct Case {
        std::string path;
        std::string uri;
    };
    // Slashes and the characters - . _ ~ stay as they are; other special bytes turn into % and two
    // uppercase hex digits. The encoding works on bytes, not characters: the two bytes of é give
    // %C3%A9, and a lone \xff, which is not valid UTF-8, still gives %FF.
    const Case cases[] = {
        {"/", "file:///"},
        {"/tmp/a b/node_modules", "file:///tmp/a%20b/node_modules"},
        {"/tmp/x#y?z%w", "file:///tmp/x%23y%3Fz%25w"},
        {"/tmp/d\xc3\xa9j\xc3\xa0", "file:///tmp/d%C3%A9j%C3%A0"},
        {"/tmp/not-utf8-\xff", "file:///tmp/not-utf8-%FF"},
        {"/tmp/keep-._~", "file:///tmp/keep-._~"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        std::string uri = fileUri(c.path);
        EXPECT_EQ(uri, c.uri);
        EXPECT_EQ(QByteArray::fromPercentEncoding(QByteArray::fromStdString(uri.substr(7))).toStdString(), c.path);
    }
    // Where the path is text, the URI names the file Qt would.
    const std::string text = "/tmp/Paper Orchard/d\xc3\xa9j\xc3\xa0#1";
    // An unencoded # would start a URL fragment, and the local path would lose its "#1".
    EXPECT_EQ(QUrl(QString::fromStdString(fileUri(text))).toLocalFile().toStdString(), text);
}

// A private session bus, a file manager to serve on it when a test asks,
// and a URL opener that records what reaches it.
class FileReveal : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        // Set before the possible skip below; TearDown runs after a skip too and takes it away
        // again. The answer is read at the time of each call, so a test can change openerAnswer
        // halfway through.
        setUrlOpener([this](const std::string &url) {
            opened.push_back(url);
            return openerAnswer;
        });
        if (!bus.running())
            GTEST_SKIP() << bus.error();
        client = bus.connect("reveal");
        ASSERT_TRUE(client.isConnected());
    }

    // The opener holds a pointer to this fixture, so it must not stay installed once the fixture
    // is destroyed.
    void TearDown() override { setUrlOpener({}); }

    // Tests that need the service call this first; without it nothing owns the file manager's name
    // on the bus. An errorName makes the object answer with that error.
    void serveFileManager(const QString &errorName = {}) {
        server = bus.connect("file-manager");
        fileManager = std::make_unique<RecordingBusObject>(errorName);
        ASSERT_TRUE(serveObject(server, fileManagerService, fileManagerPath, *fileManager));
    }

    PrivateBus bus;
    QDBusConnection client{QString()};
    QDBusConnection server{QString()};
    std::unique_ptr<RecordingBusObject> fileManager;
    std::vector<std::string> opened;
    bool openerAnswer = true;
};

TEST_F(FileReveal, ShowItemsReceivesEveryItemsFileUriAndNothingIsOpened) {
    serveFileManager();
    ASSERT_TRUE(revealInFileManager({"/home/me/Paper Orchard/node_modules", "/home/me/x#1/.next/cache"}, client));
    ASSERT_TRUE(waitUntil([&] { return !fileManager->calls().empty(); }));
    // Once this returns, the reply to ShowItems has arrived too. A fallback set off by that reply
    // would already show in opened, which gives the last check its meaning.
    ASSERT_TRUE(testing::awaitEarlierReplies(client, fileManagerService, fileManagerPath));

    const testing::ReceivedCall &call = fileManager->calls().front();
    EXPECT_EQ(call.interface, fileManagerService);
    EXPECT_EQ(call.member, "ShowItems");
    // An array of strings for the URIs, followed by one string for the startup id.
    EXPECT_EQ(call.signature, "ass");
    ASSERT_EQ(call.arguments.size(), 2);
    EXPECT_EQ(call.arguments[0].toStringList(),
              QStringList({"file:///home/me/Paper%20Orchard/node_modules", "file:///home/me/x%231/.next/cache"}));
    EXPECT_EQ(call.arguments[1].toString(), QString()); // no startup id
    EXPECT_TRUE(opened.empty());
}

TEST_F(FileReveal, WithoutTheServiceTheFirstItemsParentFolderIsOpened) {
    struct Case {
        std::vector<std::string> paths;
        std::string parent;
    };
    // The second path of the first case has no influence. A trailing slash does not count as a
    // level, so /home/me/project/dist/ gives /home/me/project and not the dist folder itself. An
    // item directly below the root opens the root.
    const Case cases[] = {
        {{"/home/me/Paper Orchard/app/node_modules", "/elsewhere/b"}, "file:///home/me/Paper%20Orchard/app"},
        {{"/home/me/project/dist/"}, "file:///home/me/project"},
        {{"/top"}, "file:///"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.paths.front());
        opened.clear();
        EXPECT_TRUE(revealInFileManager(c.paths, client));
        // No wait is needed: without the service the opener is called before revealInFileManager
        // returns.
        EXPECT_EQ(opened, std::vector<std::string>{c.parent});
    }

    // What the opener says is what the reveal says.
    openerAnswer = false;
    EXPECT_FALSE(revealInFileManager({"/home/me/project"}, client));
    // The root has no parent, and the item itself is never opened.
    opened.clear();
    // No opener call is expected here, so the failure comes from the path and not from
    // openerAnswer, which is still false.
    EXPECT_FALSE(revealInFileManager({"/"}, client));
    EXPECT_TRUE(opened.empty());
}

TEST_F(FileReveal, AnErrorFromTheServiceOpensTheParentFolderInstead) {
    serveFileManager("org.freedesktop.DBus.Error.Failed");
    // The result is true although the service refuses, because opening the parent folder takes
    // over. That may happen after the return, when the error reply is in, so the next line waits
    // for it.
    EXPECT_TRUE(revealInFileManager({"/home/me/project/node_modules"}, client));
    ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{"file:///home/me/project"});
    // The failed call is not repeated.
    EXPECT_EQ(fileManager->calls().size(), 1u);
}

TEST_F(FileReveal, NothingOrARelativePathIsRefusedWithoutACall) {
    serveFileManager();
    EXPECT_FALSE(revealInFileManager({}, client));
    EXPECT_FALSE(revealInFileManager({"project/node_modules"}, client));
    // One unusable path refuses the whole list, even though the first one is fine.
    EXPECT_FALSE(revealInFileManager({"/home/me/a", ""}, client));
    // Proving that no call was made needs a later one: calls on one connection arrive in order, so
    // a stray ShowItems would be recorded ahead of this Ping.
    ASSERT_TRUE(testing::awaitEarlierReplies(client, fileManagerService, fileManagerPath));
    ASSERT_EQ(fileManager->calls().size(), 1u); // the drain's own call
    EXPECT_EQ(fileManager->calls().front().member, "Ping");
    EXPECT_TRUE(opened.empty());
}

TEST_F(FileReveal, AServiceTheBusWouldStartIsCalledFirst) {
    // The bus lists the file manager as activatable, but what it starts
    // leaves a mark and fails.
    FixtureTree tree;
    // The program exits without taking the bus name, so the bus reports the activation as failed
    // to the caller.
    tree.write("file-manager", "#!/bin/sh\ntouch \"" + tree.path("started").string() + "\"\nexit 1\n");
    // The bus can run the script only if it has the execute permission, which owner_all includes.
    std::filesystem::permissions(tree.path("file-manager"), std::filesystem::perms::owner_all);
    testing::writeServiceFile(tree.path("data"), fileManagerService, tree.path("file-manager").string());
    PrivateBus activating(tree.path("data"));
    if (!activating.running())
        GTEST_SKIP() << activating.error();
    QDBusConnection connection = activating.connect("reveal-activating");

    EXPECT_TRUE(revealInFileManager({"/home/me/project/node_modules"}, connection));
    // The folder opens after the bus has started the program and seen it fail, hence the longer
    // limit.
    ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }, std::chrono::seconds(30)));
    // Tells a real activation attempt from a launcher that went straight to the folder because the
    // name had no owner.
    EXPECT_TRUE(std::filesystem::exists(tree.path("started")));
    EXPECT_EQ(opened, std::vector<std::string>{"file:///home/me/project"});
}

TEST(FileRevealNoBus, TheParentFolderIsOpened) {
    ensureApplication();
    std::vector<std::string> opened;
    // This test has no fixture to clean up for it. The lambda refers to a local variable, so the
    // opener is reset below before that variable goes.
    setUrlOpener([&](const std::string &url) {
        opened.push_back(url);
        return true;
    });
    // No socket exists at this address, so the connection object is there but not connected. Qt
    // keeps it under its name until disconnectFromBus is called.
    QDBusConnection none = QDBusConnection::connectToBus("unix:path=/nonexistent/caldrix-bus", "reveal-none");
    EXPECT_TRUE(revealInFileManager({"/home/me/project/node_modules"}, none));
    QDBusConnection::disconnectFromBus("reveal-none");
    setUrlOpener({});
    EXPECT_EQ(opened, std::vector<std::string>{"file:///home/me/project"});
}

} // namespace

} // namespace caldrix
