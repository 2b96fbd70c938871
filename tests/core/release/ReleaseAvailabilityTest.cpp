/*
 * Tests the decisions around offering an update: whether a published release suits the running
 * build and system, how the kernel's release text and the build text become comparable numbers,
 * and whether an automatic check is due. Each rule is a table of inputs and answers, and the
 * current time is passed in, so results do not depend on the machine or the clock.
 */
#include "core/release/AppRelease.h"
#include "core/release/RunningRelease.h"
#include "core/release/UpdateSchedule.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace caldrix {
namespace {

// Decodes a complete manifest instead of filling in fields, so the minimum version goes through
// the real parsing. The build is fixed at 57, which the rows below compare with.
AppRelease release(const std::string &minimumSystemVersion) {
    nlohmann::json manifest = {
        {"schemaVersion", 1},
        {"version", "1.4.2"},
        {"build", 57},
        {"minimumSystemVersion", minimumSystemVersion},
        {"architecture", std::string(AppRelease::acceptedArchitecture)},
        {"downloadURL", "https://releases.example/downloads/Caldrix-1.4.2-57.zip"},
        {"sha256", std::string(64, '0')},
        {"notes", nlohmann::json::array()},
    };
    return AppRelease::decode(manifest.dump(), "releases.example");
}

TEST(ReleaseAvailability, FirstRuleThatApplies) {
    struct Case {
        const char *minimum;
        std::int64_t build;
        const char *system;
        ReleaseAvailability expected;
    };
    using enum ReleaseAvailability;
    // The build is compared first, and 57 or higher ends the matter even if the system is "x".
    // After that, a system version that is too low or unreadable gives requiresNewerSystem:
    // "123456.0.0" is turned down although its number is larger.
    const Case cases[] = {
        {"6.1", 57, "1.0", current}, // the system is not looked at
        {"6.1", 58, "x", current},
        {"6.1", 56, "6.0.1", requiresNewerSystem},
        {"6.1", 56, "6.1.0", available},
        {"6.1", 56, "6.1", available},
        {"6.1", 56, "6", requiresNewerSystem}, // one component cannot be read
        {"6.1", 0, "123456.0.0", requiresNewerSystem},
        {"6.1", 0, "", requiresNewerSystem},
        {"6.1", 56, "7.0.0", available},
        {"6.1", 56, "6.0.99999", requiresNewerSystem},
        {"1.2", 56, "1.2.0", available}, // "1.2" reads as 1, 2, 0
        {"1.2", 56, "1.1.99999", requiresNewerSystem},
        {"01.2.3", 56, "1.2.3", available}, // leading zeros are allowed
        {"6.1.5", 56, "6.1.4", requiresNewerSystem},
        {"6.1.5", 56, "6.10.0", available}, // numbers, not text
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.minimum) + " on " + c.system + " at build " + std::to_string(c.build));
        EXPECT_EQ(release(c.minimum).availability(c.build, c.system), c.expected);
    }
    EXPECT_EQ(rawValue(requiresNewerSystem), "requiresNewerSystem");
}

TEST(ReleaseAvailability, SystemVersionOfTheKernelRelease) {
    // Takes up to three leading numbers and fills the rest with zeros. Reading stops at the first
    // gap, so "6..1" gives 6.0.0 and the 1 is not moved up. The result always has three parts,
    // which matters because a bare "6" is unreadable to the availability check.
    const std::pair<const char *, const char *> cases[] = {
        {"6.1.0-28-amd64", "6.1.0"},
        {"6.18.44-fc-v1607", "6.18.44"},
        {"6.5", "6.5.0"},
        {"6", "6.0.0"},
        {"6.", "6.0.0"},
        {"6..1", "6.0.0"},
        {"6.1.0.5", "6.1.0"},
        {"5.15.0-rc1", "5.15.0"},
        {"6.8.0+rpt-rpi-v8", "6.8.0"},
        {"", "0.0.0"},
        {"v6.1", "0.0.0"},
    };
    for (const auto &[kernel, version] : cases)
        EXPECT_EQ(RunningRelease::systemVersion(kernel), version) << kernel;
}

TEST(ReleaseAvailability, BuildNumberOfTheBuildText) {
    // Only digits are accepted. Other text, and a number one above INT64_MAX, gives 0 instead of
    // wrapping round, and 0 counts as older than build 57 above.
    const std::pair<const char *, std::int64_t> cases[] = {
        {"57", 57},
        {"0057", 57},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", 0},
        {"", 0},
        {"1.0", 0},
        {"-3", 0},
        {"+3", 0},
        {" 3", 0},
        {"3a", 0},
    };
    for (const auto &[text, number] : cases)
        EXPECT_EQ(RunningRelease::buildNumber(text), number) << '"' << text << '"';
}

TEST(UpdateSchedule, IsDueOncePerDay) {
    const Date now{800'000'000};
    struct Case {
        const char *name;
        bool automatic;
        std::optional<Date> lastAttempt;
        bool due;
    };
    // The limit of 86,400 seconds is inclusive. An attempt dated in the future counts as due, so a
    // clock that was once set ahead cannot hold back checks until that time arrives. The automatic
    // switch overrides everything else.
    const Case cases[] = {
        {"automatic off", false, std::nullopt, false}, {"automatic off, long ago", false, now - 1e9, false},
        {"never attempted", true, std::nullopt, true}, {"86,399 s ago", true, now - 86399, false},
        {"86,400 s ago", true, now - 86400, true},     {"just now", true, now, false},
        {"1 s in the future", true, now + 1, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UpdateSchedule::isDue(c.automatic, c.lastAttempt, now), c.due) << c.name;
}

} // namespace
} // namespace caldrix
