/*
 * Asks for notification permission over a private D-Bus and checks which answer arrives, how often
 * and when. A fake server on one connection answers or refuses GetServerInformation, while the
 * object under test asks over another. A server that answers means granted, no server or no bus
 * means refused, and an error reply means failed with the server's message. Answers come through
 * the event loop, so tests pump it with waitUntil() and use a later round trip to show that
 * nothing more is on its way.
 */
#include "platform/NotificationPermission.h"

#include "DBusTestSupport.h"
#include "EventLoop.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <string>

// Outside caldrix: the suite shares its name with the interface under test.
namespace notification_permission_test {
namespace {

using caldrix::DBusNotificationPermission;
using caldrix::PermissionAnswer;
using caldrix::testing::awaitEarlierReplies;
using caldrix::testing::ensureApplication;
using caldrix::testing::PrivateBus;

const QString service = "org.freedesktop.Notifications";
const QString objectPath = "/org/freedesktop/Notifications";

// A notification server that answers GetServerInformation with its
// identity, or with the error it was given.
class FakeServer : public QDBusVirtualObject {
public:
    // The D-Bus error name and text to send back. The text is what the asker is expected to
    // report.
    struct Refusal {
        QString name;
        QString message;
    };
    explicit FakeServer(std::optional<Refusal> refusal) : m_refusal(std::move(refusal)) {}

    QString introspect(const QString &) const override {
        return "<interface name=\"org.freedesktop.Notifications\">"
               "<method name=\"GetServerInformation\"><arg type=\"s\" direction=\"out\"/>"
               "<arg type=\"s\" direction=\"out\"/><arg type=\"s\" direction=\"out\"/>"
               "<arg type=\"s\" direction=\"out\"/></method></interface>";
    }

    // Returning false leaves a message that is not a method call to Qt. A question is counted
    // before its reply is sent, so a test that has seen the answer also sees the count.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        if (message.member() == "GetServerInformation") {
            ++questions;
            if (m_refusal)
                return connection.send(message.createErrorReply(m_refusal->name, m_refusal->message));
            return connection.send(message.createReply(QVariantList{"fake", "caldrix-tests", "1.0", "1.2"}));
        }
        // Anything else is the test's own round trip.
        return connection.send(message.createReply());
    }

    std::atomic<int> questions = 0; // the bus may call from its own thread

private:
    std::optional<Refusal> m_refusal;
};

// A copy of the two fields under test, kept after the callback has returned.
struct Answer {
    PermissionAnswer::Kind kind;
    std::string error;
};

class NotificationPermission : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        // A skip here also skips the test body, but TearDown() still runs, which is why
        // stopServer() must cope with a server that was never started.
        if (!bus.running())
            GTEST_SKIP() << bus.error();
        // Asker and server get separate connections, so the messages between them really cross the
        // bus.
        askerBus = bus.connect("asker");
        ASSERT_TRUE(askerBus.isConnected()) << askerBus.lastError().message().toStdString();
    }

    void TearDown() override { stopServer(); }

    // The object is registered before the name is claimed, so whoever finds the service on the bus
    // also finds the object behind it.
    void startServer(std::optional<FakeServer::Refusal> refusal) {
        serverBus = bus.connect("server");
        ASSERT_TRUE(serverBus.isConnected());
        server = std::make_unique<FakeServer>(std::move(refusal));
        ASSERT_TRUE(serverBus.registerVirtualObject(objectPath, server.get()));
        ASSERT_TRUE(serverBus.registerService(service));
    }

    void stopServer() {
        // Makes a second call harmless: a test may stop the server itself, and TearDown() calls
        // this again.
        if (!server)
            return;
        // The object must be off the connection before reset() destroys it, or a late message
        // could reach a dead server.
        serverBus.unregisterObject(objectPath);
        serverBus.unregisterService(service);
        server.reset();
    }

    // Asks once; the answer must not come inside request().
    std::optional<Answer> ask(DBusNotificationPermission &permission) {
        std::optional<Answer> answer;
        int answers = 0;
        // The callback writes to locals of this function. Counting the calls as well as storing
        // the answer is what exposes a callback run twice.
        permission.request([&](PermissionAnswer given) {
            ++answers;
            answer = Answer{given.kind, given.error};
        });
        EXPECT_EQ(answers, 0) << "answered inside request()";
        EXPECT_TRUE(waitUntil([&] { return answers > 0; })) << "no answer";
        // A later round trip on the same connection: any second answer came before its reply.
        roundTrip();
        EXPECT_EQ(answers, 1);
        return answer;
    }

    // Replies on one path come back in order: once this one is handled, the
    // server's earlier replies have been too.
    void roundTrip() {
        // The ping has to take the path of the replies it is meant to follow. With a server
        // running that is the server; without one, the bus itself answers GetId.
        QDBusMessage ping = server ? QDBusMessage::createMethodCall(service, objectPath, "caldrix.test", "Ping")
                                   : QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                                    "org.freedesktop.DBus", "GetId");
        ASSERT_TRUE(awaitEarlierReplies(askerBus, ping));
    }

    // Declared first and so destroyed last, after the connections and the server that depend on
    // it.
    PrivateBus bus;
    QDBusConnection askerBus{QString()};
    QDBusConnection serverBus{QString()};
    std::unique_ptr<FakeServer> server;
};

