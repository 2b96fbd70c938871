/*
 * Lets tests look into an outbox database from outside and gives them a clock they can move. The
 * two readers open their own read-only connection for each call and close it again, so they
 * neither create the file nor see an open transaction of the code under test. The fixture adds a
 * temporary folder, the database path and a time that replaces the wall clock.
 */
#pragma once

#include "core/base/WallClock.h"
#include "core/cloud/CloudOutbox.h"
#include "FixtureTree.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <sqlite3.h>
#include <string>

namespace caldrix::testing {

// One stored row as a second connection sees it, so only committed data counts.
struct OutboxRow {
    double at = 0;
    // Empty when the column is NULL, which is different from an empty text.
    std::optional<std::string> payload;
    std::int64_t revision = 0;
    int dirty = 0;
};

inline std::optional<OutboxRow> readRow(const std::string &path, const std::string &scope, const std::string &kind,
                                        const std::string &id) {
    sqlite3 *db = nullptr;
    // A database that cannot be opened or has no such table leaves the statement null. SQLite then
    // refuses the later calls, and the result is the same as for a missing row.
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT at,payload,revision,dirty FROM items WHERE scope=? AND kind=? AND id=?", -1,
                       &statement, nullptr);
    sqlite3_bind_text(statement, 1, scope.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, kind.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 3, id.c_str(), -1, SQLITE_TRANSIENT);
    std::optional<OutboxRow> row;
    if (sqlite3_step(statement) == SQLITE_ROW) {
        row = OutboxRow{sqlite3_column_double(statement, 0), std::nullopt, sqlite3_column_int64(statement, 2),
                        sqlite3_column_int(statement, 3)};
        // The text belongs to the statement, so it is copied into the row before sqlite3_finalize.
        if (const unsigned char *text = sqlite3_column_text(statement, 1))
            row->payload = reinterpret_cast<const char *>(text);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return row;
}

// The number of rows that a query of one count gives.
inline std::int64_t countRows(const std::string &path, const std::string &sql) {
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    // -1 marks a query that gave no row, so a failure is not mistaken for a count of 0.
    std::int64_t count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
}

// An outbox in a temporary data folder under a clock the test sets.
class OutboxTest : public ::testing::Test {
protected:
    static constexpr double start = 1750000000; // seconds since 1970

    std::int64_t milliseconds() const { return static_cast<std::int64_t>(clock * 1000); }
    std::optional<OutboxRow> row(const std::string &kind, const std::string &id,
                                 const std::string &inScope = "account:device:1") const {
        return readRow(path, inScope, kind, id);
    }

    FixtureTree tree;
    std::string path = (tree.root() / "data/Caldrix/cloud/outbox.sqlite").string();
    // The override below reads this member at each call, so assigning to it moves the time for the
    // code under test. It is declared first and therefore outlives the override.
    double clock = start;
    WallClock::Override override{[this] { return Date::fromUnix(clock); }};
    // Must match the default scope of row(), or lookups without a scope miss what a test stored
    // under this one.
    std::string scope = "account:device:1";
};

} // namespace caldrix::testing
