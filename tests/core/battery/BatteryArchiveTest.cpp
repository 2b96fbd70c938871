/*
 * Checks how the battery archive drops old and surplus records, what sessions and app impacts
 * compute, and how the archive goes to JSON and back. The retention tests run the same bodies over
 * points, health and sessions through a table of function pointers. The JSON tests mostly start
 * from one full archive or one valid file and then change a single thing, so a failure points at
 * that thing.
 */
#include "BatteryTestNumbers.h"
#include "core/base/Json.h"
#include "core/base/Uuid.h"
#include "core/battery/BatteryHistory.h"

#include <cmath>
#include <cstddef>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace caldrix {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// Record ages are taken from this fixed moment. Doubles of this size are about 0.0000001 seconds
// apart, so the millisecond step in the age tests is not lost to rounding.
const Date now{700000000};

// A bad text records a failure and yields the default Uuid, so the caller can go on. ASSERT_TRUE
// would not compile here, as it returns without a value.
Uuid uuid(const std::string &text) {
    std::optional<Uuid> value = Uuid::parse(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(Uuid{});
}

std::string encode(const BatteryArchive &archive) {
    return jsonText(archive.toJson(JsonWriter()));
}

BatteryArchive decode(const nlohmann::json &json) {
    return BatteryArchive::fromJson(JsonReader(json));
}

// The path of the JsonError the decoding throws, or a marker when it succeeds.
std::string decodeFailurePath(const nlohmann::json &json) {
    try {
        // Only a JsonError is turned into a path; another kind of exception leaves this function
        // and fails the test.
        decode(json);
    } catch (const JsonError &error) {
        return error.path();
    }
    // No expected path contains parentheses, so this marker cannot match one by accident.
    return "(decoded)";
}

// Builds an archive with the cases that are easy to lose in a round trip: absent optionals beside
// present ones, a zero that must not read as absent, a name with quotes and an accent, and a
// session without charges or apps. Other tests change or read the first point, health record and
// session and the apps g1 and g2 by position or key, so these must stay in place.
BatteryArchive populatedArchive() {
    Uuid segmentA = uuid("0F8E3D2C-1A2B-4C3D-8E9F-A0B1C2D3E4F5");
    Uuid segmentB = uuid("11111111-2222-4333-8444-555555555555");
    BatteryArchive archive;
    // All four states occur. The third date is the next double after 699999120, so a writer that
    // drops even the last digits would change it.
    archive.points = {
        {Date{699999000.125}, 80, BatteryState::onBattery, -7.25, segmentA},
        {Date{699999060.5}, 79.5, BatteryState::onBattery, std::nullopt, segmentA},
        {Date{699999120.0000001}, 100, BatteryState::charged, 0.0, segmentB},
        {Date{699999180.75}, 99.9, BatteryState::charging, 12.345678901234567, segmentB},
        {Date{699999240}, 100, BatteryState::pluggedIn, 1e-3, segmentB},
    };
    archive.health = {{Date{699913000.5}, 91.5, 412}, {Date{699999240.25}, 91.25, std::nullopt}};
    // Each app's map key repeats the id inside the value, as in the file form.
    archive.sessions = {
        BatterySession(uuid("A0A0A0A0-B1B1-4C2C-8D3D-E4E4E4E4E4E4"), Date{699990000.25}, Date{699999060.5}, 85.0, 79.5,
                       1080.5,
                       {{"g1", {"g1", "Mail", 123.456, false}}, {"g2", {"g2", "Caf\u00e9 \"Bar\"", 0.5, true}}}),
        BatterySession(uuid("C0C0C0C0-D1D1-4E2E-8F3F-000000000001"), Date{699999100}, Date{699999200}, std::nullopt,
                       std::nullopt, 0, {}),
    };
    return archive;
}

// A valid file with one record of every kind; decoding tests spoil one key.
nlohmann::json validFile() {
    // Each optional key is filled in here, so a decoding test can spoil or remove any of them.
    // Since apps is an object and not a list, its entries appear in error paths by key, as in
    // sessions[0].apps.g1.name.
    return nlohmann::json::parse(R"({
        "version": 1,
        "points": [{"date": 700000000.5, "charge": 80, "state": "onBattery", "watts": -7.5,
                    "segment": "0F8E3D2C-1A2B-4C3D-8E9F-A0B1C2D3E4F5"}],
        "health": [{"date": 700000000, "capacity": 91.5, "cycles": 412}],
        "sessions": [{"id": "A0A0A0A0-B1B1-4C2C-8D3D-E4E4E4E4E4E4", "start": 699999000, "end": 700000000,
                      "startCharge": 85, "endCharge": 80, "observedSeconds": 900,
                      "apps": {"g1": {"id": "g1", "name": "Mail", "scoreSeconds": 120.5, "partial": false}}}]
    })");
}

