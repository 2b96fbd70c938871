// Times the export and outbox capture of a full history (90 days, 366 health
// points, 30 sessions, 12,000 charge points) into a new outbox, and the same
// capture again over unchanged archives, against the sqlite3 shell applying
// the same upserts from a generated SQL file in one transaction (WAL,
// synchronous=FULL) to the same schema. Goals: the first capture within 2×
// the shell's time, the unchanged one within 1.5×.

#include "BenchFolder.h"
#include "BenchSupport.h"
#include "core/base/Uuid.h"
#include "core/base/WallClock.h"
#include "core/battery/BatteryHistory.h"
#include "core/cloud/CloudExport.h"
#include "core/cloud/CloudOutbox.h"
#include "core/flame/FlameArchive.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace caldrix;
using namespace caldrix::bench;

// Measures how long exporting two archives and capturing them into an outbox takes, and compares
// it with the sqlite3 shell loading the same items. fullCollection and fullBattery build the
// archives once, and each capture exports them anew inside its timing. writeScript turns one such
// export into SQL before the shell is timed. First captures and shell runs each get a new database
// file, while the unchanged runs share one outbox that already holds everything.
constexpr double now = 1767700000; // seconds since 1970
const std::string scope = "account:device:1";

FlameArchive fullCollection() {
    FlameArchive archive;
    archive.started = Date::fromUnix(now - 120 * 86400.0);
    archive.timezone = "Europe/Prague";
    for (int index = 0; index < 40; ++index)
        archive.metrics["metric" + std::to_string(index)] = index * 1.5;
    // One entry per day, oldest first, from 90 days before now to one day before it.
    for (int index = 0; index < 90; ++index) {
        FlameDay day;
        day.date = Date::fromUnix(now - (90 - index) * 86400.0);
        day.seconds = 3600 + index;
        // Even indexes have no peak, so both the empty and the filled case are exported. Odd ones
        // run from 51.5 (index 1) to 99.5 (index 49), then start again at 51.5 (index 51).
        day.peakCPU = index % 2 ? std::optional<double>(50.5 + index % 50) : std::nullopt;
        day.stops = index % 5;
        day.trashBytes = static_cast<std::uint64_t>(index) << 20;
        archive.days.push_back(day);
        archive.qualifiedDays.insert(day.date);
    }
    archive.tools = {"git", "cargo", "npm", "docker", "make"};
    return archive;
}

BatteryArchive fullBattery() {
    BatteryArchive archive;
    std::vector<Uuid> segments;
    // Random ids differ between runs of the program, but the archive is built only once, so
    // repeated captures see the same ones.
    for (int index = 0; index < 40; ++index)
        segments.push_back(Uuid::random());
    // Points are 50 s apart, so 12,000 of them span just under seven days and the last lies 4,850
    // s before now. Each segment takes 300 points: index 299 is in segment 0, index 300 in segment
    // 1, and 12,000 / 300 uses exactly the 40 made above. Changing one count means changing the
    // others.
    for (int index = 0; index < 12000; ++index)
        archive.points.push_back(BatteryPoint{Date::fromUnix(now - 7 * 86400.0 + index * 50.0), 20.0 + index % 80,
                                              BatteryState::onBattery, 8.25, segments[index / 300]});
    for (int index = 0; index < 366; ++index)
        archive.health.push_back(
            BatteryHealthPoint{Date::fromUnix(now - (366 - index) * 86400.0), 95 - index * 0.01, 400 + index});
    for (int index = 0; index < 30; ++index)
        archive.sessions.emplace_back(Date::fromUnix(now - (30 - index) * 86400.0),
                                      Date::fromUnix(now - (30 - index) * 86400.0 + 3600), 90, 60);
    return archive;
}

// Makes an SQL string literal by doubling each single quote: it's becomes 'it''s'. Without that, a
// quote in a payload would end the literal early.
std::string quoted(const std::string &text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

// The outbox's schema and one upsert per item, as the shell would apply them.
void writeScript(const std::string &path, const std::vector<CloudItem> &items) {
    std::ofstream sql(path);
    sql << "PRAGMA journal_mode=WAL;\nPRAGMA synchronous=FULL;\n"
           "CREATE TABLE IF NOT EXISTS items(scope TEXT,kind TEXT,id TEXT,at REAL,payload TEXT,revision INTEGER,"
           "dirty INTEGER,PRIMARY KEY(scope,kind,id));\n"
           "CREATE INDEX IF NOT EXISTS dirty_items ON items(scope,dirty);\nBEGIN;\n";
    std::int64_t revision = static_cast<std::int64_t>(now * 1000);
    // The WHERE clause leaves a row alone when its stored payload equals the new one; IS NOT also
    // compares NULL properly. The revision goes up by one per item, starting from now in
    // milliseconds.
    for (const CloudItem &item : items)
        sql << "INSERT INTO items VALUES(" << quoted(scope) << ',' << quoted(item.kind) << ',' << quoted(item.id) << ','
            << fixed(item.at, 3) << ',' << quoted(item.data) << ',' << revision++
            << ",1) ON CONFLICT(scope,kind,id) DO UPDATE SET at=excluded.at,payload=excluded.payload,"
               "revision=excluded.revision,dirty=1 WHERE payload IS NOT excluded.payload;\n";
    sql << "COMMIT;\n";
}

} // namespace

int main() {
    // Holds WallClock at the instant the archives are dated from, for as long as main runs.
    WallClock::Override clock([] { return Date::fromUnix(now); });
    FlameArchive collection = fullCollection();
    BatteryArchive battery = fullBattery();
    const BenchFolder folder("cloud_capture");
    int run = 0;

    double first = medianMicroseconds(
        [&] {
            // The counter gives each run a file name not used before. With a repeated name, the
            // capture would find its rows already there and measure the unchanged case instead.
            std::string path = (folder / ("first-" + std::to_string(run++) + ".sqlite")).string();
            CloudOutbox outbox(path);
            outbox.capture(CloudExport::archive(collection, battery, std::nullopt), scope);
        },
        5);
    std::string kept = (folder / "kept.sqlite").string();
    CloudOutbox outbox(kept);
    // Fills the outbox outside the timing, so the runs below find every item already stored.
    outbox.capture(CloudExport::archive(collection, battery, std::nullopt), scope);
    double unchanged =
        medianMicroseconds([&] { outbox.capture(CloudExport::archive(collection, battery, std::nullopt), scope); }, 5);

    std::string script = (folder / "upserts.sql").string();
    writeScript(script, CloudExport::archive(collection, battery, std::nullopt));
    double shell = medianMicroseconds(
        [&] {
            // Shares the counter with the first captures, and a new file again means that the
            // shell creates the schema and inserts every row. Its time includes starting the
            // process.
            std::string path = (folder / ("shell-" + std::to_string(run++) + ".sqlite")).string();
            runQuietly({"sqlite3", path, ".read " + script});
        },
        5);

    std::cout << "cloud capture (µs)           " << fixed(first) << "\n"
              << "cloud capture unchanged (µs) " << fixed(unchanged) << "\n"
              << "sqlite3 shell upserts (µs)   " << fixed(shell) << "\n"
              << "first / shell                " << fixed(first / shell, 2) << "  goal <= 2.00\n"
              << "unchanged / shell            " << fixed(unchanged / shell, 2) << "  goal <= 1.50\n";
    return 0;
}
