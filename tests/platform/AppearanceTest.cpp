/*
 * Drives a real Appearance against a fake settings portal on a bus of their own, with separate
 * connections for the portal and the application. A test fills portal.values, calls startPortal
 * and then follow, which sends the reads and takes in the answers; send then emits a change
 * signal, and settle makes sure it has been handled before anything is checked. The fixture counts
 * changed() in one counter, so tests check both the resulting look and that nothing was announced
 * needlessly. Two parameterised suites run tables of initial answers and of live accessibility
 * changes through the same steps.
 */
#include "platform/Appearance.h"

#include "DBusTestSupport.h"
#include "EventLoop.h"
#include "FakePortal.h"

#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <string>
#include <utility>
#include <vector>

namespace caldrix {

namespace {

using testing::awaitEarlierReplies;
using testing::ensureApplication;
using testing::PrivateBus;

using testing::animations;
using testing::colorScheme;
using testing::contrast;
using testing::FakePortal;
using testing::highContrast;
using testing::Key;
using testing::portalPath;
using testing::portalService;
using testing::readsPerFollow;
using testing::settingChanged;

// An application and a portal on a bus of their own.
class AppearancePortalTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        // Where no bus can run, the tests are skipped rather than failed. GTEST_SKIP returns from
        // SetUp here, so both connections stay unconnected, yet TearDown still runs.
        if (!bus.running())
            GTEST_SKIP() << bus.error();
        portalBus = bus.connect("portal");
        appBus = bus.connect("app");
        ASSERT_TRUE(portalBus.isConnected()) << portalBus.lastError().message().toStdString();
        ASSERT_TRUE(appBus.isConnected()) << appBus.lastError().message().toStdString();
        // Connected before any test calls follow, so the very first answers are counted too.
        QObject::connect(&appearance, &Appearance::changed, [this] { ++changes; });
    }

    // Runs after a skipped or failed SetUp as well, hence the check. The connection does not own
    // the portal object, so it is unregistered while the portal member still exists.
    void TearDown() override {
        if (portalBus.isConnected())
            portalBus.unregisterObject(portalPath);
    }

    // The object is registered before the name: a caller that sees the name owned must already
    // find something at the path. Tests that want initial answers set portal.values before
    // following.
    void startPortal() {
        ASSERT_TRUE(portalBus.registerVirtualObject(portalPath, &portal));
        ASSERT_TRUE(portalBus.registerService(portalService));
    }

    // Follows the portal and waits until its answers have been taken in.
    void follow() {
        // A holding portal keeps the reads unanswered, so there are no answers to wait for; such a
        // test waits on portal.reads itself.
        appearance.followDesktop(appBus);
        if (!portal.hold)
            settle();
    }

    // Replies and signals reach the application in the order the bus routed
    // them: once a later round trip has come back, all before it were handled.
    void settle() {
        ASSERT_TRUE(awaitEarlierReplies(appBus, portalService, portalPath));
        QCoreApplication::processEvents();
    }

    // Emits the change from the portal's own connection and returns once the application has
    // handled it. portal.values is not touched, so a later follow would read the old value, not
    // the one sent.
    void send(const Key &key, const QVariant &value) {
        ASSERT_TRUE(portalBus.send(settingChanged(key, value)));
        settle();
    }

    // Members are destroyed in reverse order: appearance and portal go before the connections, and
    // the bus goes last.
    PrivateBus bus;
    // QDBusConnection has no default constructor, so both start as unconnected placeholders until
    // SetUp assigns the real ones.
    QDBusConnection portalBus{QString()};
    QDBusConnection appBus{QString()};
    FakePortal portal;
    Appearance appearance;
    int changes = 0;
};

// One set of portal answers and the look they must lead to. A key absent from values is a setting
// the portal does not have. The cases that differ only in layers, 1 or 2, expect the same look.
struct ReadCase {
    const char *name;
    std::map<Key, QVariant> values;
    int layers;
    ColorScheme scheme;
    bool increasedContrast;
    bool reduceMotion;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadCase; failures then show the case's name instead of its bytes.
void PrintTo(const ReadCase &c, std::ostream *out) {
    *out << c.name;
}

// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in a
// second Test base.
class AppearanceReadTest : public AppearancePortalTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(AppearanceReadTest, PortalAnswersResolve) {
    const ReadCase &c = GetParam();
    portal.values = c.values;
    portal.layers = c.layers;
    startPortal();
    follow();