TEST(BatteryArchiveEmpty, EncodesAsVersionAndThreeEmptyLists) {
    BatteryArchive archive;
    // Parsed values are compared instead of text, so key order and spacing do not matter.
    EXPECT_EQ(nlohmann::json::parse(encode(archive)),
              nlohmann::json::parse(R"({"version":1,"points":[],"health":[],"sessions":[]})"));
}

TEST(BatteryArchiveEmpty, PrunesToItself) {
    BatteryArchive archive;
    archive.prune(now);
    EXPECT_EQ(archive, BatteryArchive{});
}

// Retention is the same shape for all three lists: an age window, then a cap
// that keeps the newest entries.
struct RetentionKind {
    const char *name;
    // In seconds; a record of exactly this age is still kept.
    double maxAge;
    std::size_t limit;
    // Appends one record whose age is judged by the given date.
    void (*add)(BatteryArchive &, Date);
    // Returns the judged dates in stored order, so tests can compare both what was kept and how it
    // is arranged.
    std::vector<double> (*dates)(const BatteryArchive &);
};

// The ages are 7, 365 and 30 days. These numbers restate the limits that prune applies, so a
// change there needs the same change here.
const RetentionKind retentionKinds[] = {
    {"Points", 604800, 12000,
     [](BatteryArchive &archive, Date date) {
         archive.points.push_back({date, 50, BatteryState::onBattery, std::nullopt, Uuid{}});
     },
     [](const BatteryArchive &archive) {
         std::vector<double> dates;
         for (const BatteryPoint &point : archive.points)
             dates.push_back(point.date.secondsSince2001);
         return dates;
     }},
    {"Health", 31536000, 366,
     [](BatteryArchive &archive, Date date) {
         archive.health.push_back({date, 90, std::nullopt});
     },
     [](const BatteryArchive &archive) {
         std::vector<double> dates;
         for (const BatteryHealthPoint &point : archive.health)
             dates.push_back(point.date.secondsSince2001);
         return dates;
     }},
    // A session's age counts from its end.
    {"Sessions", 2592000, 30,
     [](BatteryArchive &archive, Date date) { archive.sessions.emplace_back(date - 60, date); },
     [](const BatteryArchive &archive) {
         std::vector<double> dates;
         for (const BatterySession &session : archive.sessions)
             dates.push_back(session.end.secondsSince2001);
         return dates;
     }},
};

// GoogleTest finds this function by the argument's namespace and uses it to print the parameter.
// Without it, messages would show the raw bytes of the struct.
void PrintTo(const RetentionKind &kind, std::ostream *out) {
    *out << kind.name;
}

class BatteryArchiveRetention : public testing::TestWithParam<RetentionKind> {};

TEST_P(BatteryArchiveRetention, KeepsOnlyRecordsWithinTheAgeWindow) {
    const RetentionKind &kind = GetParam();
    struct Case {
        const char *label;
        double age;
        bool kept;
    };
    // The window is closed at both ends: an age of 0 and the maximum age both stay. A record from
    // the future is dropped as well, and so is one whose date is not a number, although each
    // comparison with such a date is false.
    const Case cases[] = {
        {"dated now", 0, true},
        {"exactly the maximum age", kind.maxAge, true},
        {"a millisecond past the maximum age", kind.maxAge + 0.001, false},
        {"one second in the future", -1, false},
        {"not a number", kNaN, false},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.label);
        BatteryArchive archive;
        // The age is subtracted, so an age of -1 gives a date one second after now.
        kind.add(archive, now - test.age);
        archive.prune(now);
        EXPECT_EQ(kind.dates(archive).size(), test.kept ? 1u : 0u);
    }
}

