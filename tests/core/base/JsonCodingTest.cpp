/*
 * Pins how dates, UUIDs and JSON values are converted, mostly through tables of inputs and
 * expected results. Dates count seconds from 2001 and are written as a number or as ISO 8601 text.
 * JsonReader carries the key path along with the value, so that a JsonError can name the place,
 * and JsonWriter refuses numbers that JSON cannot hold. The last tests feed raw text to
 * parseOutsideJson, which accepts numbers too large for a double but limits nesting to
 * outsideJsonDepth.
 */
#include "core/base/Date.h"
#include "core/base/Json.h"
#include "core/base/Uuid.h"
#include "core/base/WallClock.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <set>
#include <string>

namespace caldrix {
namespace {

using nlohmann::json;

TEST(JsonCodingDate, UnixEpochOf2001IsDateZero) {
    EXPECT_EQ(Date::fromUnix(978307200).secondsSince2001, 0);
    EXPECT_EQ(Date{0}.unixSeconds(), 978307200);
    EXPECT_EQ(Date{-978307200}.iso8601(), "1970-01-01T00:00:00Z");
}

TEST(JsonCodingDate, IsoFormRoundsDownToWholeSecondsInUtc) {
    struct Case {
        double seconds;
        const char *text;
    };
    // 86400 * 59 + 3723 passes the 31 days of January and the 28 of February 2001, then 1 h 2 min
    // 3 s, and so lands on 1 March at 01:02:03.
    const Case cases[] = {
        {0, "2001-01-01T00:00:00Z"},
        {0.999, "2001-01-01T00:00:00Z"},
        {-0.5, "2000-12-31T23:59:59Z"}, // down, not toward zero
        {86400 * 59 + 3723, "2001-03-01T01:02:03Z"},
        {820368000, "2026-12-31T00:00:00Z"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(Date{c.seconds}.iso8601(), c.text);
        // The encoding belongs to the writer: this one gives the ISO text, while the default
        // writer after the loop gives the bare seconds with their fraction.
        EXPECT_EQ(JsonWriter(DateEncoding::iso8601).date(Date{c.seconds}), json(c.text));
    }
    EXPECT_EQ(JsonWriter().date(Date{12.5}), json(12.5));
}

TEST(JsonCodingDate, WallClockCanBeReplaced) {
    {
        // The replacement lasts as long as this object, so the block has to end before the real
        // clock can be checked.
        WallClock::Override fixed([] { return Date{42}; });
        EXPECT_EQ(Date::now(), Date{42});
    }
    // 800,000,000 s after the start of 2001 falls in May 2026, so this holds on a machine whose
    // clock is set later than that.
    EXPECT_GT(Date::now().secondsSince2001, 800'000'000) << "the real clock again";
}

TEST(JsonCodingUuid, NewUuidsAreUpperCaseVersionFourAndDistinct) {
    std::set<std::string> seen;
    for (int index = 0; index < 64; ++index) {
        std::string text = Uuid::random().text();
        ASSERT_EQ(text.size(), 36u);
        // Index 14 is the first digit of the third group, which holds the version. Index 19 starts
        // the fourth group, where the variant bits 10 leave only 8, 9, A or B.
        EXPECT_EQ(text[14], '4') << text;
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
        EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos) << text;
        EXPECT_TRUE(seen.insert(text).second);
    }
}

TEST(JsonCodingUuid, ReadsEitherCaseAndNothingElse) {
    const std::string upper = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
    std::optional<Uuid> lower = Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->text(), upper);
    // In order: one digit short, one digit too many, a hyphen moved to the end with the length
    // still 36, a letter that is no hex digit, a brace in place of a digit, and the empty text.
    for (const char *bad : {"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4", "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4DE",
                            "0A1B2C3D4E5F-4A6B-8C7D-9E0F1A2B3C4D-", "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4G",
                            "{A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", ""})
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
}

TEST(JsonCodingReader, ErrorsNameTheKeyPath) {
    json document = json::parse(R"({"sessions":[{"apps":{"g":{"partial":1}}}, {"n": null}]})");
    JsonReader root(document);
    struct Case {
        const char *name;
        std::function<void()> read;
        const char *path;
    };
    // The reads sit in lambdas so that they run inside the try below. The path grows with each
    // step: "sessions", then "sessions[1]", then "sessions[1].n"; a value read at the root has an
    // empty path.
    const Case cases[] = {
        {"missing", [&] { root["version"]; }, "version"},
        {"null is missing", [&] { root["sessions"].elements()[1]["n"]; }, "sessions[1].n"},
        {"wrong type", [&] { root["sessions"].elements()[0]["apps"]["g"]["partial"].boolean(); },
         "sessions[0].apps.g.partial"},
        {"not an array", [&] { root["sessions"].elements()[0]["apps"].elements(); }, "sessions[0].apps"},
        {"root", [&] { root.elements(); }, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.read();
            ADD_FAILURE() << "no error";
        } catch (const JsonError &error) {
            EXPECT_EQ(error.path(), c.path);
        }
    }
}

TEST(JsonCodingReader, OptionalMembersAreAbsentWhenMissingOrNull) {
    json document = json::parse(R"({"a": null, "b": 2.5})");
    JsonReader root(document);
    // The member pointer names the conversion for a value that is there. Null and a missing key
    // both give an empty optional, so the caller cannot tell them apart, but a present value of
    // the wrong type still throws.
    EXPECT_FALSE(root.optional("a", &JsonReader::number));
    EXPECT_FALSE(root.optional("missing", &JsonReader::number));
    EXPECT_EQ(root.optional("b", &JsonReader::number), 2.5);
    EXPECT_THROW(root.optional("b", &JsonReader::text), JsonError) << "present but of the wrong type";
}

TEST(JsonCodingReader, IntegersMustBeIntegralAndInRange) {
    struct Case {
        const char *text;
        std::optional<std::int64_t> int64;
        std::optional<std::int32_t> int32;
    };
    // 3.0 counts as an integer although it is written as a fraction. 4294967296 is 2^32, too wide
    // for int32 only; 9223372036854775808 is 2^63, one past the largest int64, and must throw
    // rather than wrap to a negative number. Booleans and quoted digits are not converted.
    const Case cases[] = {
        {"3", 3, 3},
        {"3.0", 3, 3},
        {"-7", -7, -7},
        {"3.5", std::nullopt, std::nullopt},
        {"1e30", std::nullopt, std::nullopt},
        {"4294967296", 4294967296, std::nullopt},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max(), std::nullopt},
        {"9223372036854775808", std::nullopt, std::nullopt},
        {"true", std::nullopt, std::nullopt},
        {"\"3\"", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        json value = json::parse(c.text);
        JsonReader reader(value, "n");
        if (c.int64)
            EXPECT_EQ(reader.int64(), *c.int64);
        else
            EXPECT_THROW(reader.int64(), JsonError);
        if (c.int32)
            EXPECT_EQ(reader.int32(), *c.int32);
        else
            EXPECT_THROW(reader.int32(), JsonError);
    }
    // This is 2^64 - 1. A double cannot hold it exactly, so the value must not pass through one on
    // its way to uint64.
    json huge = json::parse("18446744073709551615");
    EXPECT_EQ(JsonReader(huge).uint64(), std::numeric_limits<std::uint64_t>::max());
    json negative = json::parse("-1");
    EXPECT_THROW(JsonReader(negative).uint64(), JsonError);
}

TEST(JsonCodingWriter, NonFiniteNumbersFailInsteadOfWritingNull) {
    JsonWriter writer;
    // nlohmann's dump would print NaN and infinity as null, so the writer has to throw before such
    // a value gets into a document.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(writer.number(bad), JsonError);
        EXPECT_THROW(writer.date(Date{bad}), JsonError);
        json object = json::object();
        EXPECT_THROW(writer.optionalNumber(object, "x", bad), JsonError);
    }
    json object = json::object();
    writer.optionalNumber(object, "absent", std::nullopt);
    writer.optionalDate(object, "when", Date{1.25});
    EXPECT_EQ(jsonText(object), R"({"when":1.25})") << "compact, absent keys left out";
}

