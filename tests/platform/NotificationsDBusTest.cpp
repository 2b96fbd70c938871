/*
 * Checks what the poster sends to a desktop notification server, using a fake one on a private
 * bus. The fake runs on its own thread, records each Notify call and hands out rising ids, which
 * the poster must send back to replace an earlier notification with the same key. Tests post, wait
 * until the server has recorded the call, and drain the replies when the next post depends on the
 * id. Other cases cover an absent server, a dead connection, a poster destroyed early and the
 * escaping of markup.
 */
#include "ChildProcess.h"
#include "DBusTestSupport.h"
#include "EventLoop.h"
#include "platform/NotificationPoster.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QVariantMap>
#include <string>
#include <vector>

namespace caldrix {

namespace {

const QString service = "org.freedesktop.Notifications";
const QString objectPath = "/org/freedesktop/Notifications";

using testing::awaitEarlierReplies;
using testing::ensureApplication;
using testing::PrivateBus;

// One recorded Notify call: the message's type signature, then its eight arguments in the order
// they are sent.
struct NotifyCall {
    QString signature;
    QString appName;
    uint replacesId = 0;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
};

// A notification server answering from the bus's thread or its own, never
// the test's: the poster asks for capabilities with a blocking call.
class FakeNotifications : public QDBusVirtualObject {
public:
    // Ids count up from firstId, so a test can work out beforehand which id each call will get.
    FakeNotifications(QStringList capabilities, uint firstId)
        : m_capabilities(std::move(capabilities)), m_nextId(firstId) {}

    QString introspect(const QString &) const override {
        return "<interface name=\"org.freedesktop.Notifications\">"
               "<method name=\"GetCapabilities\"><arg type=\"as\" direction=\"out\"/></method>"
               "<method name=\"Notify\"><arg type=\"s\"/><arg type=\"u\"/><arg type=\"s\"/><arg type=\"s\"/>"
               "<arg type=\"s\"/><arg type=\"as\"/><arg type=\"a{sv}\"/><arg type=\"i\"/>"
               "<arg type=\"u\" direction=\"out\"/></method>"
               "</interface>";
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        if (message.member() == "GetCapabilities") {
            QMutexLocker lock(&m_mutex);
            ++m_capabilityQuestions;
            return connection.send(message.createReply(QVariant(m_capabilities)));
        }
        // The count is checked first because the code below indexes args[0] to args[7] directly.
        if (message.member() == "Notify" && message.arguments().size() == 8) {
            const QList<QVariant> args = message.arguments();
            NotifyCall call;
            call.signature = message.signature();
            call.appName = args[0].toString();
            call.replacesId = args[1].toUInt();
            call.icon = args[2].toString();
            call.summary = args[3].toString();
            call.body = args[4].toString();
            // A container may arrive still packed as a QDBusArgument. qdbus_cast unpacks it and
            // also accepts a value that is already converted.
            call.actions = qdbus_cast<QStringList>(args[5]);
            call.hints = qdbus_cast<QVariantMap>(args[6]);
            call.expireTimeout = args[7].toInt();
            uint id = 0;
            {
                // Recording the call and taking its id under one lock keeps them in step: the call
                // at index n gets firstId + n. A call that replaces an earlier one gets a new id
                // too.
                QMutexLocker lock(&m_mutex);
                m_notifies.push_back(call);
                id = m_nextId++;
            }
            // The variant must hold a uint, since its type decides the reply's signature and
            // Notify is declared to return "u".
            return connection.send(message.createReply(QVariant::fromValue(id)));
        }
        // Anything else is the test's own round trip.
        return connection.send(message.createReply());
    }

