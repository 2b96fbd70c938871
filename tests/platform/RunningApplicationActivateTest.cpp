// Bringing a running application forward: over D-Bus for an entry that can
// be activated (against a fake application object on a private bus), else on
// X11 through the window manager (the test plays it under Xvfb), and only
// while the pid still runs the application that was shown.

#include "CatalogTestSupport.h"
#include "ChildProcess.h"
#include "DBusTestSupport.h"
#include "EventLoop.h"
#include "FixtureTree.h"
#include "platform/ApplicationCatalog.h"
#include "platform/RunningApplication.h"
#include "ScopedEnv.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <QDBusArgument>
#include <QVariantMap>
#include <string>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace caldrix {
namespace {

namespace fs = std::filesystem;
using testing::entryText;
using testing::makeExecutable;
using testing::realPathOf;

// Fixture applications: copies of sleep, each with a desktop entry of its own
// id, started by the test and matched by the catalogue as the program would.
class Applications {
public:
    Applications() {
        std::string sleep = realPathOf("/bin/sleep");
        m_sleep = sleep.empty() ? realPathOf("/usr/bin/sleep") : sleep;
        m_tree.makeFolder("bin");
        m_tree.makeFolder("applications");
    }

    bool usable() const { return !m_sleep.empty(); }

    // An entry id whose program is a copy of sleep; extra: more entry lines.
    void add(const std::string &id, const std::vector<std::string> &extra = {}) {
        fs::copy_file(m_sleep, m_tree.path("bin/" + id));
        makeExecutable(m_tree.path("bin/" + id));
        std::vector<std::string> lines = {"Type=Application", "Name=" + id, "Exec=" + id};
        lines.insert(lines.end(), extra.begin(), extra.end());
        m_tree.write("applications/" + id + ".desktop", entryText(lines));
    }

    // The catalogue over the entries added so far.
    ApplicationCatalog &catalog() {
        if (!m_catalog) {
            ApplicationCatalog::Environment environment;
            environment.entries.folders = {m_tree.path("applications").string()};
            environment.entries.path = m_tree.path("bin").string() + ":/usr/bin:/bin";
            environment.uid = static_cast<std::uint32_t>(getuid());
            m_catalog = std::make_unique<ApplicationCatalog>(std::move(environment));
            m_catalog->loadNow();
        }
        return *m_catalog;
    }

    // Starts id's program; its descriptor as the catalogue matches it, once
    // the child runs the program (right after the fork it is still a copy of
    // the test).
    std::optional<ApplicationDescriptor> start(const std::string &id) {
        m_children.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{realPathOf(m_tree.path("bin/" + id).string()), "60"}));
        pid_t pid = m_children.back()->pid();
        std::optional<ApplicationDescriptor> matched;
        waitUntil([&] { return (matched = catalog().descriptor(pid)).has_value(); });
        return matched;
    }

    const FixtureTree &tree() const { return m_tree; }

private:
    FixtureTree m_tree;
    std::string m_sleep;
    std::unique_ptr<ApplicationCatalog> m_catalog;
    std::vector<std::unique_ptr<ChildProcess>> m_children;
};

std::size_t activations(const testing::RecordingBusObject &object) {
    std::size_t count = 0;
    for (const testing::ReceivedCall &call : object.calls())
        count += call.member == "Activate";
    return count;
}

class RunningApplicationActivate : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureApplication();
        if (!applications.usable())
            GTEST_SKIP() << "no sleep program";
        if (!bus.running())
            GTEST_SKIP() << bus.error();
        client = bus.connect("caldrix");
        server = bus.connect("application");
    }

    Applications applications;
    testing::PrivateBus bus;
    QDBusConnection client{QString()};
    QDBusConnection server{QString()};
};

TEST_F(RunningApplicationActivate, AnActivatableEntryIsAskedOverTheBusWhileItRuns) {
    applications.add("org.example.Demo", {"DBusActivatable=true"});
    testing::RecordingBusObject object;
    ASSERT_TRUE(testing::serveObject(server, "org.example.Demo", "/org/example/Demo", object));
    std::optional<ApplicationDescriptor> demo = applications.start("org.example.Demo");
    ASSERT_TRUE(demo.has_value()) << "the catalogue did not match the fixture application";
    ASSERT_EQ(demo->bundleID, "org.example.Demo");
    SystemRunningApplications running(applications.catalog(), client, "");

    running.activate(*demo);
    ASSERT_TRUE(waitUntil([&] { return activations(object) == 1; }));
    const testing::ReceivedCall &call = object.calls().front();
    EXPECT_EQ(call.interface, "org.freedesktop.Application");
    EXPECT_EQ(call.signature, "a{sv}");
    ASSERT_EQ(call.arguments.size(), 1);
    EXPECT_TRUE(qdbus_cast<QVariantMap>(call.arguments[0]).isEmpty());

    // Not the process that was shown: another start, another install root.
    ApplicationDescriptor restarted = *demo;
    restarted.processStart = demo->processStart.value_or(0) + 1;
    ApplicationDescriptor elsewhere = *demo;
    elsewhere.bundlePath = "/opt/elsewhere";
    ApplicationDescriptor gone = *demo;
    gone.pid = 0;
    for (const ApplicationDescriptor &stale : {restarted, elsewhere, gone})
        running.activate(stale);
    ASSERT_TRUE(testing::awaitEarlierReplies(client, "org.example.Demo", "/org/example/Demo"));
    EXPECT_EQ(activations(object), 1u);
}

