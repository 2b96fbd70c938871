#include "core/cloud/CloudOutbox.h"

#include "core/base/AtomicFile.h"
#include "core/base/FileDescriptor.h"
#include "core/base/Json.h"
#include "core/base/PlatformError.h"
#include "core/base/SqliteLibrary.h"
#include "core/base/SystemText.h"
#include "core/base/UnicodeText.h"
#include "core/base/UnusableFile.h"
#include "core/base/Uuid.h"
#include "core/base/WallClock.h"
#include "core/cloud/CloudExport.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <sys/stat.h>
#include <system_error>
#include <unicode/unistr.h>
#include <unistd.h>

namespace caldrix {

namespace {

constexpr int openFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW;

constexpr const char *schema =
    "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA busy_timeout=3000; CREATE TABLE IF NOT EXISTS "
    "items(scope TEXT,kind TEXT,id TEXT,at REAL,payload TEXT,revision INTEGER,dirty INTEGER,PRIMARY "
    "KEY(scope,kind,id)); CREATE INDEX IF NOT EXISTS dirty_items ON items(scope,dirty); CREATE TABLE IF NOT EXISTS "
    "app_windows(scope TEXT,id TEXT,at REAL,PRIMARY KEY(scope,id));";

constexpr double daySeconds = 86400;
constexpr std::size_t batchBytes = 600000;

// Only these mean the file is not a usable database; a busy or locked file
// belongs to another connection and stays where it is.
bool isDamaged(int result) {
    int primary = result & 0xFF;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

[[noreturn]] void failErrno() {
    throw PlatformError::fromErrno(errno);
}

constexpr const char *ownedByAnother = "owned by another user";
constexpr const char *anotherSchema = "a database of another schema";
constexpr const char *linkConsequence = "nothing is recorded for backup until it is removed";

// The columns of each outbox table in order, with their places in the
// primary key: inserts name no columns and upserts name the key.
using OutboxColumns = std::vector<std::pair<std::string, int>>;
const std::map<std::string, OutboxColumns> &outboxTables() {
    static const std::map<std::string, OutboxColumns> tables{
        {"items", {{"scope", 1}, {"kind", 2}, {"id", 3}, {"at", 0}, {"payload", 0}, {"revision", 0}, {"dirty", 0}}},
        {"app_windows", {{"scope", 1}, {"id", 2}, {"at", 0}}},
    };
    return tables;
}

// A read-only URI for path. Without a -wal the file is read as immutable, so
// SQLite makes no -wal and -shm beside a file that may not be ours; with one,
// a writer may be at work, so it is read with locks and the -wal's pages.
std::string readOnlyURI(const std::string &path) {
    std::string uri = "file:";
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (plain || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            static constexpr char hex[] = "0123456789ABCDEF";
            uri += {'%', hex[c >> 4], hex[c & 0xF]};
        }
    }
    struct stat wal;
    bool withoutWal = lstat((path + "-wal").c_str(), &wal) != 0 && errno == ENOENT;
    return uri + (withoutWal ? "?mode=ro&immutable=1" : "?mode=ro");
}

// Why the database at path is no outbox, or nothing. A missing outbox table
// is made at opening (a file killed while it was made lacks some), but every
// table there must be one of the outbox's, column for column. A busy file
// throws and stays.
std::optional<std::string> outboxSchemaProblem(const std::string &path) {
    prepareSqliteLibrary();
    sqlite3 *opened = nullptr;
    int result = sqlite3_open_v2(readOnlyURI(path).c_str(), &opened,
                                 SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW, nullptr);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> db(opened, sqlite3_close_v2);
    sqlite3_stmt *prepared = nullptr;
    if (result == SQLITE_OK)
        result = sqlite3_prepare_v2(db.get(),
                                    "SELECT m.type,m.name,p.name,p.pk FROM sqlite_schema m LEFT JOIN "
                                    "pragma_table_info(m.name) p WHERE m.type IN ('table','view') AND m.name NOT "
                                    "LIKE 'sqlite!_%' ESCAPE '!' ORDER BY m.name,p.cid",
                                    -1, &prepared, nullptr);
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> query(prepared, sqlite3_finalize);
    std::map<std::string, OutboxColumns> found;
    auto text = [&](int column) {
        const unsigned char *value = sqlite3_column_text(query.get(), column);
        return value == nullptr ? std::string() : std::string(reinterpret_cast<const char *>(value));
    };
    while (result == SQLITE_OK || result == SQLITE_ROW) {
        result = sqlite3_step(query.get());
        if (result != SQLITE_ROW)
            break;
        if (text(0) != "table")
            return anotherSchema;
        found[text(1)].emplace_back(text(2), sqlite3_column_int(query.get(), 3));
    }
    if (isDamaged(result))
        return unusableFile::unreadableContents;
    if (result != SQLITE_DONE)
        throw PlatformError(PlatformError::fileReadCorruptFile);
    for (const auto &[name, columns] : found) {
        auto expected = outboxTables().find(name);
        if (expected == outboxTables().end() || expected->second != columns)
            return anotherSchema;
    }
    return std::nullopt;
}

// Why a file of this type and owner cannot be the program's, or nothing.
std::optional<std::string> foreignEntry(const struct stat &status) {
    if (!S_ISREG(status.st_mode))
        return unusableFile::notRegular;
    if (status.st_uid != geteuid())
        return ownedByAnother;
    return std::nullopt;
}

bool startsAsDatabase(int file) {
    static constexpr char magic[] = "SQLite format 3"; // with its NUL: 16 bytes
    char header[sizeof magic] = {};
    return pread(file, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
           std::equal(header, header + sizeof header, magic);
}

// Why the file at path is not this program's outbox, or nothing when it is.
// Nothing there is changed before that is known: only then is the file made
// 0600 (the -wal and -shm that SQLite makes copy its mode). A missing file is
// made 0600 before SQLite opens it; an empty one is SQLite's to fill.
std::optional<std::string> judgeOutboxFile(const std::string &path) {
    struct stat entry;
    if (lstat(path.c_str(), &entry) != 0) {
        if (errno != ENOENT)
            failErrno();
        FileDescriptor made(open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (made.get() < 0 && errno == EEXIST)
            return judgeOutboxFile(path); // made by another opening meanwhile
        if (made.get() < 0)
            failErrno();
        return std::nullopt;
    }
    if (S_ISLNK(entry.st_mode)) {
        // Neither followed nor moved: every later capture finds it again.
        unusableFile::tellOnce(unusableFile::leftInPlaceLine(path, "a link, not followed", linkConsequence));
        throw PlatformError::fromErrno(ELOOP);
    }
    if (std::optional<std::string> foreign = foreignEntry(entry))
        return foreign; // never opened: opening a device or a FIFO can have effects
    FileDescriptor file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0 && (errno == EACCES || errno == EPERM))
        return unusableFile::unreadableContents;
    struct stat status;
    if (file.get() < 0 || fstat(file.get(), &status) != 0)
        failErrno();
    if (std::optional<std::string> foreign = foreignEntry(status))
        return foreign;
    if (status.st_size > 0 && !startsAsDatabase(file.get()))
        return unusableFile::unreadableContents;
    if (status.st_size > 0)
        if (std::optional<std::string> problem = outboxSchemaProblem(path))
            return problem;
    if (fchmod(file.get(), 0600) != 0)
        failErrno();
    // Closed before SQLite opens the file: closing a descriptor drops the
    // process's locks on it.
    return std::nullopt;
}

std::int64_t nowMilliseconds() {
    return static_cast<std::int64_t>(WallClock::now().unixSeconds() * 1000);
}

nlohmann::json parsePayload(std::string_view text) {
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception &error) {
        throw JsonError({}, error.what());
    }
}

// Payload text as UTF-8, invalid sequences read as U+FFFD.
std::string validText(const std::string &data) {
    if (unicode::isValidUtf8(data))
        return data;
    std::string text;
    icu::UnicodeString::fromUTF8(icu::StringPiece(data.data(), static_cast<int32_t>(data.size()))).toUTF8String(text);
    return text;
}

// The plain text of a payload value in an app day's id: text as it is, a whole
// number without fraction, other numbers in their shortest round-trip form.
std::string valueText(const nlohmann::json &payload, const char *key) {
    auto found = payload.find(key);
    if (found == payload.end())
        return {};
    if (found->is_string())
        return found->get<std::string>();
    if (!found->is_number_float())
        return jsonText(*found);
    double value = found->get<double>();
    std::array<char, 400> buffer;
    std::to_chars_result written =
        std::trunc(value) == value
            ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed)
            : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), written.ptr);
}

