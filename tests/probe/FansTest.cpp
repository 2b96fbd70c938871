/*
 * Writes hwmon files into a fixture tree, calls cx_fans and compares the fans it fills in. Each
 * row of the table gives the files, the room in the caller's array, the expected return value and
 * the expected fans, and one test body runs them all. A separate test covers a tree without the
 * hwmon folder, where the call reports failure.
 */
#include "probe/cx_probe.h"
#include "ProbeFixture.h"

#include <ostream>
#include <string>
#include <vector>

namespace {

struct FanFile {
    std::string path; // below sys/class/hwmon/
    std::string value;
};

// One row of the table. A row that expects failure has -1 and an empty fan list, so only the
// return value is compared.
struct FanCase {
    // Also becomes part of the test's name, so it must be unique and made of letters and digits.
    const char *name;
    std::vector<FanFile> files;
    int capacity;
    int expected;
    std::vector<CXFan> fans;
};

// Found by GoogleTest through the argument type; it makes failure messages show the row's name
// instead of the raw bytes of the struct.
void PrintTo(const FanCase &c, std::ostream *out) {
    *out << c.name;
}

class ProbeFans : public ProbeFixtureTest, public ::testing::WithParamInterface<FanCase> {};

TEST_P(ProbeFans, ReadsHwmonFans) {
    const FanCase &c = GetParam();
    tree.makeFolder("sys/class/hwmon");
    for (const FanFile &file : c.files)
        tree.write("sys/class/hwmon/" + file.path, file.value);
    std::vector<CXFan> fans(static_cast<std::size_t>(c.capacity));
    int count = cx_fans(fans.data(), c.capacity);
    // Stops the test on a wrong count, since the loop below would otherwise compare entries that
    // were not filled in.
    ASSERT_EQ(count, c.expected);
    for (std::size_t index = 0; index < c.fans.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(fans[index].id, c.fans[index].id);
        EXPECT_EQ(fans[index].rpm, c.fans[index].rpm);
        EXPECT_EQ(fans[index].maximum, c.fans[index].maximum);
    }
}

// Ids are given from 0 in numeric order of device, then fan: hwmon2/fan9, hwmon2/fan10,
// hwmon10/fan1 yield 100, 200, 300, where text order would start with hwmon10. A maximum of 2500
// under an actual 3000, or one of 25000, is reported as 0 and the fan is kept. An actual speed of
// 25000 or unreadable text fails the whole call, even beside a good fan. Eleven fans with room for
// twelve still give ten.
INSTANTIATE_TEST_SUITE_P(
    Hwmon, ProbeFans,
    ::testing::Values(
        FanCase{"twoFansWithMaxima",
                {{"hwmon3/fan1_input", "2000\n"},
                 {"hwmon3/fan1_max", "5000\n"},
                 {"hwmon3/fan2_input", "6000\n"},
                 {"hwmon3/fan2_max", "7000\n"},
                 {"hwmon3/temp1_input", "45000\n"}},
                10,
                2,
                {{0, 2000, 5000}, {1, 6000, 7000}}},
        FanCase{"orderedByDeviceThenFanNumber",
                {{"hwmon10/fan1_input", "300\n"}, {"hwmon2/fan10_input", "200\n"}, {"hwmon2/fan9_input", "100\n"}},
                10,
                3,
                {{0, 100, 0}, {1, 200, 0}, {2, 300, 0}}},
        FanCase{"maximumBelowActual",
                {{"hwmon0/fan1_input", "3000\n"}, {"hwmon0/fan1_max", "2500\n"}},
                10,
                1,
                {{0, 3000, 0}}},
        FanCase{"maximumImplausibleOrZero",
                {{"hwmon0/fan1_input", "3000\n"},
                 {"hwmon0/fan1_max", "25000\n"},
                 {"hwmon0/fan2_input", "0\n"},
                 {"hwmon0/fan2_max", "0\n"}},
                10,
                2,
                {{0, 3000, 0}, {1, 0, 0}}},
        FanCase{"actualAbove20000", {{"hwmon0/fan1_input", "1000\n"}, {"hwmon0/fan2_input", "25000\n"}}, 10, -1, {}},
        FanCase{"unreadableActual", {{"hwmon0/fan1_input", "garbage\n"}}, 10, -1, {}},
        FanCase{"noFanFiles", {{"hwmon0/temp1_input", "40000\n"}}, 10, -1, {}},
        FanCase{
            "capacityOne", {{"hwmon1/fan1_input", "1200\n"}, {"hwmon1/fan2_input", "1300\n"}}, 1, 1, {{0, 1200, 0}}},
        FanCase{"atMostTen",
                {{"hwmon0/fan1_input", "1\n"},
                 {"hwmon0/fan2_input", "2\n"},
                 {"hwmon0/fan3_input", "3\n"},
                 {"hwmon0/fan4_input", "4\n"},
                 {"hwmon0/fan5_input", "5\n"},
                 {"hwmon0/fan6_input", "6\n"},
                 {"hwmon0/fan7_input", "7\n"},
                 {"hwmon0/fan8_input", "8\n"},
                 {"hwmon0/fan9_input", "9\n"},
                 {"hwmon0/fan10_input", "10\n"},
                 {"hwmon0/fan11_input", "11\n"}},
                12,
                10,
                {{0, 1, 0},
                 {1, 2, 0},
                 {2, 3, 0},
                 {3, 4, 0},
                 {4, 5, 0},
                 {5, 6, 0},
                 {6, 7, 0},
                 {7, 8, 0},
                 {8, 9, 0},
                 {9, 10, 0}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ProbeFixtureTest, FansWithoutHwmonClassAreUnavailable) {
    CXFan fan{};
    EXPECT_EQ(cx_fans(&fan, 1), -1);
    // With no room at all the answer is still -1 and not a count of 0, because the missing folder
    // is what decides.
    EXPECT_EQ(cx_fans(&fan, 0), -1);
}

} // namespace
