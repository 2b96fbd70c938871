/*
 * Checks how the application behind a desktop entry is started: by an Activate call on its D-Bus
 * object, or by running its Exec words. Entries are written to disk and read back through
 * DesktopEntries::load, so launchDesktopEntry gets what parsing yields. A shell script notes how
 * it was started in a marker file, and a recording object on a private bus collects calls, which
 * together show the route taken. Both records can arrive after the launch has returned, so the
 * tests wait for them before judging.
 */
#include "platform/DesktopLaunch.h"

#include "CatalogTestSupport.h"
#include "DBusTestSupport.h"
#include "EventLoop.h"
#include "FixtureTree.h"
#include "platform/DesktopEntries.h"
#include "ScopedEnv.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <QDBusArgument>
#include <QVariantMap>
#include <string>
#include <unistd.h>
#include <vector>

namespace caldrix {

namespace {

using testing::ensureApplication;
using testing::entryText;
using testing::makeExecutable;
using testing::PrivateBus;
using testing::RecordingBusObject;
using testing::serveObject;

TEST(DesktopLaunchObjectPath, DerivedFromTheBusName) {
    struct Case {
        std::string name;
        std::string path;
    };
    // A valid name gets a leading slash, its dots become slashes and its hyphens underscores:
    // org.example.Demo-App gives /org/example/Demo_App. An empty path stands for a name that
    // cannot be a bus name: no dot, an empty element, an element that begins with a digit, a blank
    // or non-ASCII byte. The last case is 2 + 254 = 256 bytes long, one more than the 255 that
    // D-Bus allows.
    const Case cases[] = {
        {"org.example.Demo", "/org/example/Demo"},
        {"org.example.Demo-App", "/org/example/Demo_App"},
        {"com.conductor.app", "/com/conductor/app"},
        {"org._7zip.Archiver", "/org/_7zip/Archiver"},
        {"demo", ""},
        {"org..Demo", ""},
        {".org.Demo", ""},
        {"org.Demo.", ""},
        {"org.7zip.Archiver", ""},
        {"org.example.Demo App", ""},
        {"org.example.D\xc3\xa9mo", ""},
        {"", ""},
        {"a." + std::string(254, 'b'), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(applicationObjectPath(c.name), c.path);
    }
}

// Fixture entries whose Exec runs a program that writes down how it was
// started, and a private session bus for the activatable ones.
class DesktopLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        // The script writes its parent's pid, the targets of its three standard streams, the
        // argument count and then one argument per line. It reads the links under $$, the shell's
        // own pid, because inside the substitution readlink has a pipe as its own output. Writing
        // to a .part file and renaming it makes the marker appear complete, so a reader that waits
        // for its existence cannot see half of it.
        tree.write("bin/mark",
                   "#!/bin/sh\n"
                   "out=\"" +
                       marker.string() +
                       "\"\n"
                       "streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                       "{ echo \"$PPID\"; echo \"$streams\"; echo \"$#\"; printf '%s\\n' \"$@\"; } > \"$out.part\"\n"
                       "mv \"$out.part\" \"$out\"\n");
        makeExecutable(tree.path("bin/mark"));
        // A skip in SetUp also keeps the test body from running, so a machine without a usable bus
        // reports skipped tests, not failed ones.
        if (!bus.running())
            GTEST_SKIP() << bus.error();
        client = bus.connect("launcher");
        ASSERT_TRUE(client.isConnected());
    }

    // The entry of id as the loader reads it from its lines.
    DesktopEntry entry(const std::string &id, const std::vector<std::string> &lines) const {
        // The file name without its suffix becomes the id that the loop below looks for. Files
        // from earlier calls in the same test stay in the folder, so the load may return several
        // entries.
        tree.write("applications/" + id + ".desktop", entryText(lines));
        DesktopEntries::Sources sources;
        sources.folders = {tree.path("applications").string()};
        // The fixture's bin folder comes first, followed by the system folders.
        sources.path = tree.path("bin").string() + ":/usr/bin:/bin";
        DesktopEntries entries = DesktopEntries::load(sources);
        for (const DesktopEntry &loaded : entries.entries())
            if (loaded.id == id)
                return loaded;
        // The test goes on with an empty entry after this, so a later expectation may fail as
        // well; this message names the cause.
        ADD_FAILURE() << "no entry " << id;
        return {};
    }

    // The marker's lines once the program wrote them; empty when it never ran.
    std::vector<std::string> marked() const {
        // Waiting for existence is enough because the script renames a finished file into place.
        // The long limit leaves room for a slow start, and also for an activation that has to fail
        // first.
        if (!waitUntil([&] { return std::filesystem::exists(marker); }, std::chrono::seconds(30)))
            return {};
        std::ifstream file(marker);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }

    // An errorName makes the object answer with that D-Bus error. Calling this again replaces both
    // the connection and the recorder, so calls seen earlier are gone.
    void serveApplication(const QString &name, const QString &path, const QString &errorName = {}) {
        server = bus.connect("application");
        application = std::make_unique<RecordingBusObject>(errorName);
        ASSERT_TRUE(serveObject(server, name, path, *application));
    }

    // The order of these members matters: marker and markExec are initialised from tree, so tree
    // has to be declared before them.
    FixtureTree tree;
    std::filesystem::path marker = tree.path("marker");
    // The quotes keep the program path one Exec word even if the tree lies under a folder with a
    // blank in its name.
    std::string markExec = "Exec=\"" + tree.path("bin/mark").string() + "\"";
    PrivateBus bus;
    // QDBusConnection has no default constructor, so both connections begin as placeholders; SetUp
    // replaces client and serveApplication replaces server.
    QDBusConnection client{QString()};
    QDBusConnection server{QString()};
    std::unique_ptr<RecordingBusObject> application;
};

TEST_F(DesktopLaunch, ExecWordsStartDetachedWithoutAShellOrFieldCodes) {
    std::string injected = tree.path("injected").string();
    // Of the words after the program, %U and %i vanish and 100%% becomes 100%, while the quoted "a
    // b" stays one argument. The semicolon would end the command in a shell; here it must arrive
    // as a plain argument, together with touch and the path.
    DesktopEntry demo = entry(
        "demo", {"Type=Application", "Name=Demo", markExec + " --flag \"a b\" %U ; touch " + injected + " %i 100%%"});
    ASSERT_TRUE(launchDesktopEntry(demo, client));

    std::vector<std::string> lines = marked();
    // One line for the parent, three for the streams, one for the count and six for the arguments
    // make 11.
    ASSERT_EQ(lines.size(), 11u) << "the program never ran or wrote something else";
    EXPECT_NE(lines[0], std::to_string(getpid())) << "not detached";
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 4), std::vector<std::string>(3, "/dev/null"));
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()),
              (std::vector<std::string>{"6", "--flag", "a b", ";", "touch", injected, "100%"}));
    EXPECT_FALSE(std::filesystem::exists(injected));
}