TEST_F(RunningApplicationActivate, ANameNobodyOwnsIsNeverStartedAgain) {
    // The bus could start the name: a second copy, which must not happen.
    FixtureTree data;
    data.write("service", "#!/bin/sh\ntouch \"" + data.path("started").string() + "\"\nexit 1\n");
    makeExecutable(data.path("service"));
    testing::writeServiceFile(data.path("share"), "org.example.Lazy", data.path("service").string());
    ScopedEnv dataHome("XDG_DATA_HOME", data.path("share").c_str());
    testing::PrivateBus activating(data.path("share"));
    if (!activating.running())
        GTEST_SKIP() << activating.error();
    QDBusConnection caller = activating.connect("caldrix-activating");

    applications.add("org.example.Lazy", {"DBusActivatable=true"});
    std::optional<ApplicationDescriptor> lazy = applications.start("org.example.Lazy");
    ASSERT_TRUE(lazy.has_value());
    SystemRunningApplications running(applications.catalog(), caller, "");
    running.activate(*lazy);
    // Watched for a while: an activation would have run the service by then.
    EXPECT_FALSE(waitUntil([&] { return fs::exists(data.path("started")); }, std::chrono::seconds(2)));
}

// On X11 --------------------------------------------------------------------------

// The window manager the test plays: it owns the root's substructure
// redirect, lists client windows with their pids, and catches requests.
class WindowManager {
public:
    WindowManager() : m_connection(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(m_connection) != 0)
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_generic_error_t *error = xcb_request_check(
            m_connection, xcb_change_window_attributes_checked(m_connection, m_root, XCB_CW_EVENT_MASK, &mask));
        m_managing = error == nullptr;
        std::free(error);
        m_active = atom("_NET_ACTIVE_WINDOW");
    }
    ~WindowManager() { xcb_disconnect(m_connection); }
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;

    // Whether it took the role: no other window manager runs.
    bool managing() const { return m_managing; }

    // A client window of pid, listed after those before it.
    xcb_window_t client(std::uint32_t pid) {
        xcb_window_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                            &pid);
        m_clients.push_back(window);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32,
                            static_cast<std::uint32_t>(m_clients.size()), m_clients.data());
        sync();
        return window;
    }

    // The windows asked to be activated since the last call, and by whom (the
    // source indication), once every earlier request has reached the server.
    std::vector<std::pair<xcb_window_t, std::uint32_t>> activations() {
        sync();
        std::vector<std::pair<xcb_window_t, std::uint32_t>> found;
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
                if (message->type == m_active)
                    found.emplace_back(message->window, message->data.data32[0]);
            }
            std::free(event);
        }
        return found;
    }

private:
    xcb_atom_t atom(const char *name) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        xcb_atom_t made = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return made;
    }
    void sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_active = XCB_ATOM_NONE;
    bool m_managing = false;
    std::vector<xcb_window_t> m_clients;
};

TEST(RunningApplicationX11, TheWindowOfThePidIsActivatedThroughTheWindowManager) {
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "runs under xvfb-run";
    testing::ensureApplication();
    Applications applications;
    if (!applications.usable())
        GTEST_SKIP() << "no sleep program";
    WindowManager manager;
    if (!manager.managing())
        GTEST_SKIP() << "another window manager runs on this display";
    applications.add("editor");
    applications.add("viewer");
    std::optional<ApplicationDescriptor> editor = applications.start("editor");
    std::optional<ApplicationDescriptor> viewer = applications.start("viewer");
    ASSERT_TRUE(editor && viewer);
    xcb_window_t other = manager.client(static_cast<std::uint32_t>(viewer->pid) + 100000);
    xcb_window_t shown = manager.client(static_cast<std::uint32_t>(editor->pid));
    ASSERT_NE(other, shown);
    SystemRunningApplications running(applications.catalog());

    running.activate(*editor);
    using Activation = std::pair<xcb_window_t, std::uint32_t>;
    EXPECT_EQ(manager.activations(), (std::vector<Activation>{{shown, 2u}}));

    // No window of its pid, or no longer the process that was shown: nothing.
    running.activate(*viewer);
    ApplicationDescriptor restarted = *editor;
    restarted.processStart = editor->processStart.value_or(0) + 1;
    running.activate(restarted);
    EXPECT_TRUE(manager.activations().empty());
}

} // namespace
} // namespace caldrix