TEST_P(BatteryArchiveRetention, CapKeepsTheLastEntriesInOrder) {
    const RetentionKind &kind = GetParam();
    // Runs once exactly at the cap, where nothing may go, and once a single entry above it.
    for (std::size_t count : {kind.limit, kind.limit + 1}) {
        SCOPED_TRACE(count);
        BatteryArchive archive;
        // Dates run from now - count up to now - 1, oldest first. Even 12001 points span only
        // 12001 seconds, far less than 7 days, so the age window removes nothing and the cap alone
        // is tested.
        for (std::size_t index = 0; index < count; ++index)
            kind.add(archive, now - static_cast<double>(count - index));
        std::vector<double> before = kind.dates(archive);
        archive.prune(now);
        // The expected list is the last limit dates. With 31 sessions, the one that ended at now -
        // 31 goes and the other 30 stay in order.
        EXPECT_EQ(kind.dates(archive),
                  std::vector<double>(before.end() - static_cast<std::ptrdiff_t>(kind.limit), before.end()));
    }
}

TEST_P(BatteryArchiveRetention, AgeWindowAppliesBeforeTheCap) {
    // With the cap first, the too-old and future entries would take two places
    // and one acceptable entry would be lost.
    const RetentionKind &kind = GetParam();
    BatteryArchive archive;
    // The list ends up with limit + 2 entries. For sessions that is 32: a cap applied first would
    // remove the too-old one and one good one, then the age check would remove the future one and
    // leave 29 instead of 30.
    kind.add(archive, now - (kind.maxAge + 1));
    std::vector<double> acceptable;
    for (std::size_t index = 0; index < kind.limit; ++index) {
        Date date = now - static_cast<double>(kind.limit - index);
        kind.add(archive, date);
        acceptable.push_back(date.secondsSince2001);
    }
    kind.add(archive, now + 1);
    archive.prune(now);
    // Exact equality also shows that the cap, once the two outer entries are gone, is met but not
    // exceeded.
    EXPECT_EQ(kind.dates(archive), acceptable);
}

TEST_P(BatteryArchiveRetention, KeepsAppendOrderOfUnsortedEntries) {
    const RetentionKind &kind = GetParam();
    BatteryArchive archive;
    // The dates are neither rising nor falling, so a prune that sorted the list either way would
    // be noticed.
    for (double age : {10.0, 30.0, 20.0})
        kind.add(archive, now - age);
    std::vector<double> before = kind.dates(archive);
    archive.prune(now);
    EXPECT_EQ(kind.dates(archive), before);
}

// The name becomes the end of the test name, as in KeepsOnlyRecordsWithinTheAgeWindow/Points, so
// each kind's name must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(BatteryArchive, BatteryArchiveRetention, testing::ValuesIn(retentionKinds),
                         [](const testing::TestParamInfo<RetentionKind> &info) { return info.param.name; });

// Both sessions start 40 days ago, outside the 30-day window, so judging by the start would drop
// both. Judging by the end drops the first, which ends in the future, and keeps the second.
TEST(BatteryArchiveSessionRetention, JudgesBySessionEndNotStart) {
    BatteryArchive archive;
    archive.sessions.emplace_back(now - 40 * 86400.0, now + 1);       // still running past now
    archive.sessions.emplace_back(now - 40 * 86400.0, now - 86400.0); // long, ended yesterday
    // The id is taken before pruning, because the removal of the first session moves this one to
    // index 0.
    Uuid kept = archive.sessions[1].id;
    archive.prune(now);
    ASSERT_EQ(archive.sessions.size(), 1u);
    EXPECT_EQ(archive.sessions[0].id, kept);
}