TEST_F(DesktopLaunch, NothingToStartIsAFailure) {
    EXPECT_FALSE(launchDesktopEntry(entry("empty", {"Type=Application", "Name=Empty"}), client));
    // Both words are field codes, and dropping them leaves no program to run.
    EXPECT_FALSE(launchDesktopEntry(entry("codes", {"Type=Application", "Name=Codes", "Exec=%U %f"}), client));
    EXPECT_FALSE(launchDesktopEntry(
        entry("missing", {"Type=Application", "Name=Missing", "Exec=" + tree.path("bin/missing").string()}), client));
    // Activatable, but nothing on the bus answers to that name.
    EXPECT_FALSE(launchDesktopEntry(
        entry("org.example.Absent", {"Type=Application", "Name=Absent", "DBusActivatable=true"}), client));
}

TEST_F(DesktopLaunch, AnActivatableEntryIsActivatedOverTheBus) {
    serveApplication("org.example.Demo-App", "/org/example/Demo_App");
    // The entry has Exec words too, so a launch that used both routes would leave the marker
    // behind.
    DesktopEntry demo =
        entry("org.example.Demo-App", {"Type=Application", "Name=Demo", "DBusActivatable=true", markExec});
    ASSERT_TRUE(launchDesktopEntry(demo, client));
    ASSERT_TRUE(waitUntil([&] { return !application->calls().empty(); }));
    // This sends a call of its own on the same connection and waits for the answer, by which time
    // the reply to Activate is in as well. The extra call is recorded after Activate, so front()
    // below is still the launcher's call.
    ASSERT_TRUE(testing::awaitEarlierReplies(client, "org.example.Demo-App", "/org/example/Demo_App"));

    const testing::ReceivedCall &call = application->calls().front();
    EXPECT_EQ(call.interface, "org.freedesktop.Application");
    EXPECT_EQ(call.member, "Activate");
    EXPECT_EQ(call.signature, "a{sv}");
    ASSERT_EQ(call.arguments.size(), 1);
    // Activate takes one dictionary of platform data, which the launcher leaves empty. qdbus_cast
    // is used because a map received over D-Bus can still be in its marshalled form.
    EXPECT_TRUE(qdbus_cast<QVariantMap>(call.arguments[0]).isEmpty());
    EXPECT_FALSE(std::filesystem::exists(marker)) << "started twice";
}

