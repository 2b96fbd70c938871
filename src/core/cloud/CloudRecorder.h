#pragma once

#include "core/base/Date.h"
#include "core/cloud/CloudAppCollector.h"
#include "core/cloud/CloudItem.h"
#include "core/cloud/CloudOutbox.h"

#include <memory>
#include <optional>
#include <string>

namespace caldrix {

struct FlameArchive;
struct MonitorSnapshot;

// The one owner of the outbox and the app-usage collector. Synchronous and
// without a thread of its own: call it from one thread at a time (the cloud
// store keeps it behind its own serial executor). Failures of the outbox, the
// collector and the export reach the caller unchanged; nothing retries here.
class CloudRecorder {
public:
    // The outbox lives at dataFolder + "/cloud/outbox.sqlite"; with an empty
    // dataFolder every opening fails with ENOENT.
    explicit CloudRecorder(std::string dataFolder);

    // The outbox, opened on first use; a failed opening leaves it closed, so
    // the next call tries again. Opening from a set-aside damaged file
    // forgets the last export, so everything is exported again.
    CloudOutbox &queue();

    // Feeds the collector, exports the archives when 30 s of snapshot time
    // passed since the last export (everything the first time, else from 60 s
    // before it), and stores what came out under scope. A new scope starts a
    // new collector and a full export, even when a later step fails; any
    // other failure leaves the collector and lastSave as they were.
    void capture(const MonitorSnapshot &snapshot, const FlameArchive &collection, const std::string &scope);
    CloudBatch batch(const std::string &scope);
    void ack(const CloudBatch &batch, const std::string &scope);
    // Empties the scope's outbox, then starts afresh: a new collector and a
    // full export next time. On failure both stay as they were.
    void discard(const std::string &scope);

    // The snapshot date of the last export that reached the outbox; absent
    // for never.
    const std::optional<Date> &lastSave() const { return m_lastSave; }
    const std::string &lastScope() const { return m_lastScope; }
    const CloudAppCollector &collector() const { return m_collector; }

private:
    static constexpr double exportInterval = 30; // seconds of snapshot time
    static constexpr double exportOverlap = 60;

    std::string m_dataFolder;
    std::unique_ptr<CloudOutbox> m_outbox; // Owned; absent until opened.
    std::optional<Date> m_lastSave;
    std::string m_lastScope;
    CloudAppCollector m_collector;
};

} // namespace caldrix