double numberOrZero(const nlohmann::json &payload, const char *key) {
    auto found = payload.find(key);
    return found != payload.end() && found->is_number() ? found->get<double>() : 0;
}

} // namespace

// A prepared statement, finalised on every path. A failing step or binding
// throws the code of the operation it serves.
class CloudOutbox::Statement {
public:
    Statement(sqlite3 *db, std::string_view sql, PlatformError::Code failure) : m_failure(failure) {
        if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_statement, nullptr) != SQLITE_OK ||
            m_statement == nullptr) {
            sqlite3_finalize(m_statement);
            throw PlatformError(PlatformError::fileReadCorruptFile);
        }
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void bind(int index, std::string_view text) {
        check(sqlite3_bind_text64(m_statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    void bind(int index, double value) { check(sqlite3_bind_double(m_statement, index, value)); }
    void bind(int index, std::int64_t value) { check(sqlite3_bind_int64(m_statement, index, value)); }
    void reset() {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }

    // True for a row, false at the end.
    bool row() {
        int result = sqlite3_step(m_statement);
        if (result == SQLITE_ROW)
            return true;
        if (result == SQLITE_DONE)
            return false;
        throw PlatformError(m_failure);
    }
    void done() {
        if (row())
            throw PlatformError(m_failure);
    }
    int stepIgnoringResult() { return sqlite3_step(m_statement); }

    std::optional<std::string> text(int column) const {
        const unsigned char *value = sqlite3_column_text(m_statement, column);
        if (value == nullptr)
            return std::nullopt;
        return std::string(reinterpret_cast<const char *>(value),
                           static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)));
    }
    double number(int column) const { return sqlite3_column_double(m_statement, column); }
    std::int64_t integer(int column) const { return sqlite3_column_int64(m_statement, column); }

private:
    void check(int result) const {
        if (result != SQLITE_OK)
            throw PlatformError(m_failure);
    }

    sqlite3_stmt *m_statement = nullptr; // Owned.
    PlatformError::Code m_failure;
};

