// The usage schedule and the consent message over real HTTPS to the fake
// web service: when attempts happen, when a report is due, what the messages
// carry, and what a reply changes.

#include "EventLoop.h"
#include "OffscreenApplication.h"
#include "UsageFixture.h"

#include <QTimer>
#include <set>

namespace caldrix::usage {
namespace {

using namespace std::chrono_literals;

// The signed payload's keys are the envelope's, without "platform", and the
// message's own.
void expectPayload(const nlohmann::json &request, const std::string &operation, std::set<std::string> own) {
    EXPECT_EQ(request["method"], "POST");
    // The operation names both the path and a payload field: "telemetry" must arrive at
    // /api/usage/telemetry and also say "telemetry" inside the signed part.
    EXPECT_EQ(request["path"], "/api/usage/" + operation);
    const nlohmann::json &payload = request["payload"];
    std::set<std::string> keys;
    for (auto it = payload.begin(); it != payload.end(); ++it)
        keys.insert(it.key());
    // The parameter is a copy, so adding the envelope's keys leaves the caller's set alone. The
    // sets are compared whole: a missing key fails the test, and so does an extra one.
    own.insert({"installationID", "nonce", "operation", "publicKey", "timestamp"});
    EXPECT_EQ(keys, own);
    EXPECT_EQ(payload["operation"], operation);
}

class UsageSchedule : public ::testing::Test {
protected:
    UsageSchedule() { offscreenApplication(); }