TEST(OutsideJson, ReadsNumbersBeyondADoublesRangeAsNullOnly) {
    // A double ends near 1.8e308, so 1e400 and -1E+400 have no value, while 1e-400 rounds to 0. In
    // the last key an escaped quote stands before 1e400: a scan that took it for the end of the
    // string would read the rest as a number.
    nlohmann::json value = parseOutsideJson(R"({"a":1e400,"b":[-1E+400,2.5e3,1e-400],"c":"1e400","d\"1e400":7})");
    EXPECT_TRUE(value["a"].is_null());
    EXPECT_TRUE(value["b"][0].is_null());
    EXPECT_EQ(value["b"][1], 2500.0);
    EXPECT_EQ(value["b"][2], 0.0) << "an underflow is a zero, not missing";
    EXPECT_EQ(value["c"], "1e400") << "texts are left alone";
    EXPECT_EQ(value["d\"1e400"], 7);
}

TEST(OutsideJson, RefusesWhatIsNotJsonWithOneDescription) {
    // The fourth text is a string with broken UTF-8, since C3 starts a two-byte sequence and 28
    // cannot continue it. The last one opens 100,000 arrays and must be refused without exhausting
    // the stack.
    for (const std::string &text : {std::string("not json"), std::string("{\"a\":"), std::string("[1,]"),
                                    std::string("\"\xc3\x28\""), std::string(), std::string(100000, '[')}) {
        SCOPED_TRACE(text.substr(0, 20));
        try {
            parseOutsideJson(text);
            ADD_FAILURE() << "no error";
        } catch (const JsonSyntaxError &error) {
            EXPECT_STREQ(error.what(), "The data is not valid JSON.");
        }
    }
    std::string limit = std::string(outsideJsonDepth, '[') + std::string(outsideJsonDepth, ']');
    EXPECT_NO_THROW(parseOutsideJson(limit));
    // Exactly outsideJsonDepth levels are accepted above; the object around the same text adds one
    // more, and that is already too deep.
    EXPECT_THROW(parseOutsideJson("{\"a\":" + limit + "}"), JsonSyntaxError);
    // Brackets in a string, after an escaped quote too, are text.
    std::string brackets = "[\"\\\"" + std::string(2 * outsideJsonDepth, '{') + "\"]";
    // What comes back is the quote without its backslash and then all the braces, twice as many as
    // the limit would allow if they counted as nesting.
    EXPECT_EQ(parseOutsideJson(brackets)[0].get<std::string>(), "\"" + std::string(2 * outsideJsonDepth, '{'));
}

} // namespace
// The densest page shape parses whole (its pace is bench/outside_json's), and
// a dense page does not hide nesting past the limit at its end.
TEST(OutsideJsonLinear, DenseAnswersParseWholeAndDepthIsStillRefused) {
    // The closing bracket is left off so that the same text can either end at once or go on with
    // one more element. The outer array is itself a level, so deep, which would pass alone,
    // reaches outsideJsonDepth + 1 inside it.
    std::string dense = "[";
    for (int index = 0; index < 320'000; ++index)
        dense += index == 0 ? "{}" : ",{}";
    nlohmann::json parsed = parseOutsideJson(dense + "]");
    ASSERT_EQ(parsed.size(), 320'000u);
    EXPECT_TRUE(parsed.back().is_object());
    std::string deep = std::string(outsideJsonDepth, '[') + std::string(outsideJsonDepth, ']');
    EXPECT_THROW(parseOutsideJson(dense + "," + deep + "]"), JsonSyntaxError);
}

} // namespace caldrix