CloudOutbox::CloudOutbox(std::string path) : m_path(std::move(path)) {
    try {
        atomicFile::createFolders(parentFolder(m_path));
    } catch (const std::system_error &error) {
        throw PlatformError::fromErrno(error.code().value());
    }
    std::optional<std::string> unusable = openDatabase();
    if (!unusable)
        return;
    std::cerr << unusableFile::keptAsideLine(m_path, *unusable, setAside()) << std::endl;
    m_startedAfresh = true;
    if (openDatabase()) // a new file that SQLite calls damaged
        throw PlatformError(PlatformError::fileReadCorruptFile);
}

CloudOutbox::~CloudOutbox() {
    sqlite3_close_v2(m_db);
}

std::optional<std::string> CloudOutbox::openDatabase() {
    // Judged before SQLite opens it: SQLite would switch another program's
    // database to WAL, and would rewrite the -shm and drop the -wal of a file
    // it then calls no database.
    if (std::optional<std::string> foreign = judgeOutboxFile(m_path))
        return foreign;
    prepareSqliteLibrary();
    sqlite3 *db = nullptr;
    int result = sqlite3_open_v2(m_path.c_str(), &db, openFlags, nullptr);
    bool opened = result == SQLITE_OK;
    if (opened)
        result = sqlite3_exec(db, schema, nullptr, nullptr, nullptr);
    if (result == SQLITE_OK) {
        m_db = db;
        return std::nullopt;
    }
    sqlite3_close_v2(db);
    if (isDamaged(result))
        return unusableFile::unreadableContents;
    throw PlatformError(opened ? PlatformError::fileWriteUnknown : PlatformError::fileReadCorruptFile);
}

