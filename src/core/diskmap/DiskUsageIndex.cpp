/*
 * Stores a walk's result in a SQLite file and reads single folders back from it.
 * DiskUsageIndexWriter expects each folder before its contents; it keeps the open folders on a
 * stack, inserts a row per item and adds a folder's total to its parent when the folder closes.
 * checkpoint() writes interim totals for open folders and commits, which is what makes new rows
 * visible to DiskUsageIndex::folder(). That method opens its own read-only connection for each
 * call. SQLite errors travel as DiskIndexError.
 */
#include "core/diskmap/DiskUsageIndex.h"

#include "core/base/DataFolder.h"
#include "core/base/PlatformError.h"
#include "core/base/SqliteLibrary.h"
#include "core/text/PluralForms.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <map>
#include <sqlite3.h>
#include <system_error>

namespace caldrix {
namespace {

// Without SQLite's own mutex, a connection must not be used by two threads at once;
// sqlite3_interrupt is the exception.
constexpr int openWritable = 0x8006; // read-write, create, no mutex
constexpr int openReadOnly = 0x8001; // read-only, no mutex

// Pages of 16 KiB: a shallower tree and fewer pages for each insert to touch.
const char *const schema = "PRAGMA page_size=16384;"
                           "PRAGMA journal_mode=WAL;"
                           "PRAGMA synchronous=NORMAL;"
                           "PRAGMA cache_size=-4096;"
                           "CREATE TABLE nodes(id INTEGER PRIMARY KEY, parent INTEGER, name TEXT NOT NULL,"
                           " directory INTEGER NOT NULL, bytes INTEGER NOT NULL DEFAULT 0,"
                           " unreadable INTEGER NOT NULL DEFAULT 0, finished INTEGER NOT NULL DEFAULT 0);"
                           "CREATE UNIQUE INDEX children ON nodes(parent, name);"
                           "CREATE TABLE roots(path TEXT PRIMARY KEY, node INTEGER NOT NULL);"
                           "CREATE TABLE progress(id INTEGER PRIMARY KEY, entries INTEGER, unreadable INTEGER,"
                           " skipped INTEGER, complete INTEGER, stopped INTEGER, date REAL, failure TEXT);"
                           "INSERT INTO progress VALUES(1,0,0,0,0,0,0,NULL);"
                           "INSERT INTO nodes(id,parent,name,directory) VALUES(1,NULL,'',1);";

// SQLite integers are signed 64-bit, so a larger value is stored as the greatest one instead of
// turning negative.
std::int64_t clamped(std::uint64_t value) {
    constexpr auto most = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    return std::int64_t(std::min(value, most));
}

std::uint64_t nonNegative(std::int64_t value) {
    return value < 0 ? 0 : std::uint64_t(value);
}

// "/home/user/" gives "user", while "/" keeps its slash as its name.
std::string lastComponent(const std::string &path) {
    if (path == "/")
        return path;
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    std::size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// A folder ending in a slash gets no second one: "/" and "etc" give "/etc", not "//etc".
std::string joined(const std::string &folder, const std::string &name) {
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// Runs "ROLLBACK" when a read leaves, whatever happens.
struct ReadTransaction {
    // Must be declared after the connection and before the statements: destruction runs backwards,
    // so the statements are finalized first, then the rollback runs, then the connection closes.
    DiskIndexDatabase &db;
    ~ReadTransaction() {
        try {
            db.execute("ROLLBACK");
        } catch (const DiskIndexError &) {
        }
    }
};

struct Root {
    std::string path;
    std::int64_t node;
};

std::vector<Root> readRoots(DiskIndexDatabase &db) {
    // Longest path first, so that with roots "/" and "/home" a folder below "/home" is looked up
    // in the nearer root before "/" is tried.
    DiskIndexStatement roots(db, "SELECT path,node FROM roots ORDER BY length(path) DESC");
    std::vector<Root> result;
    while (roots.step())
        result.push_back({roots.text(0).value_or(""), roots.integer(1)});
    return result;
}

// The node of a folder below a root, following names as bytes.
std::optional<std::int64_t> folderNode(DiskIndexDatabase &db, const Root &root, const std::string &path) {
    std::string relative;
    if (path == root.path)
        relative = "";
    else if (root.path == "/" && path.starts_with("/"))
        relative = path.substr(1);
    else if (path.starts_with(root.path + "/"))
        relative = path.substr(root.path.size() + 1);
    else
        return std::nullopt;
    DiskIndexStatement lookup(db, "SELECT id,directory FROM nodes WHERE parent=? AND name=?");
    std::int64_t node = root.node;
    std::size_t start = 0;
    while (start <= relative.size()) {
        // find() gives npos after the last slash, which the min turns into the end of the text.
        // For "a/b" the pieces are "a" and "b"; an empty relative path yields one empty piece and
        // leaves the root's own node.
        std::size_t end = std::min(relative.find('/', start), relative.size());
        std::string piece = relative.substr(start, end - start);
        start = end + 1;
        if (piece.empty())
            continue;
        lookup.reset();
        lookup.bind(1, node);
        lookup.bind(2, piece);
        // A file in the path, even as its last piece, ends the lookup: only folders can be shown.
        if (!lookup.step() || lookup.integer(1) != 1)
            return std::nullopt;
        node = lookup.integer(0);
    }
    return node;
}

// The ids are integers from the database, so they can be written straight into the SQL. Callers
// pass at least one id.
std::string inClause(const std::vector<std::int64_t> &ids) {
    std::string clause = "parent IN (";
    for (std::size_t i = 0; i < ids.size(); i++)
        clause += (i ? "," : "") + std::to_string(ids[i]);
    return clause + ")";
}

} // namespace

// ---- errors, connections, statements ----

DiskIndexError::DiskIndexError(int code)
    : std::runtime_error(std::string("disk inventory: ") + sqlite3_errstr(code)), m_code(code) {}

DiskIndexDatabase::DiskIndexDatabase(const std::string &path, bool writable) {
    prepareSqliteLibrary();
    int code = sqlite3_open_v2(path.c_str(), &m_handle, writable ? openWritable : openReadOnly, nullptr);
    if (code != SQLITE_OK || m_handle == nullptr) {
        // SQLite usually hands back a handle even when opening fails, and the destructor does not
        // run after a throw here, so it is closed now. Closing a null handle does nothing.
        sqlite3_close_v2(m_handle);
        throw DiskIndexError(code != SQLITE_OK ? code : SQLITE_NOMEM);
    }
    // A locked database is retried for up to 2000 milliseconds before a call fails as busy.
    sqlite3_busy_timeout(m_handle, 2000);
}

DiskIndexDatabase::~DiskIndexDatabase() {
    // The v2 form puts off the real close while statements on the connection are still open.
    sqlite3_close_v2(m_handle);
}

// Runs several statements in order and stops at the first that fails; those before it keep their
// effect.
void DiskIndexDatabase::execute(const std::string &sql) {
    int code = sqlite3_exec(m_handle, sql.c_str(), nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        throw DiskIndexError(code);
}

DiskIndexStatement::DiskIndexStatement(DiskIndexDatabase &database, const std::string &sql) {
    int code = sqlite3_prepare_v2(database.handle(), sql.c_str(), -1, &m_handle, nullptr);
    // SQL with nothing to run compiles to a null handle without an error, which would fail only
    // later, so it is reported here.
    if (code != SQLITE_OK || m_handle == nullptr) {
        sqlite3_finalize(m_handle);
        throw DiskIndexError(code != SQLITE_OK ? code : SQLITE_MISUSE);
    }
}

DiskIndexStatement::~DiskIndexStatement() {
    sqlite3_finalize(m_handle);
}

// The result is ignored because sqlite3_reset repeats the error of the last step, which step() has
// already thrown. Cleared parameters read as NULL until bound again.
void DiskIndexStatement::reset() {
    sqlite3_reset(m_handle);
    sqlite3_clear_bindings(m_handle);
}

// Keeps the old bindings, so the caller must bind every parameter whose value changes.
void DiskIndexStatement::rewind() {
    sqlite3_reset(m_handle);
}

void DiskIndexStatement::bind(int index, std::int64_t value) {
    if (int code = sqlite3_bind_int64(m_handle, index, value); code != SQLITE_OK)
        throw DiskIndexError(code);
}

void DiskIndexStatement::bindBytes(int index, std::uint64_t value) {
    bind(index, clamped(value));
}

void DiskIndexStatement::bind(int index, double value) {
    if (int code = sqlite3_bind_double(m_handle, index, value); code != SQLITE_OK)
        throw DiskIndexError(code);
}

void DiskIndexStatement::bind(int index, std::string_view text) {
    // The length is passed, so the view needs no terminating zero, and SQLite takes its own copy
    // of the text.
    int code = sqlite3_bind_text64(m_handle, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (code != SQLITE_OK)
        throw DiskIndexError(code);
}

// SQLite keeps only the pointer: the text must stay valid and unchanged until the statement has
// run and the parameter is bound anew or cleared.
void DiskIndexStatement::bindBorrowed(int index, std::string_view text) {
    int code = sqlite3_bind_text64(m_handle, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (code != SQLITE_OK)
        throw DiskIndexError(code);
}

bool DiskIndexStatement::step() {
    int code = sqlite3_step(m_handle);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    throw DiskIndexError(code);
}

std::int64_t DiskIndexStatement::integer(int column) const {
    return sqlite3_column_int64(m_handle, column);
}

double DiskIndexStatement::real(int column) const {
    return sqlite3_column_double(m_handle, column);
}

std::optional<std::string> DiskIndexStatement::text(int column) const {
    if (sqlite3_column_type(m_handle, column) == SQLITE_NULL)
        return std::nullopt;
    // Read as a blob to get the stored bytes as they are. An empty value comes back as a null
    // pointer and becomes an empty string, while NULL was already answered with nothing.
    auto *bytes = reinterpret_cast<const char *>(sqlite3_column_blob(m_handle, column));
    int size = sqlite3_column_bytes(m_handle, column);
    return bytes != nullptr ? std::string(bytes, std::size_t(size)) : std::string();
}

// ---- the writer ----

DiskUsageIndexWriter::DiskUsageIndexWriter(const std::string &database)
    : m_db(database, true),
      m_insert(m_db, "INSERT INTO nodes(parent,name,directory,bytes,unreadable,finished) VALUES(?,?,?,?,?,?)"),
      m_update(m_db, "UPDATE nodes SET bytes=?,unreadable=?,finished=? WHERE id=?") {
    // The inventory is thrown away with a failed walk and never outlives the
    // program: nothing is synced, and the cache holds the pages a commit
    // interval touches, so every page is written about once.
    m_db.execute("PRAGMA synchronous=OFF; PRAGMA cache_size=-16384; PRAGMA wal_autocheckpoint=4096;"
                 "BEGIN IMMEDIATE");
}

void DiskUsageIndexWriter::startRoot(const std::string &path) {
    // Parameter 1 is left cleared, so a root's parent is NULL. The unique index treats NULLs as
    // distinct, so two roots may have the same last component.
    m_insert.reset();
    m_insert.bind(2, lastComponent(path));
    m_insert.bind(3, std::int64_t(1));
    m_insert.bind(4, std::int64_t(0));
    m_insert.bind(5, std::int64_t(0));
    m_insert.bind(6, std::int64_t(0));
    m_insert.step();
    // Read before the insert into roots, which would replace the last row id.
    std::int64_t id = sqlite3_last_insert_rowid(m_db.handle());
    DiskIndexStatement roots(m_db, "INSERT INTO roots VALUES(?,?)");
    roots.bind(1, path);
    roots.bind(2, id);
    roots.step();
    // Replaces the whole stack, so the previous root must have been closed by finishRoot() or its
    // open totals are lost.
    m_stack = {Frame{id, path, 0, 0}};
    m_relisted.clear();
}

void DiskUsageIndexWriter::record(std::string_view path, bool directory, std::uint64_t bytes, bool unreadable) {
    if (!m_relisted.empty()) {
        // Pre-order: the second listing's contents follow it, and were
        // counted with the first.
        if (path.size() > m_relisted.size() && path.starts_with(m_relisted) && path[m_relisted.size()] == '/')
            return;
        m_relisted.clear();
    }
    // The walk may report the root itself; its row exists already, so only its unreadable mark is
    // taken.
    if (m_stack.size() == 1 && m_stack.back().path == path) {
        m_stack.back().unreadable += unreadable ? 1 : 0;
        return;
    }
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return;
    const std::string_view parent = slash == 0 ? std::string_view("/") : path.substr(0, slash);
    const std::string_view name = path.substr(slash + 1);
    // An item whose parent is not the innermost folder shows that the folders in between are done.
    // With "/r", "/r/a" and "/r/a/b" open, a record of "/r/c" closes "/r/a/b" and then "/r/a". The
    // root is never closed here, and an item that fits no open folder is dropped.
    while (m_stack.size() >= 2 && m_stack.back().path != parent)
        closeDirectory(true);
    if (m_stack.empty() || m_stack.back().path != parent)
        return;
    m_insert.rewind(); // every parameter is bound again
    m_insert.bind(1, m_stack.back().id);
    // The name points into the caller's path, which lasts through the step below; the next use
    // binds it again.
    m_insert.bindBorrowed(2, name);
    m_insert.bind(3, std::int64_t(directory ? 1 : 0));
    m_insert.bindBytes(4, bytes);
    m_insert.bind(5, std::int64_t(unreadable ? 1 : 0));
    // A file is finished at once, a folder only when closeDirectory() says so.
    m_insert.bind(6, std::int64_t(directory ? 0 : 1));
    try {
        m_insert.step();
    } catch (const DiskIndexError &error) {
        // A second item of one name in one folder (a walk that reports a
        // folder twice) is not the inventory failing.
        if ((error.code() & 0xff) != SQLITE_CONSTRAINT)
            throw;
        // The repeated item's bytes are not added again, but its folder is marked as not fully
        // read.
        m_stack.back().unreadable += 1;
        if (directory)
            m_relisted = std::string(path);
        return;
    }
    std::int64_t id = sqlite3_last_insert_rowid(m_db.handle());
    if (directory) {
        // A folder's own bytes start its running total and reach the parent only on closing; a
        // file's bytes go to the open folder directly.
        m_stack.push_back(Frame{id, std::string(path), bytes, unreadable ? 1 : 0});
    } else {
        m_stack.back().bytes += bytes;
        m_stack.back().unreadable += unreadable ? 1 : 0;
    }
    m_writes += 1;
}

// May be called from another thread while the connection is open. The running statement then
// fails, and step() or execute() throws that as DiskIndexError.
void DiskUsageIndexWriter::interrupt() {
    sqlite3_interrupt(m_db.handle());
}

// The last connection to close normally copies the write-ahead log into the database file; this
// setting skips that work at the later close.
void DiskUsageIndexWriter::abandon() {
    sqlite3_db_config(m_db.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

void DiskUsageIndexWriter::resumeTransaction() {
    // Some errors make SQLite roll back the whole transaction, after which autocommit is on again.
    // A new one is begun only then, since BEGIN inside an open transaction fails, and checkpoint()
    // needs an open one to commit.
    if (sqlite3_get_autocommit(m_db.handle()) != 0)
        m_db.execute("BEGIN IMMEDIATE");
}

// Needs an open folder. The frame is popped before the update, so a failing update cannot leave it
// on the stack and a loop that closes folders still moves on.
void DiskUsageIndexWriter::closeDirectory(bool finished) {
    Frame frame = m_stack.back();
    m_stack.pop_back();
    m_update.rewind();
    m_update.bindBytes(1, frame.bytes);
    m_update.bind(2, frame.unreadable);
    m_update.bind(3, std::int64_t(finished ? 1 : 0));
    m_update.bind(4, frame.id);
    m_update.step();
    if (!m_stack.empty()) {
        m_stack.back().bytes += frame.bytes;
        m_stack.back().unreadable += frame.unreadable;
    }
}

void DiskUsageIndexWriter::finishRoot(bool finished, bool readError) {
    // Counted for the innermost open folder; closing from there outwards carries the mark up to
    // the root.
    if (readError && !m_stack.empty())
        m_stack.back().unreadable += 1;
    while (!m_stack.empty())
        closeDirectory(finished);
}

void DiskUsageIndexWriter::checkpoint(const DiskUsageScan &scan, bool force) {
    if (!force && !commitDue())
        return;
    std::uint64_t bytes = 0;
    std::int64_t unreadable = 0;
    // Goes from the innermost folder outwards with running sums, because a frame does not yet hold
    // the totals of open folders below it. Frames of 100, 30 and 5 bytes, root first, are written
    // as 5, 35 and 135. The frames stay unchanged, so closeDirectory() does not add anything
    // twice.
    for (auto frame = m_stack.rbegin(); frame != m_stack.rend(); ++frame) {
        bytes += frame->bytes;
        unreadable += frame->unreadable;
        m_update.rewind();
        m_update.bindBytes(1, bytes);
        m_update.bind(2, unreadable);
        m_update.bind(3, std::int64_t(0));
        m_update.bind(4, frame->id);
        m_update.step();
    }
    DiskIndexStatement progress(
        m_db, "UPDATE progress SET entries=?,unreadable=?,skipped=?,complete=?,stopped=?,date=?,failure=? WHERE id=1");
    progress.bindBytes(1, scan.entriesRead);
    progress.bind(2, scan.unreadable);
    progress.bind(3, scan.skippedVolumes);
    progress.bind(4, std::int64_t(scan.complete ? 1 : 0));
    progress.bind(5, std::int64_t(scan.stopped ? 1 : 0));
    // Stamped with the time of this write; scan.date is not used.
    progress.bind(6, Date::now().unixSeconds());
    // The statement is new, so without a failure parameter 7 stays unbound and clears the column
    // to NULL.
    if (scan.failure)
        progress.bind(7, *scan.failure);
    progress.step();
    // A transaction is opened again at once, so the inserts that follow are not committed one by
    // one.
    m_db.execute("COMMIT; BEGIN IMMEDIATE");
    m_writes = 0;
}

// ---- the index ----

DiskUsageIndex::DiskUsageIndex() {
    std::optional<std::string> cache = cacheFolder();
    if (!cache)
        throw PlatformError::fromErrno(ENOENT);
    try {
        m_folder.emplace(*cache, folderPrefix);
    } catch (const std::system_error &error) {
        throw PlatformError::fromErrno(error.code().value());
    }
    m_database = m_folder->path() + "/inventory.sqlite";
    try {
        DiskIndexDatabase db(m_database, true);
        db.execute(schema);
    } catch (const DiskIndexError &) {
        // A throwing constructor gets no destructor call, so the folder is removed here. The
        // connection in the try block has closed by then.
        discard();
        throw;
    }
}

DiskUsageIndex::~DiskUsageIndex() {
    discard();
}

void DiskUsageIndex::discard() {
    m_folder->remove();
}

// Without a path the result merges the children of every root; with one it lists that folder.
// Nothing is returned when there is no root yet or the folder is not found.
std::optional<DiskUsageScan> DiskUsageIndex::folder(const std::optional<std::string> &path) const {
    DiskIndexDatabase db(m_database, false);
    // Holds one snapshot from the first read on, so the roots, counters and children agree even if
    // the writer commits in between.
    db.execute("BEGIN");
    ReadTransaction transaction{db};

    std::vector<Root> roots = readRoots(db);
    if (roots.empty())
        return std::nullopt;
    std::vector<std::int64_t> ids;
    // Maps each listed parent to its path, because rows store just a name and the entries need
    // full paths.
    std::map<std::int64_t, std::string> parents;
    std::optional<std::int64_t> shown;
    if (!path) {
        ids.push_back(1);
        parents[1] = "";
        for (const Root &root : roots) {
            ids.push_back(root.node);
            parents[root.node] = root.path;
        }
    } else {
        for (const Root &root : roots)
            if (auto node = folderNode(db, root, *path)) {
                shown = *node;
                ids = {*node};
                parents[*node] = *path;
                break;
            }
        if (!shown)
            return std::nullopt;
    }

    DiskIndexStatement progress(
        db, "SELECT entries,unreadable,skipped,complete,stopped,date,failure FROM progress WHERE id=1");
    if (!progress.step())
        return std::nullopt;
    DiskUsageScan scan;
    scan.entriesRead = nonNegative(progress.integer(0));
    scan.unreadable = progress.integer(1);
    scan.skippedVolumes = progress.integer(2);
    scan.complete = progress.integer(3) != 0;
    scan.stopped = progress.integer(4) != 0;
    scan.date = Date::fromUnix(progress.real(5));
    scan.failure = progress.text(6);
    const bool walkStopped = scan.stopped;

    // For a single folder, the row's own state replaces the walk's: a finished folder is complete
    // and not stopped even when the walk was stopped later. entriesRead and skippedVolumes still
    // describe the whole walk.
    if (shown) {
        DiskIndexStatement own(db, "SELECT unreadable,finished FROM nodes WHERE id=?");
        own.bind(1, *shown);
        if (own.step()) {
            scan.unreadable = own.integer(0);
            scan.complete = own.integer(1) != 0;
            scan.stopped = own.integer(1) == 0 && walkStopped;
        }
    }

    const std::string clause = inClause(ids);
    DiskIndexStatement children(db, "SELECT parent,name,directory,bytes,unreadable,finished FROM nodes WHERE " +
                                        clause + " ORDER BY bytes DESC,name LIMIT 20000");
    std::uint64_t listed = 0;
    while (children.step()) {
        std::int64_t parent = children.integer(0);
        std::string name = children.text(1).value_or("");
        std::string entryPath = parent == 1 ? "/" : joined(parents[parent], name);
        std::uint64_t bytes = nonNegative(children.integer(3));
        listed += bytes;
        // An entry is partial if something in it could not be read or if it was still unfinished
        // at the last commit.
        scan.entries.push_back(DiskUsageEntry{entryPath, name, children.integer(2) != 0, bytes,
                                              children.integer(4) >= 1 || children.integer(5) == 0});
    }
    if (scan.entries.size() == std::size_t(childLimit)) {
        DiskIndexStatement rest(db,
                                "SELECT count(*),sum(bytes),max(unreadable),min(finished) FROM nodes WHERE " + clause);
        // The extra entry is added only when there are more children than childLimit; an exactly
        // full list gets none.
        if (rest.step() && rest.integer(0) > childLimit) {
            std::uint64_t sum = nonNegative(rest.integer(1));
            // Its bytes are the sum over all children less those listed: 1000 in total with 900
            // listed leaves 100. The comparison keeps the unsigned difference from wrapping. The
            // partial mark looks at all children, listed ones included.
            scan.entries.push_back(DiskUsageEntry{
                "__other_files__",
                countedText(static_cast<std::size_t>(rest.integer(0) - childLimit), "more item", "more items"), false,
                sum >= listed ? sum - listed : 0, rest.integer(2) >= 1 || rest.integer(3) == 0});
        }
    }
    return scan;
}

} // namespace caldrix
