// "Show in Trash" asks the file manager for its own trash view, where it
// offers Restore, and opens the raw files folder only when nothing else
// answers.
#include "DBusTestSupport.h"
#include "EventLoop.h"
#include "FixtureTree.h"
#include "platform/FileReveal.h"
#include "platform/UrlOpener.h"
#include "ScopedEnv.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <QStringList>
#include <string>
#include <vector>

namespace caldrix::show_in_trash_tests {
namespace {

using testing::ensureApplication;
using testing::PrivateBus;
using testing::RecordingBusObject;
using testing::serveObject;

// The interface has the same name as the service, so this constant also serves to check
// call.interface.
const QString fileManagerService = "org.freedesktop.FileManager1";
const QString fileManagerPath = "/org/freedesktop/FileManager1";
// The path and the URI expected from it; the tests compare these strings only and create no such
// folder.
const std::string filesFolder = "/home/me/.local/share/Trash/files";
const std::string filesFolderUri = "file:///home/me/.local/share/Trash/files";

// Runs each test on a private bus with client as the calling side. The service name has no owner
// until serveFileManager() is called, so a test that leaves it out gets the case of no file
// manager.
class ShowInTrash : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        if (!bus.running())
            GTEST_SKIP() << bus.error();
        client = bus.connect("trash");
        ASSERT_TRUE(client.isConnected());
    }
    // The recording opener holds a pointer to this fixture and is set for the whole process, so it
    // must be gone before the fixture is.
    void TearDown() override { setUrlOpener({}); }

    // A non-empty errorName makes the file manager fail its calls. A failed assertion in here only
    // leaves this helper; the calling test goes on.
    void serveFileManager(const QString &errorName = {}) {
        server = bus.connect("file-manager");
        fileManager = std::make_unique<RecordingBusObject>(errorName);
        ASSERT_TRUE(serveObject(server, fileManagerService, fileManagerPath, *fileManager));
    }

    // An opener that records each URL and takes those in accepted.
    void recordOpens(std::vector<std::string> accepted) {
        // A URL is recorded before it is judged, so opened also lists the refused ones, in the
        // order they were tried.
        setUrlOpener([this, accepted = std::move(accepted)](const std::string &url) {
            opened.push_back(url);
            return std::find(accepted.begin(), accepted.end(), url) != accepted.end();
        });
    }

    HandOffFailed countFailures() {
        return [this] { ++failures; };
    }

    // Declared ahead of the connections so that it is destroyed after them.
    PrivateBus bus;
    // QDBusConnection has no default constructor; an unknown name gives an unconnected object to
    // assign over later.
    QDBusConnection client{QString()};
    QDBusConnection server{QString()};
    std::unique_ptr<RecordingBusObject> fileManager;
    std::vector<std::string> opened;
    int failures = 0;
};

TEST_F(ShowInTrash, TheFileManagerShowsItsTrashViewAndNothingIsOpened) {
    serveFileManager();
    // Both URLs would be accepted, so a needless fallback shows up in opened.
    recordOpens({"trash:///", filesFolderUri});
    ASSERT_TRUE(showTrashInFileManager(filesFolder, client, countFailures()));
    EXPECT_TRUE(fileManager->calls().empty()) << "it returned before the file manager had the call";
    ASSERT_TRUE(waitUntil([&] { return !fileManager->calls().empty(); }));
    // The reply must be back as well: an opener started because of it would otherwise run after
    // the checks below.
    ASSERT_TRUE(testing::awaitEarlierReplies(client, fileManagerService, fileManagerPath));

    // The front entry is the call under test, as the wait above adds a Ping of its own behind it.
    const testing::ReceivedCall &call = fileManager->calls().front();
    EXPECT_EQ(call.interface, fileManagerService);
    EXPECT_EQ(call.member, "ShowFolders");
    // An array of strings for the URIs, then one string for the startup id.
    EXPECT_EQ(call.signature, "ass");
    ASSERT_EQ(call.arguments.size(), 2);
    EXPECT_EQ(call.arguments[0].toStringList(), QStringList{"trash:///"});
    EXPECT_EQ(call.arguments[1].toString(), QString()); // no startup id
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(failures, 0);
}