    // The number of reads is fixed: it is the same for the case with no settings as for the one
    // with three.
    EXPECT_EQ(portal.reads, readsPerFollow);
    EXPECT_EQ(appearance.desktopScheme(), c.scheme);
    EXPECT_EQ(appearance.scheme(), c.scheme);
    EXPECT_EQ(appearance.increasedContrast(), c.increasedContrast);
    EXPECT_EQ(appearance.reduceMotion(), c.reduceMotion);
    // One change for each answer that moves something away from the default.
    EXPECT_EQ(changes, int(c.scheme == ColorScheme::dark) + int(c.increasedContrast) + int(c.reduceMotion));
}

// Value types matter: the number 1u gives dark, while the text "1" leaves the scheme light. Either
// contrast setting is enough by itself, so 0u beside a true highContrast still increases contrast.
// Animations are inverted: false means reduceMotion. "Everything" therefore expects 1 + 1 + 1 = 3
// changes and "NormalContrast" none. The names become part of the test names, so they must be
// unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Read, AppearanceReadTest,
    ::testing::Values(
        ReadCase{"DarkInTwoLayers", {{colorScheme, 1u}}, 2, ColorScheme::dark, false, false},
        ReadCase{"DarkInOneLayer", {{colorScheme, 1u}}, 1, ColorScheme::dark, false, false},
        ReadCase{"NoPreferenceIsLight", {{colorScheme, 0u}}, 2, ColorScheme::light, false, false},
        ReadCase{"LightPreferenceIsLight", {{colorScheme, 2u}}, 2, ColorScheme::light, false, false},
        ReadCase{"LightInOneLayer", {{colorScheme, 2u}}, 1, ColorScheme::light, false, false},
        ReadCase{"NoSettingsAtAll", {}, 2, ColorScheme::light, false, false},
        ReadCase{"PortalHighContrast", {{contrast, 1u}}, 2, ColorScheme::light, true, false},
        ReadCase{"GnomeHighContrastBesideNormalPortalContrast",
                 {{contrast, 0u}, {highContrast, true}},
                 2,
                 ColorScheme::light,
                 true,
                 false},
        ReadCase{"GnomeHighContrastAlone", {{highContrast, true}}, 2, ColorScheme::light, true, false},
        ReadCase{"NormalContrast", {{contrast, 0u}, {highContrast, false}}, 2, ColorScheme::light, false, false},
        ReadCase{"AnimationsOffReduceMotion", {{animations, false}}, 2, ColorScheme::light, false, true},
        ReadCase{"AnimationsOn", {{animations, true}}, 2, ColorScheme::light, false, false},
        ReadCase{
            "ColorSchemeOfAnotherTypeIsIgnored", {{colorScheme, QString("1")}}, 2, ColorScheme::light, false, false},
        ReadCase{
            "Everything", {{colorScheme, 1u}, {contrast, 1u}, {animations, false}}, 1, ColorScheme::dark, true, true}),
    [](const ::testing::TestParamInfo<ReadCase> &info) { return std::string(info.param.name); });

TEST_F(AppearancePortalTest, ColorSchemeFollowsLiveChanges) {
    portal.values = {{colorScheme, 0u}};
    startPortal();
    follow();
    ASSERT_EQ(appearance.scheme(), ColorScheme::light);

    send(colorScheme, 1u);
    EXPECT_EQ(appearance.scheme(), ColorScheme::dark);
    EXPECT_EQ(changes, 1);

    send(colorScheme, 1u); // the same again is no change
    // Another key of the same group, carrying the value that means dark for the colour scheme: the
    // key has to be compared, not just the group.
    send({"org.freedesktop.appearance", "accent-color"}, 1u);
    EXPECT_EQ(appearance.scheme(), ColorScheme::dark);
    EXPECT_EQ(changes, 1);

    send(colorScheme, 2u);
    EXPECT_EQ(appearance.scheme(), ColorScheme::light);
    EXPECT_EQ(changes, 2);
}

TEST_F(AppearancePortalTest, SignalFromAnotherSenderIsIgnored) {
    startPortal();
    follow();
    QDBusConnection impostor = bus.connect("impostor");
    ASSERT_TRUE(impostor.isConnected());

    ASSERT_TRUE(impostor.send(settingChanged(colorScheme, 1u)));
    settle();
    // This change getting through shows that the subscription works, so the light scheme below is
    // not merely the result of hearing nothing.
    send(contrast, 1u); // the portal's signal, routed after the impostor's
    EXPECT_TRUE(appearance.increasedContrast());
    EXPECT_EQ(appearance.scheme(), ColorScheme::light);
    EXPECT_EQ(changes, 1);
}

