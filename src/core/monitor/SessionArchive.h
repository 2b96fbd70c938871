#pragma once

#include "core/base/Json.h"
#include "core/base/SharedValue.h"
#include "core/base/Uuid.h"
#include "core/monitor/Attribution.h"
#include "core/monitor/ProcessIdentity.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

namespace caldrix {

struct SavedLineage {
    ProcessIdentity identity;
    Attribution attribution;
    Date lastSeen; // the last merge that saw the process with this credit

    friend bool operator==(const SavedLineage &, const SavedLineage &) = default;
};

// One of the user's recent actions, as the history list shows it.
struct HistoryRecord {
    Uuid id;
    Date date;
    std::string title;
    std::string detail;

    // A record with a new random id.
    static HistoryRecord make(Date date, std::string title, std::string detail);

    friend bool operator==(const HistoryRecord &, const HistoryRecord &) = default;
};

// Finding id to when it was ignored; the action history, newest first. Handed
// from the engine to the views as one shared value each.
using IgnoredFindings = SharedValue<std::map<std::string, Date>>;
using ActionHistory = SharedValue<std::vector<HistoryRecord>>;

// What the engine remembers across launches; the whole of history.json.
struct SessionArchive {
    std::vector<SavedLineage> lineage;
    std::vector<HistoryRecord> actions;               // newest first
    std::map<std::string, Date> ignored;              // finding id to when it was ignored
    std::map<std::string, std::int64_t> roastChoices; // owned by the roast engine

    // Drops what is older than 7 days (lineage of live processes stays) and
    // empties roastChoices once it holds more than 500 entries.
    void prune(Date now, const IdentitySet &live);

    static SessionArchive fromJson(const JsonReader &json);
    // The file's bytes: compact JSON. Throws JsonError (or nlohmann's error
    // for text that is not UTF-8); never a partial file's worth.
    std::string encode() const;
    // The bytes within cap: while they are longer, the oldest entries go
    // first, attributions (a live process's is the newest), then actions,
    // then ignored findings, then the roast choices; a file the next start
    // would refuse is never written.
    std::string encodeWithin(std::size_t cap);
    // Throws JsonError for text that is not JSON or misses a key.
    static SessionArchive decode(std::string_view bytes);

    friend bool operator==(const SessionArchive &, const SessionArchive &) = default;
};

} // namespace caldrix