TEST_F(DesktopLaunch, ExecWordsStandInWhenActivationCannotHappen) {
    struct Case {
        const char *name;
        std::string id;
        bool served;
        QString errorName;
    };
    // The three ways to miss activation: a valid name without an owner, an id without a dot that
    // yields no object path, and an object that answers with an error.
    const Case cases[] = {
        {"not on the bus", "org.example.Gone", false, {}},
        {"no bus name", "demo", false, {}},
        {"activation refused", "org.example.Refusing", true, "org.freedesktop.DBus.Error.UnknownMethod"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, marked() would find the previous case's file and return at once.
        std::filesystem::remove(marker);
        if (c.served)
            serveApplication(QString::fromStdString(c.id), QString::fromStdString(applicationObjectPath(c.id)),
                             c.errorName);
        DesktopEntry demo =
            entry(c.id, {"Type=Application", "Name=Demo", "DBusActivatable=true", markExec + " --fallback %u"});
        EXPECT_TRUE(launchDesktopEntry(demo, client));
        std::vector<std::string> lines = marked();
        ASSERT_FALSE(lines.empty()) << "the Exec words never ran";
        // The trailing %u is dropped, which leaves --fallback as the last argument and so the last
        // line.
        EXPECT_EQ(lines.back(), "--fallback");
        if (c.served) {
            // The refused activation was tried once and not repeated before the Exec words ran.
            EXPECT_EQ(application->calls().size(), 1u);
        }
    }
}

TEST_F(DesktopLaunch, AnApplicationTheBusWouldStartIsActivated) {
    // Listed as activatable, but what the bus starts leaves a mark and quits
    // with a failure: the activation fails, the Exec words follow.
    FixtureTree data;
    data.write("service", "#!/bin/sh\ntouch \"" + data.path("started").string() + "\"\nexit 1\n");
    makeExecutable(data.path("service"));
    testing::writeServiceFile(data.path("share"), "org.example.Lazy", data.path("service").string());
    // Set before the bus starts and restored when the test ends, so it covers both the bus and the
    // launch.
    ScopedEnv dataHome("XDG_DATA_HOME", data.path("share").c_str());
    PrivateBus activating(data.path("share"));
    if (!activating.running())
        GTEST_SKIP() << activating.error();

    DesktopEntry lazy = entry("org.example.Lazy", {"Type=Application", "Name=Lazy", "DBusActivatable=true", markExec});
    EXPECT_TRUE(launchDesktopEntry(lazy, activating.connect("launcher-activating")));
    EXPECT_FALSE(marked().empty());
    // Checked after marked() has returned: the Exec words follow the failed activation, so the
    // service program has left its mark by then. A launcher that skipped the bus because nobody
    // owned the name would fail here.
    EXPECT_TRUE(std::filesystem::exists(data.path("started")));
}

} // namespace

} // namespace caldrix
