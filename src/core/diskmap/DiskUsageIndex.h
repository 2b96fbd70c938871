#pragma once

#include "core/base/ScratchFolder.h"
#include "core/diskmap/DiskUsage.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace caldrix {

// A failing SQLite call of the inventory, with the library's result code.
class DiskIndexError final : public std::runtime_error {
public:
    explicit DiskIndexError(int code);
    int code() const { return m_code; }

private:
    int m_code;
};

// One SQLite connection, never shared between threads (opened without the
// library's mutex).
class DiskIndexDatabase final {
public:
    DiskIndexDatabase(const std::string &path, bool writable);
    ~DiskIndexDatabase();
    DiskIndexDatabase(const DiskIndexDatabase &) = delete;
    DiskIndexDatabase &operator=(const DiskIndexDatabase &) = delete;

    void execute(const std::string &sql);
    sqlite3 *handle() const { return m_handle; }

private:
    sqlite3 *m_handle = nullptr; // Owned.
};

// One prepared statement. Integers bind as signed 64-bit, byte counts
// clamped to 2^63 - 1 first; text binds as bytes with its length.
class DiskIndexStatement final {
public:
    DiskIndexStatement(DiskIndexDatabase &database, const std::string &sql);
    ~DiskIndexStatement();
    DiskIndexStatement(const DiskIndexStatement &) = delete;
    DiskIndexStatement &operator=(const DiskIndexStatement &) = delete;

    // Resets the statement and clears its bindings.
    void reset();
    // Resets the statement and keeps its bindings, for a caller that binds
    // every parameter again.
    void rewind();
    void bind(int index, std::int64_t value);
    void bindBytes(int index, std::uint64_t value);
    void bind(int index, double value);
    void bind(int index, std::string_view text);
    // As bind, without a copy: text must stay until the next step or reset.
    void bindBorrowed(int index, std::string_view text);
    // True for a row, false when done; anything else throws.
    bool step();

    std::int64_t integer(int column) const;
    double real(int column) const;
    std::optional<std::string> text(int column) const; // nothing for NULL

private:
    sqlite3_stmt *m_handle = nullptr; // Owned.
};

// The walk's single writing connection, always inside a write transaction,
// with the folders still open from the root outwards.
class DiskUsageIndexWriter final {
public:
    struct Frame {
        std::int64_t id;
        std::string path;
        std::uint64_t bytes; // own bytes, files and closed subfolders so far
        std::int64_t unreadable;
    };

    explicit DiskUsageIndexWriter(const std::string &database);

    void startRoot(const std::string &path);
    void record(std::string_view path, bool directory, std::uint64_t bytes, bool unreadable);
    // Commits every 8192 records, and whenever forced.
    void checkpoint(const DiskUsageScan &scan, bool force);
    void finishRoot(bool finished, bool readError);
    void closeDirectory(bool finished);

    // After a failed call SQLite may have rolled the write transaction back:
    // opens it again, so the failure clean-up and the last checkpoint commit.
    void resumeTransaction();

    bool hasOpenFolders() const { return !m_stack.empty(); }
    // Ends the statement in hand with an error; the one call that is safe
    // from another thread.
    void interrupt();
    // The inventory is deleted unread: closing copies nothing out of the log.
    void abandon();
    // Whether an unforced checkpoint would commit now.
    bool commitDue() const { return m_writes >= 8192; }

private:
    DiskIndexDatabase m_db;
    DiskIndexStatement m_insert;
    DiskIndexStatement m_update;
    std::vector<Frame> m_stack;
    // A folder the walk listed a second time: what it reports below it is
    // left out.
    std::string m_relisted;
    std::int64_t m_writes = 0;
};

// The temporary inventory of one whole-disk walk: a private folder holding an
// SQLite database, deleted when the index is discarded or released.
class DiskUsageIndex final {
public:
    // Creates the folder (a ScratchFolder of folderPrefix in the cache
    // folder), the database and its schema. Throws PlatformError for the
    // folder, DiskIndexError for the rest.
    DiskUsageIndex();
    ~DiskUsageIndex();
    DiskUsageIndex(const DiskUsageIndex &) = delete;
    DiskUsageIndex &operator=(const DiskUsageIndex &) = delete;

    const std::string &directory() const { return m_folder->path(); }
    const std::string &database() const { return m_database; }

    // One folder as of the last commit, largest first; the top level when
    // path is absent. Nothing before the first commit or for a path that is
    // not a walked folder. Throws DiskIndexError.
    std::optional<DiskUsageScan> folder(const std::optional<std::string> &path) const;

    // Deletes the folder and everything in it, never following a link.
    // Failures are ignored.
    void discard();

    static constexpr int childLimit = 20000;
    // What a start looks for to remove the inventories of killed runs.
    static constexpr std::string_view folderPrefix = "caldrix-disk-map-";

private:
    std::optional<ScratchFolder> m_folder;
    std::string m_database;
};

} // namespace caldrix
