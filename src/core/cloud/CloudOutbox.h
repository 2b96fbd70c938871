#pragma once

#include "core/cloud/CloudItem.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace caldrix {

// The SQLite database of everything the backup sends: per account scope the
// latest payload of every record with a revision (milliseconds since 1970,
// growing with every change) and a dirty flag until the service acknowledged
// it. App minutes are folded into one record per app and UTC day.
//
// Every operation holds the instance's lock for its whole run, so any thread
// may call it. Failures throw PlatformError: fileReadCorruptFile (cannot open,
// cannot prepare), fileWriteUnknown (a write or the transaction fails),
// fileReadUnknown (the batch query fails), coderReadCorrupt (an app item
// without "appID" text), an errno error for the folder and the file's mode;
// JSON failures throw JsonError.
class CloudOutbox {
public:
    // Opens path (folders 0700 and the file 0600, created as needed; a link
    // there is refused). A file that is not this program's (not a regular
    // file, another user's, unreadable, no database, a damaged one or one of
    // another schema) is moved aside as outbox-corrupt-UUID.sqlite with its
    // -wal and -shm, untouched, said in one line on standard error, and a new
    // outbox starts. Only a file judged the program's is made 0600.
    explicit CloudOutbox(std::string path);
    ~CloudOutbox();
    CloudOutbox(const CloudOutbox &) = delete;
    CloudOutbox &operator=(const CloudOutbox &) = delete;

    // Stores items in one transaction, all or none: a changed payload gets a new
    // revision and turns dirty; an equal one changes nothing. Then prunes old
    // clean rows of the scope and windows of records that are gone.
    void capture(const std::vector<CloudItem> &items, const std::string &scope);
    // The next dirty records of the scope: at most 100, lowest revision first,
    // and no more than 600000 payload bytes unless the first alone is larger.
    CloudBatch batch(const std::string &scope);
    // Marks clean the batch's records whose revision is still the batch's.
    void acknowledge(const CloudBatch &batch, const std::string &scope);
    // Deletes every row of the scope.
    void discard(const std::string &scope);

    // Whether opening set a file aside, so everything must be sent again.
    bool startedAfresh() const { return m_startedAfresh; }

private:
    class Statement;

    // Nothing once the file is open, else why it is not the program's; other
    // failures throw.
    std::optional<std::string> openDatabase();
    // Moves the file with its -wal and -shm beside it, never over another
    // file, and returns where; when one of them cannot move, those moved
    // already go back.
    std::string setAside() const;
    std::optional<CloudItem> dailyApp(const CloudItem &item, const std::string &scope);

    std::mutex m_lock;
    std::string m_path;
    sqlite3 *m_db = nullptr; // Owned.
    bool m_startedAfresh = false;
};

} // namespace caldrix