TEST(BatteryArchiveSession, NewSessionsGetDistinctRandomIds) {
    BatterySession first(now - 60, now, 80.0, 70.0);
    BatterySession second(now - 60, now);
    EXPECT_NE(first.id, second.id);
    EXPECT_NE(first.id, Uuid{});
    // Observed time starts at zero although the session spans 60 seconds: it is not derived from
    // start and end.
    EXPECT_EQ(first.observedSeconds, 0);
    EXPECT_TRUE(first.apps.empty());
    EXPECT_EQ(first.startCharge, 80.0);
    EXPECT_EQ(first.endCharge, 70.0);
    EXPECT_FALSE(second.startCharge.has_value());
}

TEST(BatteryArchiveSession, Drop) {
    struct Case {
        const char *label;
        std::optional<double> start, end, drop;
    };
    // The drop is start minus end, 80 - 72.5 = 7.5. A rise gives no value rather than zero or a
    // negative number, while an unchanged charge gives a real 0. A charge that is not a number
    // also gives no value; a NaN result would fail here, since it is not equal to anything.
    const Case cases[] = {
        {"charge fell", 80, 72.5, 7.5},
        {"charge rose", 80, 81, std::nullopt},
        {"charge unchanged", 80, 80, 0.0},
        {"start absent", std::nullopt, 72.5, std::nullopt},
        {"end absent", 80, std::nullopt, std::nullopt},
        {"start not a number", kNaN, 72.5, std::nullopt},
        {"end not a number", 80, kNaN, std::nullopt},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.label);
        EXPECT_EQ(BatterySession(now - 60, now, test.start, test.end).drop(), test.drop);
    }
}

TEST(BatteryArchiveImpact, Average) {
    struct Case {
        const char *label;
        double over;
        std::optional<double> average;
    };
    // Only a positive duration has an average. Zero would otherwise divide to infinity, and a
    // negative one would turn the sign of the score.
    const Case cases[] = {
        {"ten seconds", 10, 2.5},
        {"zero seconds", 0, std::nullopt},
        {"negative seconds", -10, std::nullopt},
        {"not a number", kNaN, std::nullopt},
    };
    // A score of 25 over 10 seconds gives 2.5, which a double holds exactly, so plain equality is
    // enough.
    BatteryAppImpact impact{"g1", "Mail", 25, false};
    for (const Case &test : cases) {
        SCOPED_TRACE(test.label);
        EXPECT_EQ(impact.average(test.over), test.average);
    }
}

TEST(BatteryArchiveImpact, RankedApps) {
    struct App {
        const char *key;
        const char *name;
        double score;
    };
    struct Case {
        const char *label;
        std::vector<App> apps; // map keys chosen so key order differs from rank order
        std::vector<std::string> rankedKeys;
    };
    // Ranking goes by falling score, then by name in composed order, then by the existing key
    // order. In the first case g2 leads with 50, and g3 precedes g1 at 30 because "a" sorts before
    // "b". Scores that are not numbers need a rule of their own, as comparing them directly gives
    // no consistent order: they come after even -5, and among themselves go by name.
    const Case cases[] = {
        {"higher score first, then name", {{"g1", "b", 30}, {"g2", "a", 50}, {"g3", "a", 30}}, {"g2", "g3", "g1"}},
        {"not-a-number scores last",
         {{"g1", "a", kNaN}, {"g2", "z", 10}, {"g3", "m", -5}, {"g4", "b", kNaN}},
         {"g2", "g3", "g1", "g4"}},
        {"upper case before lower case", {{"g1", "a", 30}, {"g2", "B", 30}}, {"g2", "g1"}},
        // Decomposed e + U+0301 composes to U+00E9, which sorts after "f".
        {"names compared after composition", {{"g1", "e\u0301", 30}, {"g2", "f", 30}}, {"g2", "g1"}},
        {"equal score and name keep their order", {{"g1", "x", 30}, {"g2", "x", 30}}, {"g1", "g2"}},
        {"nothing dropped", {}, {}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.label);
        // The map iterates by key, so each case starts in the order g1, g2 and so on, however its
        // table row is written.
        std::map<std::string, BatteryAppImpact> apps;
        for (const App &app : test.apps)
            apps.emplace(app.key, BatteryAppImpact{app.key, app.name, app.score, false});
        BatterySession session(Uuid{}, now - 60, now, std::nullopt, std::nullopt, 60, apps);
        std::vector<std::string> keys;
        // Each impact was given its map key as id, so the ids show the ranked keys.
        for (const BatteryAppImpact &impact : session.rankedApps())
            keys.push_back(impact.id);
        EXPECT_EQ(keys, test.rankedKeys);
    }
}

