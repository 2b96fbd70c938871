#include "core/cloud/CloudRecorder.h"

#include "core/base/PlatformError.h"
#include "core/cloud/CloudExport.h"
#include "core/flame/FlameArchive.h"
#include "core/monitor/MonitorSnapshot.h"

#include <cerrno>
#include <utility>

namespace caldrix {

CloudRecorder::CloudRecorder(std::string dataFolder) : m_dataFolder(std::move(dataFolder)) {}

CloudOutbox &CloudRecorder::queue() {
    if (m_outbox)
        return *m_outbox;
    // Never a path relative to the working folder.
    if (m_dataFolder.empty())
        throw PlatformError::fromErrno(ENOENT);
    m_outbox = std::make_unique<CloudOutbox>(m_dataFolder + "/cloud/outbox.sqlite");
    if (m_outbox->startedAfresh())
        m_lastSave.reset(); // the rows lost with the damaged file must be exported again
    return *m_outbox;
}

void CloudRecorder::capture(const MonitorSnapshot &snapshot, const FlameArchive &collection, const std::string &scope) {
    if (scope != m_lastScope) {
        m_collector = CloudAppCollector();
        m_lastSave.reset();
        m_lastScope = scope;
    }

    CloudAppCollector collector = m_collector;
    std::vector<CloudItem> items = collector.observe(snapshot);
    std::optional<Date> next = m_lastSave;
    // A clock set back starts afresh: waiting until it passes the last export
    // again would stop exporting, and points dated before that export would
    // never be sent.
    bool full = !m_lastSave || snapshot.date < *m_lastSave;
    if (full || snapshot.date - *m_lastSave >= exportInterval) {
        std::optional<Date> since = full ? std::nullopt : std::optional<Date>(*m_lastSave - exportOverlap);
        std::vector<CloudItem> exported = CloudExport::archive(collection, snapshot.battery.archive(), since);
        items.insert(items.end(), std::make_move_iterator(exported.begin()), std::make_move_iterator(exported.end()));
        next = snapshot.date;
    }
    if (!items.empty()) {
        bool wasOpen = m_outbox != nullptr;
        CloudOutbox &outbox = queue();
        outbox.capture(items, scope);
        // An outbox that opened afresh just now holds only this call's rows:
        // unless they were a full export, the next capture sends everything.
        if (!wasOpen && outbox.startedAfresh() && !full)
            next.reset();
    }
    m_collector = std::move(collector);
    m_lastSave = next;
}

CloudBatch CloudRecorder::batch(const std::string &scope) {
    return queue().batch(scope);
}

void CloudRecorder::ack(const CloudBatch &batch, const std::string &scope) {
    queue().acknowledge(batch, scope);
}

void CloudRecorder::discard(const std::string &scope) {
    queue().discard(scope);
    m_lastSave.reset();
    m_collector = CloudAppCollector();
}

} // namespace caldrix
