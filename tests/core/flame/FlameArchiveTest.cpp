/*
 * Checks that an archive survives being written as JSON and read back, and that a bad document is
 * refused as a whole. Most tests start from fullArchive, encode it, change the parsed JSON or the
 * text, and decode the result. Decoding is lenient about unknown keys, order and odd values, but
 * strict about missing keys, types and integer ranges; there it throws a JsonError whose path
 * names the key. Encoding throws the same error type for values that JSON cannot hold.
 */
#include "core/flame/FlameArchive.h"

#include "core/base/HostTimeZone.h"
#include "core/base/Json.h"
#include "core/base/WallClock.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace caldrix {
namespace {

// One of everything, with values that are easy to lose: fractions, the
// counters' bounds, text that is not ASCII.
FlameArchive fullArchive() {
    // The fractions used here, such as .25, .5 and .75, are sums of powers of two. A double holds
    // them exactly, so a round trip can be compared for plain equality.
    FlameArchive archive;
    archive.started = Date{700'000'000.25};
    archive.timezone = "Europe/Prague";
    archive.metrics = {{"seconds", 1234.5}, {"ghosts", 3}, {"quietBest", 0}};
    archive.unlocked = {{"ghost", Date{700'100'000.5}}, {"first-light", Date{-1.5}}};
    archive.records["app"] = {"app", "Zobrazovač obrázků \U0001F5BC", 31.25, Date{700'000'100}};
    archive.records["fan"] = {"fan", FlameRecord::fanLabel, 4100, Date{700'000'200}};
    FlameDay busy;
    // Dates count seconds from the start of 2001, so this is 2023-03-07 23:00 UTC, midnight in
    // Prague. The quiet day below begins 86,400 s later.
    busy.date = Date{699'922'800};
    busy.seconds = 3600.75;
    busy.peakCPU = 97.5;
    // A double holds whole numbers exactly only up to 2^53, so this counter and trashBytes would
    // come back changed if they ever passed through one.
    busy.stops = std::numeric_limits<std::int64_t>::max();
    busy.ghosts = -2;
    busy.folders = 7;
    busy.trashBytes = std::numeric_limits<std::uint64_t>::max();
    busy.topApp = archive.records["app"];
    FlameDay quiet;
    // The optional fields stay unset on this day; the test of absent fields relies on that.
    quiet.date = Date{700'009'200};
    archive.days = {busy, quiet};
    archive.qualifiedDays = {Date{699'922'800}, Date{600'000'000}};
    archive.cleanupDays = {Date{699'922'800}};
    archive.tools = {"Codex", "Claude Code"};
    archive.inspectedKinds = {"system", "application"};
    archive.creditedStops = {"1700000000:42:1700000001000000", "1700000000:7:1700000000500000"};
    return archive;
}

nlohmann::json parsed(const std::string &text) {
    return nlohmann::json::parse(text);
}

TEST(FlameArchive, NewArchiveIsTwelveEmptyKeys) {
    // A new archive takes its start date from the wall clock and its zone from the host. Both are
    // overridden, since the expected document holds fixed values for them.
    WallClock::Override clock([] { return Date{750'000'000}; });
    HostTimeZone::Override zone("Asia/Tokyo");
    nlohmann::json json = parsed(FlameArchive::init().encode());
    nlohmann::json expected = {{"schema", 1},
                               {"started", 750'000'000.0},
                               {"timezone", "Asia/Tokyo"},
                               {"metrics", nlohmann::json::object()},
                               {"unlocked", nlohmann::json::object()},
                               {"records", nlohmann::json::object()},
                               {"days", nlohmann::json::array()},
                               {"qualifiedDays", nlohmann::json::array()},
                               {"cleanupDays", nlohmann::json::array()},
                               {"tools", nlohmann::json::array()},
                               {"inspectedKinds", nlohmann::json::array()},
                               {"creditedStops", nlohmann::json::array()}};
    // The whole objects are compared, so an additional key fails the test just as a missing one
    // does.
    EXPECT_EQ(json, expected);
}

TEST(FlameArchive, FullArchiveRoundTripsToTheSameBytes) {
    FlameArchive archive = fullArchive();
    std::string bytes = archive.encode();
    FlameArchive decoded = FlameArchive::decode(bytes);
    // Equality shows that nothing is lost in reading. Encoding once more shows that the output
    // depends on the content alone, so an unchanged archive gives an unchanged file.
    EXPECT_EQ(decoded, archive);
    EXPECT_EQ(decoded.encode(), bytes);
    nlohmann::json json = parsed(bytes);
    // This has to be read as an unsigned integer: as a double, 2^64 - 1 would round to 2^64 and
    // the check would prove nothing.
    EXPECT_EQ(json["days"][0]["trashBytes"].get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(json["tools"], nlohmann::json({"Claude Code", "Codex"})) << "sets are written sorted";
    EXPECT_EQ(json["creditedStops"][0], "1700000000:42:1700000001000000") << "the list keeps its order";
}

TEST(FlameArchive, AbsentDayFieldsAreLeftOutAndNullReadsAsAbsent) {
    FlameArchive archive = fullArchive();
    nlohmann::json json = parsed(archive.encode());
    const nlohmann::json &quiet = json["days"][1];
    EXPECT_FALSE(quiet.contains("peakCPU"));
    EXPECT_FALSE(quiet.contains("topApp"));

    // A null for an optional field means the same as leaving the key out. For a required field it
    // is an error, as the timezone row further down shows.
    json["days"][0]["peakCPU"] = nullptr;
    json["days"][0]["topApp"] = nullptr;
    FlameArchive decoded = FlameArchive::decode(json.dump());
    EXPECT_FALSE(decoded.days[0].peakCPU);
    EXPECT_FALSE(decoded.days[0].topApp);
    EXPECT_EQ(decoded.days[1], archive.days[1]);
}

TEST(FlameArchive, ReadingIgnoresUnknownKeysCollapsesSetsAndChecksNothingElse) {
    nlohmann::json json = parsed(fullArchive().encode());
    // In this JSON library a braced list of pairs that begin with a string becomes an object,
    // while a plain list such as {5, 5} below becomes an array.
    json["extra"] = {{"nested", true}};
    json["days"][0]["note"] = "kept nowhere";
    json["qualifiedDays"] = {5, 5};
    json["tools"] = {"Codex", "Codex"};
    json["schema"] = 7;
    json["started"] = 0;
    json["days"] = {json["days"][1], json["days"][0]}; // unsorted stays unsorted
    // Neither the schema number nor the order of the days is judged here; a caller that depends on
    // them has to check them itself.
    FlameArchive decoded = FlameArchive::decode(json.dump());
    EXPECT_EQ(decoded.qualifiedDays, std::set<Date>{Date{5}});
    EXPECT_EQ(decoded.tools, std::set<std::string>{"Codex"});
    EXPECT_EQ(decoded.schema, 7);
    EXPECT_EQ(decoded.started.iso8601(), "2001-01-01T00:00:00Z");
    EXPECT_GT(decoded.days[0].date, decoded.days[1].date);
    nlohmann::json written = parsed(decoded.encode());
    EXPECT_FALSE(written.contains("extra"));
    EXPECT_FALSE(written["days"][1].contains("note"));
}

TEST(FlameArchive, BadDocumentsFailWholeWithThePathOfTheKey) {
    const std::string valid = fullArchive().encode();
    // Replaces the first match in the valid text. A pattern that isn't found is reported, because
    // the case would otherwise test the unchanged document after the encoding's spelling had moved
    // on.
    auto replaced = [&](const std::string &from, const std::string &to) {
        std::string text = valid;
        std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    struct Case {
        std::string name;
        std::string document;
        std::string path;
    };
    // The patterns rely on how the encoder writes values. "ghosts":3.0 can only be the metric,
    // since the busy day's counter is the integer -2. The topApp row turns the old object into the
    // value of an unknown key x, so the text stays valid JSON and just the type is wrong. 2^64
    // still parses, as a floating-point number, so the decoder has to refuse it and can name the
    // key. 1e400 fails in the parser, before any key is known, hence the empty path.
    const Case cases[] = {
        {"no creditedStops", replaced(R"("creditedStops")", R"("creditedStop")"), "creditedStops"},
        {"trashBytes -1", replaced(R"("trashBytes":18446744073709551615)", R"("trashBytes":-1)"), "days[0].trashBytes"},
        {"trashBytes 2^64", replaced(R"("trashBytes":18446744073709551615)", R"("trashBytes":18446744073709551616)"),
         "days[0].trashBytes"},
        {"schema as text", replaced(R"("schema":1)", R"("schema":"1")"), "schema"},
        {"stops 1.5", replaced(R"("stops":9223372036854775807)", R"("stops":1.5)"), "days[0].stops"},
        {"stops 2^63", replaced(R"("stops":9223372036854775807)", R"("stops":9223372036854775808)"), "days[0].stops"},
        {"timezone null", replaced(R"("timezone":"Europe/Prague")", R"("timezone":null)"), "timezone"},
        {"a number beyond a double is no JSON", replaced(R"("started":700000000.25)", R"("started":1e400)"), ""},
        {"metric as text", replaced(R"("ghosts":3.0)", R"("ghosts":"3")"), "metrics.ghosts"},
        {"date in a set as text", replaced(R"("cleanupDays":[699922800.0])", R"("cleanupDays":["x"])"),
         "cleanupDays[0]"},
        {"record without a label", replaced(R"("label":"Fastest measured fan",)", ""), "records.fan.label"},
        {"topApp as a number", replaced(R"("topApp":{)", R"("topApp":5,"x":{)"), "days[0].topApp"},
        {"a set as an object", replaced(R"("inspectedKinds":["application","system"])", R"("inspectedKinds":{"a":1})"),
         "inspectedKinds"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // EXPECT_THROW would show that an error came, but not its path, so the exception is caught
        // by hand.
        try {
            FlameArchive::decode(c.document);
            ADD_FAILURE() << "decoded";
        } catch (const JsonError &error) {
            EXPECT_EQ(error.path(), c.path) << error.what();
        }
    }
}

TEST(FlameArchive, TextThatIsNotJsonFailsWithAnEmptyPath) {
    const std::string valid = fullArchive().encode();
    // An empty text and half a document are not JSON at all. The array is valid JSON, but not an
    // object, so there is no key to name there either.
    for (const std::string &text : {std::string(), valid.substr(0, valid.size() / 2), std::string("[1, 2]")}) {
        try {
            FlameArchive::decode(text);
            ADD_FAILURE() << "decoded " << text;
        } catch (const JsonError &error) {
            EXPECT_EQ(error.path(), "") << error.what();
        }
    }
}

// JSON has no way to write NaN or infinity, and the JSON library writes null for them. For peakCPU
// a null reads back as absent, so without an error the figure would vanish unnoticed.
TEST(FlameArchive, NumberThatIsNotFiniteFailsTheEncoding) {
    FlameArchive metric = fullArchive();
    metric.metrics["seconds"] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(metric.encode(), JsonError);
    FlameArchive peak = fullArchive();
    peak.days[0].peakCPU = std::numeric_limits<double>::infinity();
    EXPECT_THROW(peak.encode(), JsonError);
    FlameArchive text = fullArchive();
    // The byte 0xFF never occurs in UTF-8. The JSON library throws its own exception type when it
    // writes such text, and encode has to turn that into a JsonError for callers that catch
    // nothing else.
    text.tools.insert("bad \xFF byte");
    EXPECT_THROW(text.encode(), JsonError) << "JsonError, never the JSON library's own";
}

} // namespace
} // namespace caldrix