std::string CloudOutbox::setAside() const {
    std::string target = parentFolder(m_path) + "/outbox-corrupt-" + Uuid::random().text() + ".sqlite";
    std::vector<std::string> moved;
    for (const char *suffix : {"", "-wal", "-shm"}) {
        std::string from = m_path + suffix;
        std::string to = target + suffix;
        if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
            moved.push_back(suffix);
            continue;
        }
        int saved = errno;
        if (saved == ENOENT && *suffix != '\0')
            continue;
        for (const std::string &back : moved)
            renameat2(AT_FDCWD, (target + back).c_str(), AT_FDCWD, (m_path + back).c_str(), RENAME_NOREPLACE);
        throw PlatformError::fromErrno(saved);
    }
    return target;
}

void CloudOutbox::capture(const std::vector<CloudItem> &items, const std::string &scope) {
    std::lock_guard lock(m_lock);
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw PlatformError(PlatformError::fileWriteUnknown);
    try {
        Statement upsert(m_db,
                         "INSERT INTO items VALUES(?,?,?,?,?,?,1) ON CONFLICT(scope,kind,id) DO UPDATE SET "
                         "at=excluded.at,payload=excluded.payload,revision=max(items.revision+1,excluded.revision),"
                         "dirty=1 WHERE items.payload<>excluded.payload",
                         PlatformError::fileWriteUnknown);
        for (const CloudItem &item : items) {
            std::optional<CloudItem> stored = dailyApp(item, scope);
            if (!stored)
                continue;
            upsert.reset();
            upsert.bind(1, scope);
            upsert.bind(2, stored->kind);
            upsert.bind(3, stored->id);
            upsert.bind(4, stored->at);
            upsert.bind(5, validText(stored->data));
            upsert.bind(6, nowMilliseconds());
            upsert.done();
        }

        // Health points stay a day beyond the battery history's 365, so an
        // exported point is never pruned and sent again.
        Statement prune(m_db,
                        "DELETE FROM items WHERE scope=?1 AND dirty=0 AND ((kind NOT IN "
                        "('collection','day','session','health') AND at<?2) OR (kind='health' AND at<?3))",
                        PlatformError::fileWriteUnknown);
        double now = WallClock::now().unixSeconds();
        prune.bind(1, scope);
        prune.bind(2, now - 90 * daySeconds);
        prune.bind(3, now - 366 * daySeconds);
        prune.stepIgnoringResult();

        if (sqlite3_exec(m_db,
                         "DELETE FROM app_windows WHERE NOT EXISTS (SELECT 1 FROM items WHERE "
                         "items.scope=app_windows.scope AND items.kind='app' AND items.id=app_windows.id)",
                         nullptr, nullptr, nullptr) != SQLITE_OK)
            throw PlatformError(PlatformError::fileWriteUnknown);
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw PlatformError(PlatformError::fileWriteUnknown);
    }
}

