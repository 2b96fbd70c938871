// The cloud render in this process, where a test can hand it a secret store
// that counts and look at the preview stores it makes.

#include "app/render/CloudPreviewRenderer.h"

#include "../cloud/CountingStore.h"
#include "app/cloud/CloudStore.h"
#include "FixtureTree.h"
#include "platform/Appearance.h"
#include "platform/UserDefaults.h"
#include "RenderingApplication.h"

#include <gtest/gtest.h>
#include <optional>
#include <QString>
#include <string>
#include <vector>

namespace caldrix {
namespace {

// One entry per preview store that the renderer reports; the email stays empty when that store
// held no account.
struct Made {
    bool connected;
    std::optional<std::string> email;
};

TEST(CloudRenders, InProcessReadsNoSecretAndGivesBackTheAppearance) {
    renderingApplication();
    // Two starting choices are tried because a render that simply ended on one fixed choice could
    // match at most one of them.
    for (Appearance::Choice before : {Appearance::Choice::system, Appearance::Choice::light}) {
        SCOPED_TRACE(before == Appearance::Choice::system ? "following the desktop" : "light");
        FixtureTree work;
        // Declared inside the loop, so each starting choice gets a counter at zero and, below, an
        // empty list of stores.
        CountingStore secrets;
        UserDefaults defaults(QString::fromStdString(work.path("settings.conf").string()));
        std::vector<Made> made;
        CloudPreviewRenderer::Services services;
        services.arguments = {"caldrix", "--render-cloud", work.path("out").string()};
        services.secrets = &secrets;
        services.defaults = &defaults;
        services.made = [&](const CloudStore &store, bool connected) {
            // The account is tested before its email is read, and the email is copied out because
            // the entries are checked only after the render has returned.
            const auto &account = store.credentials.get();
            made.push_back({connected, account ? std::optional(account->email) : std::nullopt});
        };
        Appearance::shared().setChoice(before);

        EXPECT_EQ(CloudPreviewRenderer::render(QString::fromStdString(work.path("out").string()), services), 0);

        EXPECT_EQ(secrets.calls, 0);
        EXPECT_EQ(Appearance::shared().choice(), before);
        EXPECT_EQ(namesIn(work.path("out")).size(), 8u);
        // Per scheme: the account settings, then the banner signed out and
        // signed in.
        ASSERT_EQ(made.size(), 6u);
        for (std::size_t index = 0; index < made.size(); ++index) {
            // The order repeats every three stores, so index % 3 == 1 picks the signed-out banner:
            // indexes 1 and 4 have no account, while 0, 2, 3 and 5 do.
            bool connected = index % 3 != 1;
            EXPECT_EQ(made[index].connected, connected) << index;
            EXPECT_EQ(made[index].email, connected ? std::optional<std::string>("you@example.com") : std::nullopt)
                << index;
        }
    }
    // The appearance is shared by the whole process and the last round leaves it on light, which
    // later tests would otherwise inherit.
    Appearance::shared().setChoice(Appearance::Choice::system);
}

} // namespace
} // namespace caldrix
