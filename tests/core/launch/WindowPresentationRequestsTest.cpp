/*
 * Checks when WindowPresentationRequests tells its caller to open a window: launching must have
 * finished, a window action must be registered, and a request must be waiting. One test drives
 * every order of three steps beside a small model of the expected answer. The others cover a
 * launch that asks for nothing and requests made before both conditions hold, which merge into a
 * single opening.
 */
#include "core/launch/WindowPresentationRequests.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <string>

namespace caldrix {
namespace {

// The declaration order matters: the steps are sorted by these values before they are permuted.
enum class Step { launched, launchedShowing, registered, request };

const char *name(Step step) {
    switch (step) {
    case Step::launched:
        return "launched";
    case Step::launchedShowing:
        return "launched showing";
    case Step::registered:
        return "registered";
    case Step::request:
        break;
    }
    return "request";
}

bool apply(WindowPresentationRequests &requests, Step step) {
    switch (step) {
    case Step::launched:
        return requests.finishedLaunching(false);
    case Step::launchedShowing:
        return requests.finishedLaunching(true);
    case Step::registered:
        return requests.registeredWindowAction();
    case Step::request:
        break;
    }
    return requests.requestOpen();
}

// Every order of launching (with or without a window), registering and one
// request: a waiting request opens exactly when the last condition arrives,
// each request at most once, and nothing waits once both conditions hold.
TEST(WindowPresentationRequests, EveryOrderOpensEachRequestOnceWhenReady) {
    for (bool showAtLaunch : {false, true}) {
        std::array<Step, 3> steps = {showAtLaunch ? Step::launchedShowing : Step::launched, Step::registered,
                                     Step::request};
        // next_permutation stops after the last order in sequence, so it must start from the
        // sorted one to visit all six.
        std::sort(steps.begin(), steps.end());
        do {
            std::string trace;
            for (Step step : steps)
                trace += std::string(name(step)) + ", ";
            SCOPED_TRACE(trace);
            WindowPresentationRequests requests;
            int opened = 0, asked = 0;
            bool launched = false, registered = false, waiting = false;
            for (Step step : steps) {
                launched = launched || step == Step::launched || step == Step::launchedShowing;
                registered = registered || step == Step::registered;
                // A launch that shows a window counts as a request too, so with showAtLaunch two
                // are asked.
                if (step == Step::request || step == Step::launchedShowing) {
                    waiting = true;
                    ++asked;
                }
                // Request, launch showing, registration: the first two wait and the third opens
                // once for both, so opened is 1 and asked is 2. If the request comes last instead,
                // opened is 2.
                bool expected = launched && registered && waiting;
                if (expected)
                    waiting = false;
                EXPECT_EQ(apply(requests, step), expected) << name(step);
                opened += expected;
            }
            EXPECT_GE(opened, 1);
            EXPECT_LE(opened, asked);
            EXPECT_FALSE(requests.pending) << "nothing waits once both conditions hold";
        } while (std::next_permutation(steps.begin(), steps.end()));
    }
}

TEST(WindowPresentationRequests, QuietLaunchWithoutRequestNeverOpens) {
    WindowPresentationRequests requests;
    EXPECT_FALSE(requests.finishedLaunching(false));
    EXPECT_FALSE(requests.registeredWindowAction());
    EXPECT_FALSE(requests.pending);
}

TEST(WindowPresentationRequests, EarlyRequestsOpenOnceAtRegistration) {
    WindowPresentationRequests requests;
    EXPECT_FALSE(requests.requestOpen());
    EXPECT_FALSE(requests.requestOpen());
    EXPECT_FALSE(requests.finishedLaunching(false));
    // The two early requests share one opening, and it is spent here.
    EXPECT_TRUE(requests.registeredWindowAction());
    EXPECT_FALSE(requests.registeredWindowAction()) << "registering again opens nothing";
    EXPECT_TRUE(requests.requestOpen()) << "once both hold, every request opens at once";
    EXPECT_TRUE(requests.requestOpen());
}

} // namespace
} // namespace caldrix