std::optional<CloudItem> CloudOutbox::dailyApp(const CloudItem &item, const std::string &scope) {
    if (item.kind != "app")
        return item;
    nlohmann::json payload = parsePayload(item.data);
    if (!payload.is_object() || !payload.contains("appID") || !payload["appID"].is_string())
        throw PlatformError(PlatformError::coderReadCorrupt);
    double dayStart = std::floor(item.at / daySeconds) * daySeconds;
    if (!(std::fabs(dayStart) < 9e18)) // NaN or beyond a 64-bit id
        throw PlatformError(PlatformError::coderReadCorrupt);
    std::string dayID = std::to_string(static_cast<std::int64_t>(dayStart)) + ":" +
                        CloudExport::hash(item.aggregationKey + ":" + payload["appID"].get<std::string>() + ":" +
                                          valueText(payload, "version") + ":" + valueText(payload, "cores") + ":" +
                                          valueText(payload, "ramGB"));

    Statement window(m_db, "SELECT at FROM app_windows WHERE scope=? AND id=?", PlatformError::fileWriteUnknown);
    window.bind(1, scope);
    window.bind(2, dayID);
    if (window.row() && item.at <= window.number(0))
        return std::nullopt; // this minute or a later one is in the day already

    Statement stored(m_db, "SELECT payload FROM items WHERE scope=? AND kind='app' AND id=?",
                     PlatformError::fileWriteUnknown);
    stored.bind(1, scope);
    stored.bind(2, dayID);
    if (stored.row()) {
        std::optional<std::string> text = stored.text(0);
        nlohmann::json day = text ? parsePayload(*text) : nlohmann::json();
        if (day.is_object()) {
            JsonWriter writer;
            for (const char *key : {"seconds", "cpuSeconds", "memorySeconds"})
                payload[key] = writer.number(numberOrZero(payload, key) + numberOrZero(day, key));
        }
    }

    Statement record(m_db, "INSERT INTO app_windows VALUES(?,?,?) ON CONFLICT(scope,id) DO UPDATE SET at=excluded.at",
                     PlatformError::fileWriteUnknown);
    record.bind(1, scope);
    record.bind(2, dayID);
    record.bind(3, item.at);
    record.done();
    return CloudItem("app", dayID, dayStart, payload);
}

CloudBatch CloudOutbox::batch(const std::string &scope) {
    std::lock_guard lock(m_lock);
    Statement query(m_db,
                    "SELECT kind,id,at,payload,revision FROM items WHERE scope=? AND dirty=1 ORDER BY "
                    "revision,kind,id LIMIT 100",
                    PlatformError::fileReadUnknown);
    query.bind(1, scope);
    JsonWriter writer;
    nlohmann::json records = nlohmann::json::array();
    CloudBatch batch;
    std::size_t total = 0;
    while (query.row()) {
        std::optional<std::string> kind = query.text(0);
        std::optional<std::string> id = query.text(1);
        std::optional<std::string> payload = query.text(3);
        if (!kind || !id || !payload)
            continue; // never written by this class; left as it is
        if (total + payload->size() > batchBytes && !batch.acknowledgements.empty())
            break;
        total += payload->size();
        std::int64_t revision = query.integer(4);
        records.push_back({{"kind", *kind},
                           {"id", *id},
                           {"at", writer.number(query.number(2))},
                           {"revision", revision},
                           {"data", parsePayload(*payload)}});
        batch.acknowledgements.push_back({*kind, *id, revision});
    }
    batch.data = cloudPayloadText(records);
    return batch;
}

void CloudOutbox::acknowledge(const CloudBatch &batch, const std::string &scope) {
    std::lock_guard lock(m_lock);
    Statement update(m_db, "UPDATE items SET dirty=0 WHERE scope=? AND kind=? AND id=? AND revision=?",
                     PlatformError::fileWriteUnknown);
    for (const CloudBatch::Acknowledgement &acknowledgement : batch.acknowledgements) {
        update.reset();
        update.bind(1, scope);
        update.bind(2, acknowledgement.kind);
        update.bind(3, acknowledgement.id);
        update.bind(4, acknowledgement.revision);
        update.done();
    }
}

void CloudOutbox::discard(const std::string &scope) {
    std::lock_guard lock(m_lock);
    for (const char *sql : {"DELETE FROM items WHERE scope=?", "DELETE FROM app_windows WHERE scope=?"}) {
        Statement remove(m_db, sql, PlatformError::fileWriteUnknown);
        remove.bind(1, scope);
        remove.done();
    }
}

} // namespace caldrix