TEST_F(ShowInTrash, WithoutAnAnswerTheTrashUriThenTheFilesFolderIsOpened) {
    enum class Manager { absent, failing, noBus };
    struct Case {
        std::string name;
        Manager manager;
        // With only filesFolderUri accepted, the trash view is tried first and refused, so opened
        // holds both URLs and no failure is counted.
        std::vector<std::string> accepted; // what the desktop's opener takes
        std::vector<std::string> opened;
        int failures;
    };
    const std::vector<std::string> both{"trash:///", filesFolderUri};
    // The file manager, once served, stays for the cases after it.
    const Case cases[] = {
        {"no file manager, trash view opens", Manager::absent, {"trash:///"}, {"trash:///"}, 0},
        {"no handler of the trash view", Manager::absent, {filesFolderUri}, both, 0},
        {"no bus, trash view opens", Manager::noBus, {"trash:///"}, {"trash:///"}, 0},
        {"failing file manager, trash view opens", Manager::failing, {"trash:///"}, {"trash:///"}, 0},
        {"nothing answers", Manager::failing, {}, both, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        failures = 0;
        recordOpens(c.accepted);
        // A copy, so that the case without a bus can put in another connection and leave client
        // for the cases after it.
        QDBusConnection connection = client;
        // Served at the first failing case and reused by the next, since the name is already taken
        // then. Cases with an absent manager must stay ahead of the failing ones in the table.
        if (c.manager == Manager::failing && !fileManager)
            serveFileManager("org.freedesktop.DBus.Error.Failed");
        if (c.manager == Manager::noBus)
            connection = QDBusConnection::connectToBus("unix:path=/nonexistent/caldrix-bus", "trash-none");
        // True means only that the request was under way. Even when nothing answers it returns
        // true, and the one failure arrives through the callback.
        ASSERT_TRUE(showTrashInFileManager(filesFolder, connection, countFailures()));
        // The last open follows the first at once: one wait covers them.
        ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }));
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(failures, c.failures);
        if (c.manager == Manager::noBus)
            QDBusConnection::disconnectFromBus("trash-none");
    }
}

TEST_F(ShowInTrash, ARelativeFolderIsRefusedWithoutACall) {
    serveFileManager();
    recordOpens({"trash:///"});
    // Neither the empty path nor Trash/files starts with a slash, so both are turned down in the
    // return value, before anything is sent.
    EXPECT_FALSE(showTrashInFileManager("", client));
    EXPECT_FALSE(showTrashInFileManager("Trash/files", client));
    ASSERT_TRUE(testing::awaitEarlierReplies(client, fileManagerService, fileManagerPath));
    ASSERT_EQ(fileManager->calls().size(), 1u); // the drain's own call
    EXPECT_EQ(fileManager->calls().front().member, "Ping");
    EXPECT_TRUE(opened.empty());
}

// The desktop's own opener: a stand-in xdg-open first on the PATH logs each
// URL it gets and has no handler for $REFUSE.
class ShowInTrashXdgOpen : public ShowInTrash {
protected:
    void SetUp() override {
        // A skip in the base only returns from the base function; the lines below still run, but
        // the test body does not.
        ShowInTrash::SetUp();
        // The exit status is that of the last line: non-zero when the first argument equals
        // $REFUSE, which is how the script says it cannot open a URL.
        tree.write("bin/xdg-open", "#!/bin/sh\n"
                                   "printf '%s\\n' \"$*\" >> \"$OPENER_LOG\"\n"
                                   "[ \"$1\" != \"$REFUSE\" ]\n");
        std::filesystem::permissions(tree.path("bin/xdg-open"), std::filesystem::perms::owner_all);
    }

    // Gives an empty list while the log does not exist yet, so the tests can poll it from the
    // start.
    std::vector<std::string> logged() const {
        std::ifstream file(log);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }

    FixtureTree tree;
    std::filesystem::path log = tree.path("opened");
    // The former PATH follows the script's folder, so other programs are still found.
    std::string searchPath = tree.path("bin").string() + ":" + std::getenv("PATH");
    ScopedEnv path{"PATH", searchPath.c_str()};
    ScopedEnv logName{"OPENER_LOG", log.c_str()};
};

TEST_F(ShowInTrashXdgOpen, WithoutAFileManagerXdgOpenGetsTheTrashView) {
    // No URL here equals this word, so the script accepts the first one and the files folder is
    // not tried.
    ScopedEnv refuse("REFUSE", "none");
    ASSERT_TRUE(showTrashInFileManager(filesFolder, client));
    ASSERT_TRUE(waitUntil([&] { return !logged().empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(logged(), std::vector<std::string>{"trash:///"});
}

TEST_F(ShowInTrashXdgOpen, WhenXdgOpenHasNoTrashViewTheFilesFolderOpens) {
    ScopedEnv refuse("REFUSE", "trash:///");
    ASSERT_TRUE(showTrashInFileManager(filesFolder, client, countFailures()));
    // The second line can only follow the first run's refusal, so waiting for two lines covers the
    // whole fallback.
    ASSERT_TRUE(waitUntil([&] { return logged().size() >= 2; }, std::chrono::seconds(30))) << logged().size();
    EXPECT_EQ(logged(), (std::vector<std::string>{"trash:///", filesFolderUri}));
    EXPECT_EQ(failures, 0);
}

} // namespace
} // namespace caldrix::show_in_trash_tests
