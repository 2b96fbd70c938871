// The usage choice when the secret store fails: no identity can be made, or
// the identity cannot be saved. Seen through the settings row.

#include "app/components/PaletteLabel.h"
#include "app/components/Switch.h"
#include "app/settings/views/UsagePreference.h"
#include "EventLoop.h"
#include "OffscreenApplication.h"
#include "UsageFixture.h"
#include "WidgetEvents.h"

namespace caldrix::usage {
namespace {

std::string noteOf(const UsagePreference &row) {
    return row.note()->isVisibleTo(&row) ? row.note()->text().toStdString() : std::string();
}

class UsageTelemetryFaults : public ::testing::Test {
protected:
    UsageTelemetryFaults() {
        offscreenApplication();
        service.setRules({{consentPath, {accepted}}, {reportPath, {accepted}}});
    }

    FakeService service;
};

TEST_F(UsageTelemetryFaults, WithoutAnIdentityThatCanBeMadeTheSwitchGoesBackAndNothingIsSent) {
    struct Case {
        const char *name;
        bool locked;
        bool failWrites;
    };
    const Case cases[] = {{"locked store", true, false}, {"writes refused", false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UsageRun run(service);
        run.store.locked = c.locked;
        run.store.failWrites = c.failWrites;
        ServiceClient &client = run.open();
        UsagePreference row(client, UsagePreference::detailText);
        settle(row);

        row.toggle()->click();
        EXPECT_FALSE(row.toggle()->isChecked());
        EXPECT_FALSE(client.telemetry.get());
        EXPECT_FALSE(client.consentPending.get());
        EXPECT_FALSE(run.stored());
        EXPECT_EQ(noteOf(row), UsagePreference::refusedNote);

        // The next flip is kept and sent; the failed one never was.
        run.store.locked = run.store.failWrites = false;
        row.toggle()->click();
        EXPECT_TRUE(row.toggle()->isChecked());
        EXPECT_EQ(noteOf(row), UsagePreference::pendingNote);
        ASSERT_TRUE(waitUntil([&] { return !client.consentPending.get(); }));
        EXPECT_EQ(noteOf(row), "");
        EXPECT_EQ(run.sent(consentPath), 1u);
    }
}

// An opt-out that could not be saved stays in force and is saved by the
// schedule, so the next launch does not share again.
TEST_F(UsageTelemetryFaults, AFailedSaveKeepsTheFlipAndAPassSavesItLater) {
    UsageRun run(service);
    run.storeIdentity(true, false, UsageRun::startWall, UsageRun::build);
    std::string before = run.item();
    ServiceClient &client = run.open();
    run.start();
    UsagePreference row(client, UsagePreference::detailText);
    settle(row);
    ASSERT_TRUE(row.toggle()->isChecked());

    run.store.failWrites = true;
    row.toggle()->click();
    EXPECT_FALSE(row.toggle()->isChecked());
    EXPECT_FALSE(client.telemetry.get());
    EXPECT_TRUE(client.unsaved.get());
    EXPECT_EQ(noteOf(row), UsagePreference::unsavedNote);
    ASSERT_TRUE(waitUntil([&] { return !client.consentPending.get(); })) << "sent and accepted all the same";
    EXPECT_EQ(noteOf(row), UsagePreference::unsavedNote) << "its save failed too";
    run.nextPass();
    EXPECT_EQ(noteOf(row), UsagePreference::unsavedNote);
    EXPECT_EQ(run.item(), before);

    run.store.failWrites = false;
    run.nextPass();
    EXPECT_FALSE(client.unsaved.get());
    EXPECT_EQ(noteOf(row), "");
    ServiceClient fresh(service.base(), run.store, false);
    EXPECT_FALSE(fresh.telemetry.get());
    EXPECT_FALSE(fresh.consentPending.get());
}

} // namespace
} // namespace caldrix::usage