    // Made anew for each test, but shared by all the runs a test makes in a loop. Its rules stay
    // in force from one run to the next until setRules is called again.
    FakeService service;
};

TEST_F(UsageSchedule, AttemptsAtOnceThenAtTheFirstPassMoreThanAnHourAfterThePrevious) {
    // A refused report stays due, so the number of requests shows the number of attempts.
    service.setRules({{reportPath, {refused}}});
    UsageRun run(service);
    // 90,000 s is 25 hours, past the day after which a report is due, so from here on only the
    // hour between attempts can hold one back.
    run.storeIdentity(true, false, UsageRun::startWall - 90000, UsageRun::build);
    run.open();
    run.start();
    EXPECT_EQ(run.sent(reportPath), 1u) << "the first pass attempts at once";
    run.client->startUsage();
    EXPECT_EQ(run.sleeps.size(), 1u) << "a second start makes no second schedule";

    // A pass comes every 30 s: 119 of them make 3,570 s, the next one 3,600 s and the one after it
    // 3,630 s. The limit is strict, so the attempt falls on the third figure.
    run.passes(119);
    EXPECT_EQ(run.sent(reportPath), 1u) << "3,570 s";
    run.nextPass();
    EXPECT_EQ(run.sent(reportPath), 1u) << "3,600 s is not more than an hour";
    run.nextPass();
    EXPECT_EQ(run.sent(reportPath), 2u) << "3,630 s";
    EXPECT_EQ(run.sent(consentPath), 0u);
}

TEST_F(UsageSchedule, AReportIsDueAfterADayANewBuildOrAClockSetBackAndOnlyWhileSharing) {
    struct Case {
        const char *name;
        bool telemetry;
        // A negative age puts lastTelemetry in the future, as after the wall clock was set back.
        // An age of startWall makes it 0, the value for never reported.
        double age; // seconds since lastTelemetry
        const char *reportedBuild;
        bool sent;
    };
    // The first two rows fix the edge of the day: 86,400 s is not yet due and 86,401 s is. The
    // last two would be due by age or by build, so only the switch can keep them silent.
    const Case cases[] = {
        {"a day ago, same build", true, 86400, UsageRun::build, false},
        {"a day and a second ago", true, 86401, UsageRun::build, true},
        {"minutes ago, another build", true, 300, "56", true},
        {"wall clock set back two days", true, -2 * 86400, UsageRun::build, true},
        {"switch off, never reported", false, UsageRun::startWall, "", false},
        {"switch off, another build", false, 300, "56", false},
    };
    service.setRules({{reportPath, {accepted}}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UsageRun run(service);
        run.storeIdentity(c.telemetry, false, UsageRun::startWall - c.age, c.reportedBuild);
        run.open();
        run.start();
        std::vector<nlohmann::json> reports = run.requests(reportPath);
        // Stops the test on a wrong count, since reports[0] is read below. The service has seen
        // the earlier cases too, yet one report is expected here, so the count is this run's own.
        ASSERT_EQ(reports.size(), c.sent ? 1u : 0u);
        EXPECT_EQ(run.sent(consentPath), 0u);
        if (!c.sent)
            continue;
        expectPayload(reports[0], "telemetry", {"version", "build"});
        EXPECT_EQ(reports[0]["payload"]["version"], UsageRun::version);
        EXPECT_EQ(reports[0]["payload"]["build"], UsageRun::build);
        EXPECT_EQ(reports[0]["payload"]["installationID"], run.client->identity().installationID);
    }
}

TEST_F(UsageSchedule, AFreshIdentitySendsNothingInADayOfPasses) {
    service.setRules({{consentPath, {accepted}}, {reportPath, {accepted}}});
    UsageRun run(service);
    // Asking for the identity makes and stores one without any choice by the user. The test needs
    // that state: an installation that exists but has not agreed to share.
    run.open().identity();
    ASSERT_TRUE(run.stored());
    run.start();
    // 24 hours of 120 passes are 2,880 passes of 30 s, a full day. Both paths would accept, so the
    // empty request list can only mean that nothing was tried.
    run.passes(24 * 120);
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(UsageSchedule, TheFirstFlipSendsConsentAtOnceAndTheNextAttemptTheReport) {
    service.setRules({{consentPath, {accepted}}, {reportPath, {accepted}}});
    UsageRun run(service);
    ServiceClient &client = run.open();
    run.start();
    // The checks up to the wait run before the event loop turns, so they see the state
    // setTelemetry leaves by itself: switched on, pending and already stored, with no reply
    // handled yet.
    EXPECT_TRUE(client.setTelemetry(true));
    EXPECT_TRUE(client.telemetry.get());
    EXPECT_TRUE(client.consentPending.get());
    ASSERT_TRUE(run.stored()) << "the identity is made for the choice";
    EXPECT_TRUE(run.storedIdentity().consentPending);

    ASSERT_TRUE(waitUntil([&] { return !client.consentPending.get(); }));
    std::vector<nlohmann::json> consents = run.requests(consentPath);
    ASSERT_EQ(consents.size(), 1u);
    expectPayload(consents[0], "consent", {"consent"});
    EXPECT_EQ(consents[0]["payload"]["consent"], true);
    EXPECT_FALSE(run.storedIdentity().consentPending) << "acceptance is saved";
    EXPECT_EQ(run.sent(reportPath), 0u) << "reports come from the schedule";

    // Moves the wall clock alone, so the saved time can be told from one counted in passes. The
    // pass adds its own 30 s, which gives startWall + 1,264. The report goes out on this pass, so
    // neither the idle first pass nor the flip's message starts the hour's wait.
    run.wall += 1234;
    run.nextPass();
    ASSERT_EQ(run.sent(reportPath), 1u);
    InstallationIdentity stored = run.storedIdentity();
    EXPECT_EQ(stored.lastTelemetry, UsageRun::startWall + 30 + 1234) << "the wall clock at acceptance";
    EXPECT_EQ(stored.reportedBuild, UsageRun::build);
    EXPECT_TRUE(stored.telemetry);
    // 200 passes are 6,000 s, well over the hour between attempts but under a day. It is therefore
    // the daily limit that is seen holding the report back.
    run.passes(200);
    EXPECT_EQ(run.sent(reportPath), 1u) << "not due again for a day";
}

TEST_F(UsageSchedule, AnAttemptWhoseConsentIsAcceptedSendsItsReportToo) {
    service.setRules({{consentPath, {accepted}}, {reportPath, {accepted}}});
    UsageRun run(service);
    // Sharing with a consent still pending, and a report due at the same time because none was
    // ever sent.
    run.storeIdentity(true, true, 0, "");
    run.open();
    run.start();
    // The service's full list is read here, not one path's, because it shows the order: consent
    // has to be accepted before the report may follow.
    std::vector<nlohmann::json> all = service.requests();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]["path"], consentPath);
    EXPECT_EQ(all[1]["path"], reportPath);
}

TEST_F(UsageSchedule, AFailedConsentHoldsTheReportAndTheNextAttemptForAnHourButNotANewFlip) {
    service.setRules({{consentPath, {refused}}, {reportPath, {accepted}}});
    UsageRun run(service);
    run.storeIdentity(true, true, 0, "");
    ServiceClient &client = run.open();
    run.start();
    EXPECT_EQ(run.sent(consentPath), 1u);
    EXPECT_EQ(run.sent(reportPath), 0u) << "no report while a consent is pending";
    EXPECT_TRUE(client.consentPending.get());

    // From now on the service would accept, so the silence of the next 120 passes (3,600 s) comes
    // from the wait after the failure. The pass at 3,630 s sends the consent and, once that is
    // accepted, the report.
    service.setRules({{consentPath, {accepted}}, {reportPath, {accepted}}});
    run.passes(120);
    EXPECT_EQ(run.sent(consentPath), 1u);
    run.nextPass();
    EXPECT_EQ(run.sent(consentPath), 2u);
    EXPECT_EQ(run.sent(reportPath), 1u);

    // No time has passed since the last attempt, so this third message shows that a flip does not
    // wait for the hour.
    client.setTelemetry(false);
    ASSERT_TRUE(waitUntil([&] { return run.sent(consentPath) == 3; })) << "a flip sends at once";
    EXPECT_EQ(run.requests(consentPath)[2]["payload"]["consent"], false);
}

// Failures change nothing, in memory or stored; a reply of exactly the cap
// is still an acceptance.
TEST_F(UsageSchedule, RepliesOtherThanA200ChangeNothing) {
    struct Case {
        const char *name;
        nlohmann::json reply;
        bool wrongKey; // the stored public key is not the signing key's
        bool accepted;
    };
    // The silent server answers after 3 s, beyond the 1 s given to its run. The refused signature
    // is paired with the accepting rule, so its failure has to come from the key. The last two
    // body sizes lie on either side of the cap: 70,000 bytes fail and 65,536 still pass.
    const Case cases[] = {
        {"silent server", {{"status", 200}, {"delay", 3}, {"body", ""}}, false, false},
        {"500", refused, false, false},
        {"body cut short",
         {{"status", 200}, {"headers", {{"Content-Length", "1000"}}}, {"filler", 1000}, {"cut", 500}},
         false,
         false},
        {"70,000-byte body", {{"status", 200}, {"filler", 70000}}, false, false},
        {"refused signature", accepted, true, false},
        {"65,536-byte body", {{"status", 200}, {"filler", 65536}}, false, true},
    };
    // Pins the default, since one of the cases below replaces it with a shorter limit.
    EXPECT_EQ(ServiceClient::usageTimeout, 15s);
    EXPECT_EQ(ServiceClient::UsageServices().timeout, 15s);
    for (const Case &c : cases) {
        service.setRules({{consentPath, {c.reply}}, {reportPath, {c.reply}}});
        // With a consent pending the first message is the consent, otherwise it is the report, so
        // one reply is tried on both. A last report at 1000 is long past, which makes the report
        // due even with the same build.
        for (bool pending : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (pending ? ", consent" : ", report"));
            UsageRun run(service);
            InstallationIdentity identity = run.storeIdentity(true, pending, 1000, UsageRun::build);
            if (c.wrongKey) {
                // Has to be written before the client opens the store, and before the copy for
                // comparison is taken. The private key stays, so messages are signed with a key
                // that the sent public key does not match.
                identity.publicKey = InstallationIdentity::create().publicKey;
                run.item() = identity.encode();
            }
            std::string before = run.item();
            // Only the silent server needs the short timeout; every other
            // reply must land however slow a busy host makes the exchange.
            ServiceClient &client = run.open(c.reply.contains("delay") ? 1s : ServiceClient::usageTimeout);
            run.start();
            EXPECT_EQ(run.sent(pending ? consentPath : reportPath), 1u);
            // A failed consent holds the report back, giving 0. An accepted consent lets it follow
            // in the same attempt, and without a pending consent it is the message itself, so both
            // give 1.
            EXPECT_EQ(run.sent(reportPath), pending && !c.accepted ? 0u : 1u);
            if (!c.accepted) {
                EXPECT_EQ(client.consentPending.get(), pending);
                EXPECT_EQ(client.identity().consentPending, pending);
                EXPECT_EQ(client.identity().lastTelemetry, 1000);
                // Compares the stored item as a whole, so a change in any field would show, not
                // just in those named above.
                EXPECT_EQ(run.item(), before);
            } else if (pending) {
                EXPECT_FALSE(run.storedIdentity().consentPending);
            } else {
                EXPECT_EQ(run.storedIdentity().lastTelemetry, UsageRun::startWall);
            }
        }
    }
}

// Two quick flips, on then off: the second message is accepted first, and
// the older "on" accepted after it leaves the choice pending, so the
// schedule sends "off" again. The loop turns all the while.
TEST_F(UsageSchedule, AFlipDuringADelayedReplySendsItsOwnMessageAndAnOlderAcceptanceKeepsItPending) {
    FakeService delaying;
    // The first consent is answered after 3 s and the second without delay, which is what makes
    // the acceptances arrive in the opposite order to the messages.
    delaying.setRules({{consentPath, {{{"status", 200}, {"delay", 3}, {"body", ""}}, accepted}}});
    UsageRun run(delaying);
    run.storeIdentity(false, false, 0, "");
    ServiceClient &client = run.open();
    run.start();
    ASSERT_TRUE(delaying.requests().empty());

    client.setTelemetry(true);
    ASSERT_TRUE(waitUntil([&] { return run.sent(consentPath) == 1; }));
    // Five ticks of 10 ms take far less than the 3 s delay, so the reply is still outstanding when
    // the pending flag is checked.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    ASSERT_TRUE(waitUntil([&] { return ticks >= 5; })) << "the event loop turns while the reply waits";
    EXPECT_TRUE(client.consentPending.get());

    client.setTelemetry(false);
    ASSERT_TRUE(waitUntil([&] { return run.sent(consentPath) == 2; })) << "sent while the first still waits";
    std::vector<nlohmann::json> consents = run.requests(consentPath);
    EXPECT_EQ(consents[0]["payload"]["consent"], true);
    EXPECT_EQ(consents[1]["payload"]["consent"], false);
    // Two waits are needed because the flag changes twice: it clears when "off" is accepted, then
    // comes back when the late "on" is. Checking only the end could not tell this from a flag that
    // never cleared.
    ASSERT_TRUE(waitUntil([&] { return !client.consentPending.get(); })) << "the newer choice accepted";
    ASSERT_TRUE(waitUntil([&] { return client.consentPending.get(); })) << "the older one accepted after it";
    InstallationIdentity stored = run.storedIdentity();
    EXPECT_TRUE(stored.consentPending);
    EXPECT_FALSE(stored.telemetry);
}

} // namespace
} // namespace caldrix::usage