    // Returns a copy made under the lock, so the test can look through it while the server goes on
    // recording.
    std::vector<NotifyCall> notifies() const {
        QMutexLocker lock(&m_mutex);
        return m_notifies;
    }
    int capabilityQuestions() const {
        QMutexLocker lock(&m_mutex);
        return m_capabilityQuestions;
    }

private:
    const QStringList m_capabilities;
    // Guards the three members below, which the server's thread changes while the test's thread
    // reads them.
    mutable QMutex m_mutex;
    uint m_nextId;
    int m_capabilityQuestions = 0;
    std::vector<NotifyCall> m_notifies;
};

// Sets up the bus, the poster's connection and, on request, a server with a thread of its own.
// Tests that need no server leave the pointer null, and TearDown() then has nothing to stop.
class NotificationsDBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        if (!bus.running())
            GTEST_SKIP() << bus.error();
        posterBus = bus.connect("poster");
        ASSERT_TRUE(posterBus.isConnected()) << posterBus.lastError().message().toStdString();
    }

    void TearDown() override {
        if (server == nullptr)
            return;
        // The order matters. The object leaves the connection first so no new message reaches it,
        // its deletion is then queued on its own thread, and the thread is stopped and waited for.
        // A QThread must not be destroyed while it is still running.
        serverBus.unregisterObject(objectPath);
        server->deleteLater();
        serverThread.quit();
        serverThread.wait();
    }

    void startServer(const QStringList &capabilities, uint firstId = 41) {
        serverBus = bus.connect("server");
        ASSERT_TRUE(serverBus.isConnected());
        server = new FakeNotifications(capabilities, firstId);
        // Moved before it is registered, so no message is ever handled on the test's thread. That
        // thread blocks while the poster asks for capabilities and could not answer itself.
        server->moveToThread(&serverThread);
        serverThread.start();
        ASSERT_TRUE(serverBus.registerVirtualObject(objectPath, server));
        ASSERT_TRUE(serverBus.registerService(service));
    }

    std::vector<NotifyCall> waitForNotifies(std::size_t count) {
        // Waits for at least count calls but returns all that were recorded, so callers that need
        // an exact number check the size themselves.
        EXPECT_TRUE(waitUntil([&] { return server->notifies().size() >= count; }))
            << "the server saw " << server->notifies().size() << " of " << count << " Notify calls";
        return server->notifies();
    }

    // Replies come back in order on one connection: once a later call's reply
    // has been handled on this thread, the poster's earlier one has been too.
    void drainReplies() { ASSERT_TRUE(awaitEarlierReplies(posterBus, service, objectPath)); }

    // Posts and waits until the server's answer reached the poster.
    void postAndSettle(DBusNotificationPoster &poster, const QString &key, std::size_t expectedTotal) {
        // expectedTotal counts every Notify since the server started, whichever poster or key it
        // came from. Waiting for the call alone is not enough: the poster learns its id from the
        // reply, and the next post with that key needs it.
        poster.post(key, "Title", "Body");
        waitForNotifies(expectedTotal);
        drainReplies();
    }

    // Declared first and so destroyed last, after the connections that run over it.
    PrivateBus bus;
    QDBusConnection posterBus{QString()};
    QDBusConnection serverBus{QString()};
    QThread serverThread;
    FakeNotifications *server = nullptr;
};

TEST_F(NotificationsDBusTest, NotifyCarriesTheFields) {
    startServer({"body", "actions"});
    DBusNotificationPoster poster(posterBus);
    poster.post("disk", "Disk almost full", "12 GB left");

    auto calls = waitForNotifies(1);
    ASSERT_EQ(calls.size(), 1u);
    const NotifyCall &call = calls[0];
    // The letters follow the arguments: application name, replaced id, icon, summary and body,
    // then the action list, the hint map and the timeout.
    EXPECT_EQ(call.signature, "susssasa{sv}i");
    EXPECT_EQ(call.appName, "Caldrix");
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_TRUE(call.icon.isEmpty());
    EXPECT_EQ(call.summary, "Disk almost full");
    EXPECT_EQ(call.body, "12 GB left");
    EXPECT_TRUE(call.actions.isEmpty());
    EXPECT_TRUE(call.hints.isEmpty());
    // A timeout of -1 leaves the time on screen to the server.
    EXPECT_EQ(call.expireTimeout, -1);
}

