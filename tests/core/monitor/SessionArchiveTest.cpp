/*
 * Checks how a SessionArchive is written to JSON, read back, fitted to a byte limit and pruned by
 * age. Small builders produce lineage entries, history records and whole archives, and raw JSON
 * strings cover input that the encoder would not write. The coding tests mostly compare a decoded
 * archive with the one that was encoded, so they depend on equality covering the data they set.
 * The pruning tests pass the current time in rather than reading a clock, which lets them test
 * both sides of the seven-day limit.
 */
#include "core/monitor/SessionArchive.h"

#include "core/base/Json.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

namespace caldrix {
namespace {

// Seven days in seconds, 7 * 86400, because adding a number to a Date or subtracting one moves it
// by seconds.
constexpr double week = 604800;
// The quarter second is exact in binary, so now - week is exactly 759395200.25 and a date on the
// limit compares equal instead of being off by rounding.
const Date now{760'000'000.25};

// The parse result is dereferenced unchecked, so the text must be a well-formed UUID.
Uuid fixedUuid(const char *text) {
    return *Uuid::parse(text);
}

// The pid is also added to the start value, so entries with different pids differ in both parts of
// their identity: pid 10 starts at 1700000000123466, pid 11 one higher. The origin is the same for
// all entries.
SavedLineage lineageEntry(std::int32_t pid, Date lastSeen, std::optional<Date> exitedAt = std::nullopt) {
    return {{1'700'000'000, pid, 1'700'000'000'123'456ULL + static_cast<std::uint64_t>(pid)},
            {"Claude",
             {1'700'000'000, 7, 1'699'999'000'000'000ULL},
             Confidence::observed,
             "spawned by the agent",
             exitedAt},
            lastSeen};
}

// Each record gets the same id, so tests that build several tell them apart by title or date.
HistoryRecord record(Date date, const char *title = "Stopped Vite") {
    return {fixedUuid("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"), date, title, "3 processes"};
}

// Covers the cases a round trip could lose: a lineage entry with and one without an exit date,
// fractional dates, a lower-case UUID, an empty detail, keys with punctuation, and both ends of
// the signed 64-bit range, which would not survive a detour through double.
SessionArchive populated() {
    SessionArchive archive;
    archive.lineage = {lineageEntry(10, Date{759'999'000.125}, Date{759'999'500.5}),
                       lineageEntry(11, Date{759'999'001.75})};
    archive.actions = {
        {fixedUuid("ab0c9d8e-1f2a-4b3c-9d4e-5f6a7b8c9d0e"), Date{759'999'999.999}, "Stopped Vite", "2 processes"},
        {fixedUuid("00000000-0000-4000-8000-000000000001"), Date{759'000'000}, "Ignored", ""}};
    archive.ignored = {{"cpu:app:editor:4000", Date{759'999'900.0625}}, {"duplicate:1:2:3;1:4:5", Date{1}}};
    archive.roastChoices = {{"deck.a", 3},
                            {"deck.b", -2},
                            {"deck.max", std::numeric_limits<std::int64_t>::max()},
                            {"deck.min", std::numeric_limits<std::int64_t>::min()}};
    return archive;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t occurrences(const std::string &text, const std::string &part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// ---------------------------------------------------------------- coding

TEST(SessionArchiveCodingTest, DecodesTheEmptyFile) {
    EXPECT_EQ(SessionArchive::decode(R"({"lineage":[],"actions":[],"ignored":{},"roastChoices":{}})"),
              SessionArchive());
}

TEST(SessionArchiveCodingTest, IgnoresUnknownKeys) {
    EXPECT_EQ(SessionArchive::decode(R"({"lineage":[],"actions":[],"ignored":{},"roastChoices":{},"version":2})"),
              SessionArchive());
}

TEST(SessionArchiveCodingTest, EncodesTheEmptyArchiveWithAllFourKeys) {
    // Comparing parsed documents leaves key order and spacing out of this check.
    nlohmann::json written = nlohmann::json::parse(SessionArchive().encode());
    EXPECT_EQ(written, nlohmann::json::parse(R"({"lineage":[],"actions":[],"ignored":{},"roastChoices":{}})"));
}

TEST(SessionArchiveCodingTest, AMissingTopLevelKeyFailsNamingIt) {
    // The document is rebuilt for each key, so exactly one key is absent at a time and the
    // reported path can only be that key.
    for (const char *key : {"lineage", "actions", "ignored", "roastChoices"}) {
        nlohmann::json document =
            nlohmann::json::parse(R"({"lineage":[],"actions":[],"ignored":{},"roastChoices":{}})");
        document.erase(key);
        try {
            SessionArchive::decode(document.dump());
            // Reached only when decode returns normally, which would otherwise let the loop pass
            // without checking anything.
            ADD_FAILURE() << "decoded without " << key;
        } catch (const JsonError &error) {
            EXPECT_EQ(error.path(), key);
        }
    }
}

TEST(SessionArchiveCodingTest, RoundTripsAPopulatedArchive) {
    SessionArchive archive = populated();
    std::string bytes = archive.encode();
    EXPECT_EQ(SessionArchive::decode(bytes), archive);

    // Written upper-case even when read from lower case.
    EXPECT_NE(bytes.find("\"AB0C9D8E-1F2A-4B3C-9D4E-5F6A7B8C9D0E\""), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("ab0c9d8e"), std::string::npos);
    // Only the entry whose agent exited has the key.
    EXPECT_EQ(occurrences(bytes, "\"exitedAt\""), 1u) << bytes;
    EXPECT_EQ(bytes.find('\n'), std::string::npos);
}

TEST(SessionArchiveCodingTest, WritesTheBytesOfOneWholeDocument) {
    // Written entry by entry, the file must still read as the one document
    // a whole-archive dump gives: keys in order, texts escaped alike.
    SessionArchive archive = populated();
    // The added texts need care when entries are written by hand: a quote, a backslash and a tab
    // in a key, non-ASCII characters, a line break, and a control character that JSON allows only
    // in escaped form.
    archive.ignored["quote\"back\\slash\ttab"] = Date{1};
    archive.ignored["\u00e9t\u00e9 \U0001F525"] = Date{2};
    archive.roastChoices["line\nbreak"] = -3;
    archive.actions.push_back(record(Date{3}));
    archive.actions.back().title = "\u2068Vite\u2069 \"stopped\"\x01";
    std::string bytes = archive.encode();
    // nlohmann::json keeps object keys sorted and dump() without an indent writes no whitespace,
    // so equal bytes prove that key order, separators, escapes and number format all match the
    // library's.
    EXPECT_EQ(nlohmann::json::parse(bytes).dump(), bytes);
    EXPECT_EQ(SessionArchive::decode(bytes), archive);
}

// An archive of 200 attributions, 100 actions and 100 ignored findings, each
// dated by its index: the higher, the newer.
SessionArchive crowded() {
    SessionArchive archive;
    // 7 and 200 share no factor, so (index * 7) % 200 takes each value from 0 to 199 once: 0, 7,
    // 14, and later 203 % 200 = 3. Trimming that merely cut from one end of the list would
    // therefore keep the wrong entries.
    for (int index = 0; index < 200; ++index) // written out of date order
        archive.lineage.push_back(lineageEntry(1000 + (index * 7) % 200, Date{static_cast<double>((index * 7) % 200)}));
    for (int index = 99; index >= 0; --index)
        archive.actions.push_back(record(Date{static_cast<double>(index)}));
    // The map sorts its keys as text, putting "cpu:10" before "cpu:2", so its order is not date
    // order either.
    for (int index = 0; index < 100; ++index)
        archive.ignored["cpu:" + std::to_string(index)] = Date{static_cast<double>(index)};
    archive.roastChoices = {{"deck", 1}};
    return archive;
}

TEST(SessionArchiveCodingTest, WithinACapTheOldestGoFirstAndTheFileStaysReadable) {
    SessionArchive whole = crowded();
    std::size_t full = whole.encode().size();
    // Size of the same archive with no attributions. A cap below it can be met only by dropping
    // actions as well, which makes the third case independent of how long one entry is.
    std::size_t withoutLineage = [&] {
        SessionArchive copy = whole;
        copy.lineage.clear();
        return copy.encode().size();
    }();
    struct Case {
        const char *name;
        std::size_t cap;
    };
    // Caps shrink from case to case, so trimming reaches further into the archive each time. The
    // empty document takes 58 bytes: 120 leaves space for very little, and 10 is less than any
    // readable file needs.
    for (Case c : {Case{"room to spare", full}, Case{"some attributions", full - 2000},
                   Case{"every attribution and some actions", withoutLineage - 500}, Case{"almost nothing", 120},
                   Case{"less than an empty file", 10}}) {
        SCOPED_TRACE(c.name);
        // encodeWithin trims the archive it is called on, so each case starts from a new one,
        // while whole stays untouched for comparison.
        SessionArchive archive = crowded();
        std::string bytes = archive.encodeWithin(c.cap);
        EXPECT_EQ(SessionArchive::decode(bytes), archive) << "the bytes are the archive as trimmed";
        // No valid document fits a cap smaller than the empty archive, so there only the
        // readability check above applies.
        if (c.cap >= SessionArchive().encode().size()) {
            EXPECT_LE(bytes.size(), c.cap);
        }
        if (c.cap == full) {
            EXPECT_EQ(archive, whole);
            continue;
        }
        // What stays is the newest of each kind; actions go only once no attribution is left.
        auto newestKept = [](auto dates, std::size_t total) {
            // Dates of each kind run from 0 to total - 1 without repeats. If 150 of 200 remain and
            // the oldest is 50, they must be exactly 50 to 199. Any older survivor would lower the
            // front and fail.
            std::sort(dates.begin(), dates.end());
            return dates.empty() || dates.front() == Date{static_cast<double>(total - dates.size())};
        };
        std::vector<Date> lineageDates, actionDates, ignoredDates;
        for (const SavedLineage &entry : archive.lineage)
            lineageDates.push_back(entry.lastSeen);
        for (const HistoryRecord &entry : archive.actions)
            actionDates.push_back(entry.date);
        for (const auto &entry : archive.ignored)
            ignoredDates.push_back(entry.second);
        EXPECT_TRUE(newestKept(lineageDates, 200));
        EXPECT_TRUE(newestKept(actionDates, 100));
        EXPECT_TRUE(newestKept(ignoredDates, 100));
        // Together these two checks fix the order of sacrifice: attributions, then actions, then
        // ignored findings. A kind may lose entries only when the one before it is empty.
        if (archive.actions.size() < 100) {
            EXPECT_TRUE(archive.lineage.empty());
        }
        if (archive.ignored.size() < 100) {
            EXPECT_TRUE(archive.actions.empty());
        }
    }
}

TEST(SessionArchiveCodingTest, WritesDatesAsSecondsSince2001) {
    SessionArchive archive;
    archive.ignored["cpu:x"] = Date{12.5};
    nlohmann::json written = nlohmann::json::parse(archive.encode());
    EXPECT_EQ(written["ignored"]["cpu:x"], 12.5);
}

TEST(SessionArchiveCodingTest, ReadsALowerCaseUuid) {
    SessionArchive archive = SessionArchive::decode(
        R"({"lineage":[],"actions":[{"id":"ab0c9d8e-1f2a-4b3c-9d4e-5f6a7b8c9d0e","date":5.5,"title":"t","detail":"d"}],)"
        R"("ignored":{},"roastChoices":{}})");
    ASSERT_EQ(archive.actions.size(), 1u);
    // Ids compare by value, so the case of the text they were parsed from does not matter.
    EXPECT_EQ(archive.actions[0].id, fixedUuid("AB0C9D8E-1F2A-4B3C-9D4E-5F6A7B8C9D0E"));
    EXPECT_EQ(archive.actions[0].date, Date{5.5});
}

TEST(SessionArchiveCodingTest, ReadsAWholeFloatRoastChoice) {
    // 3.0 is accepted because it has no fraction; badFiles() holds 3.5, which must be refused.
    SessionArchive archive =
        SessionArchive::decode(R"({"lineage":[],"actions":[],"ignored":{},"roastChoices":{"deck":3.0,"other":-7}})");
    EXPECT_EQ(archive.roastChoices, (std::map<std::string, std::int64_t>{{"deck", 3}, {"other", -7}}));
}

std::string withLineage(const std::string &entries) {
    return R"({"lineage":[)" + entries + R"(],"actions":[],"ignored":{},"roastChoices":{}})";
}

// Both arguments are pasted in as raw JSON, so callers supply the quotes themselves. That makes it
// possible to put a string where a number belongs.
std::string lineageWith(const std::string &confidence, const std::string &lastSeen) {
    return R"({"identity":{"boot":1,"pid":2,"start":3},"attribution":{"agent":"Claude",)"
           R"("origin":{"boot":1,"pid":1,"start":1},"confidence":)" +
           confidence + R"(,"reason":"r"},"lastSeen":)" + lastSeen + "}";
}

std::string withRoastChoices(const std::string &members) {
    return R"({"lineage":[],"actions":[],"ignored":{},"roastChoices":{)" + members + "}}";
}

// Each file is valid but for one value; none may give a partial archive.
std::vector<std::string> badFiles() {
    // The roast choices probe the integer rule: 1e30 is whole but far out of range, and
    // 9223372036854775808 is one more than the largest signed 64-bit value. The last entries are a
    // wrong top-level type, a truncated document, plain text and no text.
    return {
        // A good entry first: the bad second one must still fail the file.
        withLineage(lineageWith(R"("Observed")", "4.5") +
                    R"(,{"identity":{"boot":1,"pid":2,"start":3},"lastSeen":4.5})"),
        withLineage(lineageWith(R"("Sure")", "4.5")),
        withLineage(lineageWith(R"("Observed")", R"("x")")),
        R"({"lineage":[],"actions":[{"id":"not-a-uuid","date":1,"title":"t","detail":"d"}],"ignored":{},"roastChoices":{}})",
        R"({"lineage":[],"actions":[{"id":"AB0C9D8E-1F2A-4B3C-9D4E-5F6A7B8C9D0E","date":1,"title":"t"}],"ignored":{},"roastChoices":{}})",
        R"({"lineage":[],"actions":[],"ignored":{"a":"yesterday"},"roastChoices":{}})",
        R"({"lineage":[],"actions":[],"ignored":[],"roastChoices":{}})",
        R"({"lineage":{},"actions":[],"ignored":{},"roastChoices":{}})",
        withRoastChoices(R"("deck":3.5)"),
        withRoastChoices(R"("deck":"3")"),
        withRoastChoices(R"("deck":1e30)"),
        withRoastChoices(R"("deck":9223372036854775808)"),
        withRoastChoices(R"("ok":1,"deck":true)"),
        "[]",
        R"({"lineage":[],"actions":[],)",
        "not json at all",
        "",
    };
}

class SessionArchiveBadFileTest : public ::testing::TestWithParam<std::string> {};

TEST_P(SessionArchiveBadFileTest, FailsAsAWhole) {
    // Syntax errors and wrongly shaped documents must both surface as JsonError, so a caller needs
    // to handle just one type.
    EXPECT_THROW(SessionArchive::decode(GetParam()), JsonError);
}

INSTANTIATE_TEST_SUITE_P(SessionArchive, SessionArchiveBadFileTest, ::testing::ValuesIn(badFiles()));

TEST(SessionArchiveCodingTest, ANonFiniteDateFailsTheEncoding) {
    // JSON has no form for NaN or infinity, and nlohmann::json would write null, which could not
    // be read back as a date. An action date, an ignored date and the optional exit date are each
    // tried alone.
    SessionArchive withAction;
    withAction.actions = {record(Date{std::nan("")})};
    EXPECT_THROW(withAction.encode(), JsonError);

    SessionArchive withIgnored;
    withIgnored.ignored["x"] = Date{std::numeric_limits<double>::infinity()};
    EXPECT_THROW(withIgnored.encode(), JsonError);

    SessionArchive withExit;
    withExit.lineage = {lineageEntry(10, Date{1}, Date{std::nan("")})};
    EXPECT_THROW(withExit.encode(), JsonError);
}

// ---------------------------------------------------------------- pruning

TEST(SessionArchivePruneTest, KeepsActionsAndIgnoredUpToExactlySevenDays) {
    SessionArchive archive;
    // The limit is inclusive: exactly seven days is kept, one millisecond more is dropped. "late"
    // comes after "old" to show that survivors keep their list order.
    archive.actions = {record(now, "new"), record(now - week, "edge"), record(now - week - 0.001, "old"),
                       record(now - week + 1, "late")};
    archive.ignored = {{"edge", now - week}, {"old", now - week - 0.001}, {"new", now}};

    archive.prune(now, {});

    ASSERT_EQ(archive.actions.size(), 3u);
    EXPECT_EQ(archive.actions[0].title, "new");
    EXPECT_EQ(archive.actions[1].title, "edge");
    EXPECT_EQ(archive.actions[2].title, "late");
    EXPECT_EQ(archive.ignored, (std::map<std::string, Date>{{"edge", now - week}, {"new", now}}));
}

TEST(SessionArchivePruneTest, KeepsLineageOfLiveProcessesHoweverOld) {
    SavedLineage liveOld = lineageEntry(10, now - 30 * 86400.0);
    SavedLineage deadOld = lineageEntry(11, now - 30 * 86400.0);
    SavedLineage deadEdge = lineageEntry(12, now - week);
    SavedLineage deadJustOver = lineageEntry(13, now - week - 0.001);
    SavedLineage deadRecent = lineageEntry(14, now - 60);
    SessionArchive archive;
    archive.lineage = {deadRecent, liveOld, deadOld, deadEdge, deadJustOver};

    // The second argument lists the identities still running. liveOld and deadOld are equally old,
    // so only that list can explain why one stays.
    archive.prune(now, {liveOld.identity});

    EXPECT_EQ(archive.lineage, (std::vector<SavedLineage>{deadRecent, liveOld, deadEdge}));
}

TEST(SessionArchivePruneTest, ClearsRoastChoicesOnlyPastFiveHundred) {
    SessionArchive archive;
    for (int index = 0; index < 500; ++index)
        archive.roastChoices["deck" + std::to_string(index)] = index;
    // prune changes the archive in place, so the 500 choices are pruned on a copy and the original
    // can then grow to 501.
    SessionArchive kept = archive;
    kept.prune(now, {});
    EXPECT_EQ(kept.roastChoices, archive.roastChoices);

    archive.roastChoices["one-more"] = 1;
    archive.prune(now, {});
    // Going past the limit empties the whole map; it is not trimmed back to 500.
    EXPECT_TRUE(archive.roastChoices.empty());
}

TEST(SessionArchiveHistoryRecordTest, MakeGivesAFreshID) {
    HistoryRecord first = HistoryRecord::make(now, "Stopped Vite", "2 processes");
    HistoryRecord second = HistoryRecord::make(now, "Stopped Vite", "2 processes");
    EXPECT_NE(first.id, second.id);
    // A default Uuid would mean that no id had been generated.
    EXPECT_NE(first.id, Uuid());
    EXPECT_EQ(first.date, now);
    EXPECT_EQ(first.title, "Stopped Vite");
    EXPECT_EQ(first.detail, "2 processes");
}

} // namespace
} // namespace caldrix
