#include "DesktopSession.h"
#include "EventLoop.h"
#include "TrayItemProbe.h"
#include "TrayWatcher.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <vector>

namespace {

using namespace desktop;

// The sides of the icon's square pictures (a(iiay)); 0 for one that is not
// square or whose bytes do not fill it.
std::vector<int> iconSides(const QVariant &value) {
    std::vector<int> sides;
    for (const PixmapShape &pixmap : readPixmaps(value.value<QDBusArgument>()))
        sides.push_back(pixmap.width == pixmap.height && pixmap.bytes == pixmap.width * pixmap.height * 4 ? pixmap.width
                                                                                                          : 0);
    return sides;
}

class TrayRegistration : public ::testing::Test {
protected:
    void SetUp() override {
        if (!displayAndBus())
            GTEST_SKIP() << "runs under xvfb-run and dbus-run-session";
        ASSERT_TRUE(serverAnswers());
        coreApplication();
        ASSERT_TRUE(hostTray(watcher));
        onboard(tree);
    }
    void TearDown() override { leaveTray(); }

    // An onboarded login launch: only the tray item, no window.
    std::unique_ptr<ProgramRun> start(const std::string &program) {
        return launch(tree, program, {"--login-item"}, "output");
    }

    // Waits for the one item and checks what it says of itself.
    QString registeredItem(ProgramRun &run) {
        EXPECT_TRUE(waitUntil([this] { return !watcher.services().isEmpty(); }, generous(30s))) << run.output();
        if (watcher.services().isEmpty())
            return {};
        EXPECT_EQ(watcher.services().size(), 1);
        QString service = watcher.services().first();
        EXPECT_EQ(itemProperty(service, "Title").toString(), "Caldrix");
        EXPECT_TRUE(toolTipTexts(itemProperty(service, "ToolTip")).contains("Caldrix 0 findings"))
            << toolTipTexts(itemProperty(service, "ToolTip")).join(" | ").toStdString();
        // The figure beside the icon, in room for the widest one.
        EXPECT_EQ(itemProperty(service, "XAyatanaLabelGuide").toString(), "100%");
        EXPECT_FALSE(itemProperty(service, "XAyatanaLabel").toString().isEmpty());
        EXPECT_EQ(iconSides(itemProperty(service, "IconPixmap")), (std::vector<int>{16, 22, 24, 32, 48}));
        return service;
    }

    static void activate(const QString &service) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate");
        call << 10 << 10;
        QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
        EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    }

    // Quits with SIGTERM; the item's name leaves the bus.
    static void quit(ProgramRun &run, const QString &service) {
        kill(run.pid(), SIGTERM);
        ASSERT_TRUE(run.reapedWithin(generous(10s))) << run.output();
        EXPECT_TRUE(exitedWith(run, 0)) << describeStatus(run.status()) << "\n" << run.output();
        EXPECT_TRUE(waitUntil(
            [&service] { return !QDBusConnection::sessionBus().interface()->isServiceRegistered(service).value(); },
            generous(10s)));
    }

    FixtureTree tree;
    Watcher watcher;
};

// The program's own panel, 400 wide, opens at the item; the main window
// stays closed.
TEST_F(TrayRegistration, TheItemOpensThePanelAndLeavesWithTheProgram) {
    auto run = start(CALDRIX_PATH);
    QString service = registeredItem(*run);
    ASSERT_FALSE(service.isEmpty());
    EXPECT_EQ(mappedWindows("Caldrix"), 0);
    activate(service);
    EXPECT_TRUE(waitUntil([] { return mappedWindows("Caldrix", 400) == 1; }, generous(30s))) << run->output();
    EXPECT_EQ(mainWindows(), 0);
    quit(*run, service);
}