TEST(BatteryArchiveJson, RoundTripIsExactAndStable) {
    BatteryArchive archive = populatedArchive();
    std::string text = encode(archive);
    BatteryArchive decoded = decode(nlohmann::json::parse(text));
    // The two checks catch different faults: this one a value that changed on the way, the next
    // one text that differs when the same data is written again.
    EXPECT_EQ(decoded, archive);
    EXPECT_EQ(encode(decoded), text);
}

TEST(BatteryArchiveJson, WritesFieldsInFileForm) {
    nlohmann::json json = nlohmann::json::parse(encode(populatedArchive()));
    const nlohmann::json &point = json["points"][0];
    EXPECT_TRUE(point["date"].is_number());
    // The fraction .125 is exact in binary, so the comparison needs no tolerance.
    EXPECT_EQ(point["date"].get<double>(), 699999000.125);
    EXPECT_EQ(point["state"], "onBattery");
    EXPECT_EQ(point["segment"], "0F8E3D2C-1A2B-4C3D-8E9F-A0B1C2D3E4F5");
    EXPECT_EQ(json["health"][0]["cycles"], 412);
    const nlohmann::json &session = json["sessions"][0];
    EXPECT_EQ(session["id"], "A0A0A0A0-B1B1-4C2C-8D3D-E4E4E4E4E4E4");
    // Both sides are parsed, so it does not matter whether the writer escapes the accented letter
    // or writes it as UTF-8.
    EXPECT_EQ(session["apps"]["g2"],
              nlohmann::json::parse(R"({"id":"g2","name":"Caf\u00e9 \"Bar\"","scoreSeconds":0.5,"partial":true})"));
}

TEST(BatteryArchiveJson, StatesUseTheirRawNames) {
    struct Case {
        BatteryState state;
        const char *raw;
    };
    const Case cases[] = {{BatteryState::onBattery, "onBattery"},
                          {BatteryState::charging, "charging"},
                          {BatteryState::charged, "charged"},
                          {BatteryState::pluggedIn, "pluggedIn"}};
    // Each state is checked in both directions, so a name changed in the writer alone or in the
    // reader alone fails.
    for (const Case &test : cases) {
        SCOPED_TRACE(test.raw);
        BatteryArchive archive;
        archive.points.push_back({now, 50, test.state, std::nullopt, Uuid{}});
        nlohmann::json json = nlohmann::json::parse(encode(archive));
        EXPECT_EQ(json["points"][0]["state"], test.raw);
        EXPECT_EQ(decode(json).points.at(0).state, test.state);
    }
}

TEST(BatteryArchiveJson, AbsentOptionalsAreLeftOutAndReadBackAbsent) {
    BatteryArchive archive;
    archive.points.push_back({now, 50, BatteryState::onBattery, std::nullopt, Uuid{}});
    archive.health.push_back({now, 90, std::nullopt});
    archive.sessions.push_back(BatterySession(now - 60, now));
    nlohmann::json json = nlohmann::json::parse(encode(archive));
    // An absent value leaves its key out instead of writing null, although the reader takes null
    // for these keys too.
    EXPECT_FALSE(json["points"][0].contains("watts"));
    EXPECT_FALSE(json["health"][0].contains("cycles"));
    EXPECT_FALSE(json["sessions"][0].contains("startCharge"));
    EXPECT_FALSE(json["sessions"][0].contains("endCharge"));
    EXPECT_EQ(decode(json), archive);
}

