#include "shell/LaunchPresentation.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace caldrix {
namespace {

TEST(LaunchPolicy, OnlyAQuietLoginLaunchOfAnOnboardedUserKeepsTheWindowClosed) {
    struct Case {
        const char *name;
        std::vector<std::string> arguments;
        bool hasOnboarded;
        bool opens;
    };
    const Case cases[] = {
        {"ordinary launch", {}, true, true},
        {"login launch before onboarding", {"--login-item"}, false, true},
        {"login launch of an onboarded user", {"--login-item"}, true, false},
        {"login launch asked to show the window", {"--login-item", "--show-window"}, true, true},
        {"marker only as a whole argument", {"--login-item=1"}, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool forceWindow = std::find(c.arguments.begin(), c.arguments.end(), "--show-window") != c.arguments.end();
        LaunchPresentation presentation;
        int opened = 0;
        presentation.registerWindowAction([&] { ++opened; });
        presentation.finishedLaunching(LaunchPresentation::isLoginItemLaunch(c.arguments), c.hasOnboarded,
                                       forceWindow);
        EXPECT_EQ(opened, c.opens ? 1 : 0);
    }
}

TEST(LaunchPolicy, WindowOpenedAtLaunchWaitsForTheAction) {
    LaunchPresentation presentation;
    presentation.finishedLaunching(false, true, false);
    int opened = 0;
    presentation.registerWindowAction([&] { ++opened; });
    EXPECT_EQ(opened, 1) << "the launch's request opens once, at registration";
    presentation.requestOpen();
    EXPECT_EQ(opened, 2) << "later requests open at once";
}

TEST(LaunchPolicy, ReopenAfterAQuietLoginLaunchOpensOnceRegistered) {
    LaunchPresentation presentation;
    presentation.finishedLaunching(true, true, false);
    presentation.requestOpen(); // a click on the icon before the label is up
    presentation.requestOpen();
    int opened = 0;
    presentation.registerWindowAction([&] { ++opened; });
    EXPECT_EQ(opened, 1);
}

} // namespace
} // namespace caldrix