// A host that answers after the program stopped waiting at start still
// gets the icon: the program asks again without waiting.
TEST_F(TrayRegistration, AHostThatAnswersLateStillGetsTheIcon) {
    watcher.delayNextAnswer(4s);
    auto run = start(CALDRIX_PATH);
    ASSERT_TRUE(waitUntil([this] { return !watcher.services().isEmpty(); }, generous(30s))) << run->output();
    QString service = watcher.services().first();
    EXPECT_TRUE(
        waitUntil([&service] { return !iconSides(itemProperty(service, "IconPixmap")).empty(); }, generous(30s)))
        << run->output();
    EXPECT_EQ(iconSides(itemProperty(service, "IconPixmap")), (std::vector<int>{16, 22, 24, 32, 48}));
    quit(*run, service);
}

TEST_F(TrayRegistration, ARegisteredPanelOpensInPlaceOfTheWindow) {
    auto run = start(TRAY_PANEL_CHILD_PATH);
    QString service = registeredItem(*run);
    ASSERT_FALSE(service.isEmpty());
    activate(service);
    EXPECT_TRUE(waitUntil([&run] { return run->output().find("panel shown") != std::string::npos; }, generous(30s)))
        << run->output();
    EXPECT_EQ(mainWindows(), 0) << runCommand({"xwininfo", "-root", "-tree"}).output;
    quit(*run, service);
}

// A Secret Service that only counts: every call is answered with an error,
// so a program that asks it fails fast and the count says it asked. It
// answers from a thread of its own: the test blocks on the program's item
// while the program may be waiting on this.
class CountingSecrets : public QDBusVirtualObject {
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        ++calls;
        connection.send(message.createErrorReply("org.freedesktop.DBus.Error.Failed", "stand-in"));
        return true;
    }
    std::atomic<int> calls = 0;
};

// The keyring daemon is woken only for what was stored in it: a start with
// no paired account (nothing stored) leaves the Secret Service alone.
class NoKeyringWithoutAccount : public TrayRegistration {
protected:
    void SetUp() override {
        TrayRegistration::SetUp();
        if (IsSkipped())
            return;
        secrets.moveToThread(&answering);
        answering.start();
        // Registered from its own thread, where the bus makes its helpers.
        bool served = false;
        QMetaObject::invokeMethod(
            &secrets,
            [this, &served] {
                QDBusConnection bus = QDBusConnection::sessionBus();
                served = bus.registerVirtualObject("/org/freedesktop/secrets", &secrets, QDBusConnection::SubPath) &&
                         bus.registerService("org.freedesktop.secrets");
            },
            Qt::BlockingQueuedConnection);
        ASSERT_TRUE(served);
    }
    void TearDown() override {
        if (answering.isRunning()) {
            QThread *home = QThread::currentThread();
            QMetaObject::invokeMethod(
                &secrets,
                [this, home] {
                    QDBusConnection bus = QDBusConnection::sessionBus();
                    bus.unregisterService("org.freedesktop.secrets");
                    bus.unregisterObject("/org/freedesktop/secrets");
                    secrets.moveToThread(home);
                },
                Qt::BlockingQueuedConnection);
            answering.quit();
            answering.wait();
        }
        TrayRegistration::TearDown();
    }

    // A login start that reached the tray, given a moment more, then quit.
    void startAndQuit() {
        auto run = start(CALDRIX_PATH);
        QString service = registeredItem(*run);
        ASSERT_FALSE(service.isEmpty());
        turnEventsFor(2s);
        quit(*run, service);
    }

    CountingSecrets secrets;
    QThread answering;
};

TEST_F(NoKeyringWithoutAccount, AStartWithNothingStoredMakesNoCall) {
    startAndQuit();
    EXPECT_EQ(secrets.calls, 0);
}

// The same start with an account once stored does ask: the count would see it.
TEST_F(NoKeyringWithoutAccount, AStartWithAStoredAccountAsks) {
    tree.write("data/Caldrix/secrets-in-keyring", "");
    startAndQuit();
    EXPECT_GT(secrets.calls, 0);
}

} // namespace