TEST(BatteryArchiveJson, NonFiniteNumbersFailTheEncoding) {
    struct Case {
        const char *label;
        // A plain function pointer suffices because the lambdas capture nothing.
        void (*spoil)(BatteryArchive &);
    };
    // JSON has no form for NaN or infinity, and the JSON library would print them as null. For
    // watts that null would read back as absent, and for charge it would make the file unreadable,
    // so the writer has to throw instead.
    const Case cases[] = {
        {"point watts", [](BatteryArchive &a) { a.points[0].watts = kNaN; }},
        {"point charge", [](BatteryArchive &a) { a.points[0].charge = inf; }},
        {"point date", [](BatteryArchive &a) { a.points[0].date = Date{kNaN}; }},
        {"health capacity", [](BatteryArchive &a) { a.health[0].capacity = kNaN; }},
        {"session start charge", [](BatteryArchive &a) { a.sessions[0].startCharge = -inf; }},
        {"session observed seconds", [](BatteryArchive &a) { a.sessions[0].observedSeconds = kNaN; }},
        {"session end", [](BatteryArchive &a) { a.sessions[0].end = Date{inf}; }},
        {"impact score", [](BatteryArchive &a) { a.sessions[0].apps.at("g1").scoreSeconds = inf; }},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.label);
        // A new archive for each case keeps exactly one number spoiled at a time.
        BatteryArchive archive = populatedArchive();
        test.spoil(archive);
        // The error comes while the JSON value is built, before there is any text to save.
        EXPECT_THROW(archive.toJson(JsonWriter()), JsonError);
    }
}

TEST(BatteryArchiveJson, ReadsLenientButValidForms) {
    // Four kinds of leniency are mixed here: unknown keys at every level, null for optional
    // values, a whole number written as 3.0 for cycles, and UUIDs in lower case.
    nlohmann::json json = nlohmann::json::parse(R"({
        "version": 1, "comment": "ignored",
        "points": [{"date": 700000000, "charge": 80, "state": "charging", "watts": null,
                    "segment": "0f8e3d2c-1a2b-4c3d-8e9f-a0b1c2d3e4f5", "extra": [1, 2]}],
        "health": [{"date": 700000000.5, "capacity": 91, "cycles": 3.0},
                   {"date": 700000001, "capacity": 90, "cycles": null}],
        "sessions": [{"id": "a0a0a0a0-b1b1-4c2c-8d3d-e4e4e4e4e4e4", "start": 699999000, "end": 700000000,
                      "startCharge": null, "endCharge": null, "observedSeconds": 900, "unknown": {},
                      "apps": {"g1": {"id": "g1", "name": "Mail", "scoreSeconds": 120, "partial": true,
                                      "more": null}}}]
    })");
    BatteryArchive decoded = decode(json);

    BatteryArchive expected;
    Uuid segment = uuid("0F8E3D2C-1A2B-4C3D-8E9F-A0B1C2D3E4F5");
    expected.points = {{Date{700000000}, 80, BatteryState::charging, std::nullopt, segment}};
    expected.health = {{Date{700000000.5}, 91, 3}, {Date{700000001}, 90, std::nullopt}};
    expected.sessions = {BatterySession(uuid("A0A0A0A0-B1B1-4C2C-8D3D-E4E4E4E4E4E4"), Date{699999000}, Date{700000000},
                                        std::nullopt, std::nullopt, 900, {{"g1", {"g1", "Mail", 120, true}}})};
    EXPECT_EQ(decoded, expected);

    // Lower-case UUIDs are written back in upper case.
    nlohmann::json written = nlohmann::json::parse(encode(decoded));
    EXPECT_EQ(written["points"][0]["segment"], "0F8E3D2C-1A2B-4C3D-8E9F-A0B1C2D3E4F5");
    EXPECT_EQ(written["sessions"][0]["id"], "A0A0A0A0-B1B1-4C2C-8D3D-E4E4E4E4E4E4");
}