// on and off are the values that raise and clear the flag, not the state of the setting: for
// animations, on is false. The member pointer lets one test body serve both flags.
struct LiveCase {
    const char *name;
    Key key;
    QVariant on;
    QVariant off;
    bool (Appearance::*read)() const;
};

void PrintTo(const LiveCase &c, std::ostream *out) {
    *out << c.name;
}

class AppearanceLiveTest : public AppearancePortalTest, public ::testing::WithParamInterface<LiveCase> {};

TEST_P(AppearanceLiveTest, AccessibilityFollowsLiveChanges) {
    const LiveCase &c = GetParam();
    startPortal();
    follow();
    ASSERT_FALSE((appearance.*c.read)());

    send(c.key, c.on);
    EXPECT_TRUE((appearance.*c.read)());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(appearance.scheme(), ColorScheme::light);

    send(c.key, c.off);
    EXPECT_FALSE((appearance.*c.read)());
    EXPECT_EQ(changes, 2);
}

INSTANTIATE_TEST_SUITE_P(Live, AppearanceLiveTest,
                         ::testing::Values(LiveCase{"PortalContrast", contrast, 1u, 0u, &Appearance::increasedContrast},
                                           LiveCase{"GnomeHighContrast", highContrast, true, false,
                                                    &Appearance::increasedContrast},
                                           LiveCase{"Animations", animations, false, true, &Appearance::reduceMotion}),
                         [](const ::testing::TestParamInfo<LiveCase> &info) { return std::string(info.param.name); });

TEST_F(AppearancePortalTest, WithoutPortalStaysLight) {
    follow(); // the bus answers at once that nobody owns the name
    EXPECT_EQ(appearance.scheme(), ColorScheme::light);
    EXPECT_FALSE(appearance.increasedContrast());
    EXPECT_FALSE(appearance.reduceMotion());
    EXPECT_EQ(changes, 0);
}

// Nothing follows again after the portal appears, so the subscription made while nobody owned the
// name has to carry the signal.
TEST_F(AppearancePortalTest, PortalStartedLaterIsHeardLive) {
    follow();
    portal.values = {{colorScheme, 1u}};
    startPortal();
    send(colorScheme, 1u);
    EXPECT_EQ(appearance.scheme(), ColorScheme::dark);
}

TEST_F(AppearancePortalTest, WithoutBusStaysLight) {
    QDBusConnection none = QDBusConnection::connectToBus("unix:path=/nonexistent/caldrix-bus", "appearance-none");
    ASSERT_FALSE(none.isConnected());
    // Called directly because follow() would use appBus, which is connected.
    appearance.followDesktop(none);
    QCoreApplication::processEvents();
    EXPECT_EQ(appearance.scheme(), ColorScheme::light);
    EXPECT_EQ(changes, 0);
    QDBusConnection::disconnectFromBus("appearance-none");
}

TEST_F(AppearancePortalTest, LateAnswersAreDropped) {
    portal.values = {{colorScheme, 1u}, {contrast, 1u}, {animations, false}};
    portal.hold = true;
    startPortal();
    follow();
    // The reads must have reached the portal before the silence is timed, or there would be
    // nothing held to answer late.
    ASSERT_TRUE(waitUntil([&] { return portal.reads == readsPerFollow; }));
    EXPECT_EQ(appearance.scheme(), ColorScheme::light); // light until the portal answers

    turnEventsFor(std::chrono::milliseconds(800)); // well past the 300 ms the application waits
    for (const QDBusMessage &read : portal.held)
        portal.answer(read, portalBus);
    // Brings the late answers in before the checks; otherwise zero changes could just mean that
    // they were still on their way.
    settle();
    EXPECT_EQ(appearance.scheme(), ColorScheme::light);
    EXPECT_FALSE(appearance.increasedContrast());
    EXPECT_FALSE(appearance.reduceMotion());
    EXPECT_EQ(changes, 0);

    send(colorScheme, 1u); // the subscription outlives the silence
    EXPECT_EQ(appearance.scheme(), ColorScheme::dark);
}

