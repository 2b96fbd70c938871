#include "core/cloud/CloudOutbox.h"

#include "core/cloud/CloudExport.h"
#include "core/base/AtomicFile.h"
#include "core/base/Json.h"
#include "core/base/PlatformError.h"
#include "core/base/SystemText.h"
#include "core/base/UnicodeText.h"
#include "core/base/Uuid.h"
#include "core/base/WallClock.h"

#include <sqlite3.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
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

[[noreturn]] void failErrno() { throw PlatformError::fromErrno(errno); }

// Creates a missing file as 0600 before SQLite opens it, so the file and the
// -wal and -shm that copy its mode are never readable by others. Returns
// whether the file starts as a database does (an empty one counts).
bool preparePrivateFile(const std::string &path) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        failErrno();
    struct stat status;
    bool ok = fstat(fd, &status) == 0 && fchmod(fd, 0600) == 0;
    int saved = errno;
    static constexpr char magic[] = "SQLite format 3"; // with its NUL: 16 bytes
    char header[sizeof magic] = {};
    bool database = !ok || !S_ISREG(status.st_mode) || status.st_size == 0 ||
                    (pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
                     std::equal(header, header + sizeof header, magic));
    close(fd); // before SQLite opens it: closing a descriptor drops the process's locks on the file
    if (!ok)
        throw PlatformError::fromErrno(saved);
    if (!S_ISREG(status.st_mode))
        throw PlatformError(PlatformError::fileReadCorruptFile);
    return database;
}

std::int64_t nowMilliseconds() { return static_cast<std::int64_t>(WallClock::now().unixSeconds() * 1000); }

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
    std::to_chars_result written = std::trunc(value) == value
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
    if (openDatabase() == SQLITE_OK)
        return;
    setAside();
    m_startedAfresh = true;
    if (openDatabase() != SQLITE_OK) // a new file that SQLite calls damaged
        throw PlatformError(PlatformError::fileReadCorruptFile);
}

CloudOutbox::~CloudOutbox() { sqlite3_close_v2(m_db); }

// SQLITE_OK, or the result that says the file is damaged; other failures throw.
int CloudOutbox::openDatabase() {
    // SQLite would call such a file no database too, but only after it has
    // rewritten the -shm and dropped the -wal; judged here, all three are set
    // aside untouched.
    if (!preparePrivateFile(m_path))
        return SQLITE_NOTADB;
    sqlite3 *db = nullptr;
    int result = sqlite3_open_v2(m_path.c_str(), &db, openFlags, nullptr);
    bool opened = result == SQLITE_OK;
    if (opened)
        result = sqlite3_exec(db, schema, nullptr, nullptr, nullptr);
    if (result == SQLITE_OK) {
        m_db = db;
        return SQLITE_OK;
    }
    sqlite3_close_v2(db);
    if (isDamaged(result))
        return result;
    throw PlatformError(opened ? PlatformError::fileWriteUnknown : PlatformError::fileReadCorruptFile);
}

// Moves the file with its -wal and -shm beside it, never over another file;
// when one of them cannot move, those moved already go back.
void CloudOutbox::setAside() const {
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