TEST_F(NotificationPermission, ServerThatAnswersGrants) {
    startServer(std::nullopt);
    DBusNotificationPermission permission(askerBus);
    std::optional<Answer> answer = ask(permission);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, PermissionAnswer::Kind::granted);
    EXPECT_EQ(answer->error, "");
    EXPECT_EQ(server->questions, 1);
}

TEST_F(NotificationPermission, NoServerOnTheBusRefuses) {
    // No server was started, so nobody owns the service name. This counts as a refusal with no
    // error text, unlike an error reply from a live server.
    DBusNotificationPermission permission(askerBus);
    std::optional<Answer> answer = ask(permission);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, PermissionAnswer::Kind::refused);
    EXPECT_EQ(answer->error, "");
}

TEST_F(NotificationPermission, ServerErrorFailsWithItsMessage) {
    struct Case {
        const char *name;
        FakeServer::Refusal refusal;
    };
    // Standard D-Bus errors and one of the server's own all lead to the same result. Even
    // AccessDenied is a failure and not a refusal.
    const Case cases[] = {
        {"access denied", {"org.freedesktop.DBus.Error.AccessDenied", "Alerts are blocked for this user"}},
        {"unknown method", {"org.freedesktop.DBus.Error.UnknownMethod", "No such method here"}},
        {"server's own error", {"org.example.Notifications.Error.Busy", "Try again later"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startServer(c.refusal);
        DBusNotificationPermission permission(askerBus);
        std::optional<Answer> answer = ask(permission);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->kind, PermissionAnswer::Kind::failed);
        EXPECT_EQ(answer->error, c.refusal.message.toStdString());
        // Frees the path and the name for the next case's startServer(). If an assertion leaves
        // the loop early, TearDown() does this instead.
        stopServer();
    }
}

TEST_F(NotificationPermission, EveryRequestGetsItsOwnAnswer) {
    startServer(std::nullopt);
    DBusNotificationPermission permission(askerBus);
    int granted = 0;
    // The three requests are made without running the event loop in between, so they are pending
    // together. Each must reach the server and get its own callback rather than share one.
    for (int i = 0; i < 3; ++i)
        permission.request([&](PermissionAnswer answer) { granted += answer.kind == PermissionAnswer::Kind::granted; });
    EXPECT_TRUE(waitUntil([&] { return granted == 3; })) << granted << " of 3";
    EXPECT_EQ(server->questions, 3);
}

TEST_F(NotificationPermission, GoneBeforeTheReplyNeverAnswers) {
    startServer(std::nullopt);
    // Lives outside the block because the callback refers to it, and a stray answer would arrive
    // after the block has ended.
    bool answered = false;
    {
        DBusNotificationPermission permission(askerBus);
        permission.request([&](PermissionAnswer) { answered = true; });
    }
    // Seeing the question arrive proves that the request was sent. The round trip then lets its
    // reply be handled, and only after that does a false flag mean anything.
    ASSERT_TRUE(waitUntil([&] { return server->questions == 1; }));
    roundTrip();
    EXPECT_FALSE(answered);
}

TEST(NotificationPermissionNoBus, DisconnectedBusRefusesLater) {
    ensureApplication();
    const QString name = "notification-permission-none";
    // No socket exists at this path, so the connection fails at once and the test needs no bus
    // daemon.
    QDBusConnection none = QDBusConnection::connectToBus("unix:path=/nonexistent/caldrix-bus", name);
    ASSERT_FALSE(none.isConnected());
    {
        DBusNotificationPermission permission(none);
        std::optional<Answer> answer;
        permission.request([&](PermissionAnswer given) { answer = Answer{given.kind, given.error}; });
        EXPECT_FALSE(answer) << "answered inside request()";
        // Even with nothing to ask, the refusal must wait for the event loop, so callers can rely
        // on one order of events.
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(answer->kind, PermissionAnswer::Kind::refused);
        EXPECT_EQ(answer->error, "");
    }
    // Comes after the block, so the permission object using the connection is gone by then.
    QDBusConnection::disconnectFromBus(name);
}

} // namespace
} // namespace notification_permission_test