TEST_F(NotificationsDBusTest, SameKeyReplacesWithTheServersLastId) {
    // The server hands out 41, 42 and 43, so the three calls must replace 0, 41 and 42. The third
    // is the telling one: a poster that kept its first id would send 41 again.
    startServer({"body"}, 41);
    DBusNotificationPoster poster(posterBus);
    postAndSettle(poster, "battery", 1);
    postAndSettle(poster, "battery", 2);
    postAndSettle(poster, "battery", 3);

    auto calls = server->notifies();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].replacesId, 0u);
    EXPECT_EQ(calls[1].replacesId, 41u);
    EXPECT_EQ(calls[2].replacesId, 42u);
}

TEST_F(NotificationsDBusTest, EachKeyKeepsItsOwnId) {
    startServer({"body"}, 7);
    DBusNotificationPoster poster(posterBus);
    postAndSettle(poster, "battery", 1); // id 7
    postAndSettle(poster, "thermal", 2); // id 8
    postAndSettle(poster, "battery", 3);
    postAndSettle(poster, "thermal", 4);

    auto calls = server->notifies();
    ASSERT_EQ(calls.size(), 4u);
    // The second call is the first for "thermal" and replaces nothing. The third replaces 7
    // although 8 was the latest id given out, which a single shared id would get wrong.
    EXPECT_EQ(calls[1].replacesId, 0u);
    EXPECT_EQ(calls[2].replacesId, 7u);
    EXPECT_EQ(calls[3].replacesId, 8u);
}

TEST_F(NotificationsDBusTest, IdsAreNotSharedBetweenPosters) {
    startServer({"body"}, 7);
    {
        DBusNotificationPoster earlier(posterBus);
        postAndSettle(earlier, "battery", 1);
    }
    DBusNotificationPoster later(posterBus);
    postAndSettle(later, "battery", 2);
    // The server gave 7 to the earlier poster for this same key, and the new one must still start
    // from 0.
    EXPECT_EQ(server->notifies()[1].replacesId, 0u);
}

TEST_F(NotificationsDBusTest, CapabilitiesAreAskedOnce) {
    startServer({"body", "body-markup"});
    DBusNotificationPoster poster(posterBus);
    // Covers a repeated key and a new one, since neither may cause a second question.
    postAndSettle(poster, "a", 1);
    postAndSettle(poster, "b", 2);
    postAndSettle(poster, "a", 3);
    EXPECT_EQ(server->capabilityQuestions(), 1);
}

TEST_F(NotificationsDBusTest, PosterGoneBeforeReplyIsHarmless) {
    startServer({"body"});
    {
        DBusNotificationPoster poster(posterBus);
        poster.post("battery", "Title", "Body");
    }
    // The call has left but its poster is gone. Draining makes sure the reply is handled while the
    // test is still running, so that a callback into the dead object would show here.
    waitForNotifies(1);
    drainReplies();
}

TEST_F(NotificationsDBusTest, NoServerSendsNothing) {
    std::unique_ptr<ChildProcess> monitor;
    try {
        // Watches two interfaces: the one that must stay silent, and the sentinel whose signal
        // later marks the end of what to read. An exception while starting the monitor or waiting
        // for it leads to a skip.
        monitor = std::make_unique<ChildProcess>(std::vector<std::string>{"dbus-monitor", "--address", bus.address(),
                                                                          "interface='org.freedesktop.Notifications'",
                                                                          "interface='caldrix.test.Sentinel'"});
        // The monitor reports losing its own name once it watches the bus.
        while (monitor->readLine(std::chrono::seconds(10)).find("member=NameLost") == std::string::npos) {
        }
    } catch (const std::exception &error) {
        GTEST_SKIP() << "no dbus-monitor: " << error.what();
    }

    DBusNotificationPoster poster(posterBus);
    const auto started = std::chrono::steady_clock::now();
    poster.post("battery", "Title", "Body");
    // With no server to answer, post() must come back soon instead of sitting out a long D-Bus
    // timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
    // Gives anything the poster put off to the event loop a chance to go out before the mark.
    QCoreApplication::processEvents();

    // Whatever the poster sent went out before this mark.
    QDBusMessage mark = QDBusMessage::createSignal("/mark", "caldrix.test.Sentinel", "Mark");
    mark << QString("after-post");
    ASSERT_TRUE(posterBus.send(mark));
    // Reads up to the mark, and a line before it that names the notification interface is a
    // failure. Without the mark, silence could just mean that the monitor was slow.
    for (;;) {
        std::string line = monitor->readLine(std::chrono::seconds(10));
        if (line.find("after-post") != std::string::npos)
            break;
        EXPECT_EQ(line.find("org.freedesktop.Notifications"), std::string::npos) << line;
    }
}