// Shows that the unspoiled file decodes, so in the next test a failure comes from the spoiled key
// and not from the base file.
TEST(BatteryArchiveJson, ValidFileDecodes) {
    BatteryArchive archive = decode(validFile());
    EXPECT_EQ(archive.points.size(), 1u);
    EXPECT_EQ(archive.health.at(0).cycles, 412);
    EXPECT_EQ(archive.sessions.at(0).apps.at("g1").scoreSeconds, 120.5);
}

TEST(BatteryArchiveJson, DecodingFailsNamingTheKey) {
    struct Case {
        const char *label;
        const char *pointer;                 // the key to spoil
        // A nullptr in the table becomes a JSON null, which is a present value: the key stays and
        // holds null. Only std::nullopt removes it.
        std::optional<nlohmann::json> value; // absent: remove the key
        // Names the same key as pointer, but with list indexes in brackets and dots between names.
        const char *path;
    };
    const std::string shortUuid = "0F8E3D2C-1A2B-4C3D-8E9F-A0B1C2D3E4F"; // 35 characters
    // Several cases sit just beyond a form accepted above: cycles of 3.5 against 3.0, and a null
    // charge against null watts. The value 1e30 is whole but too large for an integer, and 0 is
    // not taken as false. A missing key is reported by the path it would have had.
    const Case cases[] = {
        {"missing observedSeconds", "/sessions/0/observedSeconds", std::nullopt, "sessions[0].observedSeconds"},
        {"missing partial", "/sessions/0/apps/g1/partial", std::nullopt, "sessions[0].apps.g1.partial"},
        {"null scoreSeconds", "/sessions/0/apps/g1/scoreSeconds", nullptr, "sessions[0].apps.g1.scoreSeconds"},
        {"missing apps", "/sessions/0/apps", std::nullopt, "sessions[0].apps"},
        {"missing points", "/points", std::nullopt, "points"},
        {"null charge", "/points/0/charge", nullptr, "points[0].charge"},
        {"charge as text", "/points/0/charge", "80", "points[0].charge"},
        {"unknown state", "/points/0/state", "foo", "points[0].state"},
        {"state in other case", "/points/0/state", "OnBattery", "points[0].state"},
        {"fractional cycles", "/health/0/cycles", 3.5, "health[0].cycles"},
        {"cycles out of range", "/health/0/cycles", 1e30, "health[0].cycles"},
        {"35-character segment", "/points/0/segment", shortUuid, "points[0].segment"},
        {"segment without hyphens", "/points/0/segment", "0F8E3D2C1A2B4C3D8E9FA0B1C2D3E4F5", "points[0].segment"},
        {"braced session id", "/sessions/0/id", "{A0A0A0A0-B1B1-4C2C-8D3D-E4E4E4E4E4E}", "sessions[0].id"},
        {"watts as text", "/points/0/watts", "-7.5", "points[0].watts"},
        {"startCharge as text", "/sessions/0/startCharge", "85", "sessions[0].startCharge"},
        {"partial as number", "/sessions/0/apps/g1/partial", 0, "sessions[0].apps.g1.partial"},
        {"name as number", "/sessions/0/apps/g1/name", 7, "sessions[0].apps.g1.name"},
        {"fractional version", "/version", 1.5, "version"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.label);
        nlohmann::json json = validFile();
        nlohmann::json::json_pointer pointer(test.pointer);
        // This asks whether the optional holds a value, not what the JSON is, so a JSON null is
        // assigned here. Removal goes through the parent object, which for "/points" is the root.
        if (test.value)
            json[pointer] = *test.value;
        else
            json[pointer.parent_pointer()].erase(pointer.back());
        // If the spoiled file decodes after all, the marker is compared with the path and the case
        // fails.
        EXPECT_EQ(decodeFailurePath(json), test.path);
    }
}

} // namespace
} // namespace caldrix