TEST_F(AppearancePortalTest, FixedChoicesIgnoreTheDesktop) {
    portal.values = {{colorScheme, 1u}};
    startPortal();
    follow();
    ASSERT_EQ(appearance.scheme(), ColorScheme::dark);
    ASSERT_EQ(changes, 1);

    // Only the visible scheme moves; the desktop's own dark is remembered beside the choice.
    appearance.setChoice(Appearance::Choice::light);
    EXPECT_EQ(appearance.scheme(), ColorScheme::light);
    EXPECT_EQ(appearance.desktopScheme(), ColorScheme::dark);
    EXPECT_EQ(changes, 2);

    send(colorScheme, 0u);
    EXPECT_EQ(appearance.scheme(), ColorScheme::light);
    EXPECT_EQ(changes, 2);

    appearance.setChoice(Appearance::Choice::dark);
    EXPECT_EQ(appearance.scheme(), ColorScheme::dark);
    EXPECT_EQ(changes, 3);
    // Neither signal shows while the choice is fixed, but the last one, light, is what returning
    // to system picks up below.
    send(colorScheme, 1u);
    send(colorScheme, 2u);
    EXPECT_EQ(appearance.scheme(), ColorScheme::dark);
    EXPECT_EQ(changes, 3);

    appearance.setChoice(Appearance::Choice::system);
    EXPECT_EQ(appearance.scheme(), ColorScheme::light);
    EXPECT_EQ(changes, 4);
    appearance.setChoice(Appearance::Choice::light); // same look: nothing to redraw
    EXPECT_EQ(changes, 4);
}

TEST_F(AppearancePortalTest, OverridesWinAndClearingFollowsTheDesktop) {
    portal.values = {{colorScheme, 1u}, {contrast, 1u}, {animations, false}};
    startPortal();
    follow();
    ASSERT_EQ(appearance.scheme(), ColorScheme::dark);
    ASSERT_TRUE(appearance.increasedContrast());
    ASSERT_TRUE(appearance.reduceMotion());
    // Drops the three changes made by the initial answers, so the counts below start with the
    // overrides.
    changes = 0;

    appearance.overrideDesktopScheme(ColorScheme::light);
    appearance.overrideIncreasedContrast(false);
    appearance.overrideReduceMotion(false);
    EXPECT_EQ(appearance.scheme(), ColorScheme::light);
    EXPECT_EQ(appearance.desktopScheme(), ColorScheme::light);
    EXPECT_FALSE(appearance.increasedContrast());
    EXPECT_FALSE(appearance.reduceMotion());
    EXPECT_EQ(changes, 3);

    appearance.overrideDesktopScheme(ColorScheme::light); // unchanged
    // Overridden values still record what the desktop sends: it ends at dark, increased contrast
    // and animations on, which is what clearing the overrides reveals.
    send(colorScheme, 0u);
    send(colorScheme, 1u);
    send(animations, true);
    EXPECT_EQ(appearance.scheme(), ColorScheme::light);
    EXPECT_EQ(changes, 3);

    // Scheme goes light to dark and contrast false to true, which takes the count from 3 to 5;
    // reduceMotion is false on both sides and adds nothing.
    appearance.overrideDesktopScheme(std::nullopt);
    appearance.overrideIncreasedContrast(std::nullopt);
    appearance.overrideReduceMotion(std::nullopt);
    EXPECT_EQ(appearance.scheme(), ColorScheme::dark);
    EXPECT_TRUE(appearance.increasedContrast());
    EXPECT_FALSE(appearance.reduceMotion()); // animations came back on meanwhile
    EXPECT_EQ(changes, 5);

    send(colorScheme, 2u);
    EXPECT_EQ(appearance.scheme(), ColorScheme::light);
    EXPECT_EQ(changes, 6);
}

TEST_F(AppearancePortalTest, FollowingAgainReplacesTheSubscription) {
    portal.values = {{colorScheme, 1u}};
    startPortal();
    follow();
    follow();
    // The second follow asks everything again, but the same answers change nothing, so changes
    // stays at 1.
    EXPECT_EQ(portal.reads, 2 * readsPerFollow);
    EXPECT_EQ(appearance.scheme(), ColorScheme::dark);
    EXPECT_EQ(changes, 1);

    send(contrast, 1u);
    EXPECT_EQ(changes, 2); // one subscription, one change
}

} // namespace

} // namespace caldrix