TEST(NotificationsDBusNoBusTest, PostGoesNowhere) {
    ensureApplication();
    QDBusConnection none = QDBusConnection::connectToBus("unix:path=/nonexistent/caldrix-bus", "notifications-none");
    {
        // There is no result to compare: both posts must simply return. The second repeats the
        // key, so it also covers a key whose first post never got an id. The block ends the poster
        // before its connection is dropped.
        DBusNotificationPoster poster(none);
        poster.post("battery", "Title", "Body");
        poster.post("battery", "Title", "Body");
    }
    QDBusConnection::disconnectFromBus("notifications-none");
}

// One row of the table below: what the server claims to support, what is posted, and what must
// arrive.
struct MarkupCase {
    const char *name;
    QStringList capabilities;
    QString title;
    QString body;
    QString expectedSummary;
    QString expectedBody;
};

// Adds a parameter to the fixture above, so every row runs with a bus and a server of its own.
class NotificationsDBusMarkupTest : public NotificationsDBusTest, public ::testing::WithParamInterface<MarkupCase> {};

TEST_P(NotificationsDBusMarkupTest, BodyArrivesAsTheServerReadsIt) {
    startServer(GetParam().capabilities);
    DBusNotificationPoster poster(posterBus);
    poster.post("key", GetParam().title, GetParam().body);
    // The fields are complete once the call is recorded, so there is no need to wait for the
    // poster to get its reply.
    auto calls = waitForNotifies(1);
    ASSERT_EQ(calls.size(), 1u);
    // Compared as std::string so that a failure prints readable text.
    EXPECT_EQ(calls[0].summary.toStdString(), GetParam().expectedSummary.toStdString());
    EXPECT_EQ(calls[0].body.toStdString(), GetParam().expectedBody.toStdString());
}

// Escaping depends on an exact "body-markup" in the capabilities. It works on the raw text without
// looking for entities, so "a &amp; b" becomes "a &amp;amp; b" and is shown as it was typed.
// Quotes stay as they are. The row names become part of the test names, so they must be unique and
// free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Capabilities, NotificationsDBusMarkupTest,
    ::testing::Values(
        MarkupCase{"MarkupEscaped", {"body", "body-markup"}, "T", "<b>x</b> & y", "T", "&lt;b&gt;x&lt;/b&gt; &amp; y"},
        MarkupCase{"ExistingEntityEscapedAgain", {"body-markup"}, "T", "a &amp; b", "T", "a &amp;amp; b"},
        MarkupCase{"QuotesKept", {"body-markup"}, "T", "say \"hi\" & 'bye'", "T", "say \"hi\" &amp; 'bye'"},
        // The summary is plain text for every server.
        MarkupCase{"TitleNeverEscaped", {"body-markup"}, "<Disk> & co", "x", "<Disk> & co", "x"},
        MarkupCase{"PlainServerGetsBodyAsIs", {"body", "actions"}, "T", "<b>x</b> & y", "T", "<b>x</b> & y"},
        MarkupCase{"NoCapabilities", {}, "T", "<b>x</b> & y", "T", "<b>x</b> & y"},
        MarkupCase{"SimilarCapabilityIsNotMarkup", {"body-markup-extra", "markup"}, "T", "1 < 2", "T", "1 < 2"}),
    [](const ::testing::TestParamInfo<MarkupCase> &info) { return std::string(info.param.name); });

} // namespace

} // namespace caldrix
