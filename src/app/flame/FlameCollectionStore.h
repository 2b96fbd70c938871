#pragma once

#include "app/base/Observed.h"
#include "core/base/DataFolder.h"
#include "core/flame/FlameCollection.h"
#include "core/monitor/ApplicationGroup.h"
#include "core/monitor/MonitorSnapshot.h"
#include "core/monitor/StopRecords.h"
#include "engine/SerialExecutor.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace caldrix {

// The running application's flame collection: folds snapshots and the
// credited actions in through FlameCollection, announces new badges for 8 s
// and keeps flame-collection.json in the data folder in step, writing on its
// own serial writer. A preview store touches no file. Main thread only.
class FlameCollectionStore {
public:
    // What the store needs from the system; each empty member takes the real one.
    struct Services {
        std::function<double()> monotonic;                        // boot clock, seconds
        std::function<void(double, std::function<void()>)> after; // a pause on the monotonic clock
        // Where every write runs, one at a time, in order; it must run its jobs
        // on a thread of its own (synchronous work waits for it). A
        // SerialExecutor, "com.caldrix.collection-writer", when empty.
        std::shared_ptr<Executor> writer;
    };

    static constexpr const char *readWarning =
        "Couldn\u2019t read your collection. The saved file is preserved. Reset the collection in Settings to start "
        "again.";
    static constexpr const char *saveWarning =
        "Couldn\u2019t save your collection. Check available disk space and folder access.";
    static constexpr const char *fileName = "flame-collection.json";
    // A file or an encoding of this many bytes or more is never read or written.
    static constexpr std::size_t sizeLimit = 2'000'000;
    static constexpr double periodicSave = 60; // seconds between routine saves of snapshots
    static constexpr double toastSeconds = 8;

    // folder: the data folder the file lies in; empty or absent when there is
    // none (every save then fails with the save warning). Loads the file at
    // once unless preview.
    explicit FlameCollectionStore(bool preview, std::optional<std::string> folder = AppData::root(),
                                  Services services = {});
    // Waits until every write handed over has run.
    ~FlameCollectionStore();
    FlameCollectionStore(const FlameCollectionStore &) = delete;
    FlameCollectionStore &operator=(const FlameCollectionStore &) = delete;

    bool isPreview() const { return m_preview; }
    // The file's path; absent for a preview store, empty without a data folder.
    const std::optional<std::string> &file() const { return m_file; }

    // The hooks: each folds its event in, announces what it earned and saves
    // (a snapshot only once a minute on the monotonic clock).
    void observe(const MonitorSnapshot &snapshot);
    void inspect(GroupKind kind);
    // Credits the plan's root once, however often a retry hands it over.
    void stopped(const StopPlan &plan, const std::vector<StopResult> &results, bool forgotten);
    void cleaned(std::int64_t folders, std::uint64_t bytes);

    // Hands a copy of the archive to the writer; synchronously returns once
    // it is written. Nothing for a preview store or after a refused load.
    void save(bool synchronously);
    // A new collection in memory and, unless preview, on disk before it
    // returns; saving is on again and the warning gone.
    void reset();
    // Replaces the file and the collection with archive, after every earlier
    // save, keeping a copy of the old file beside it. Throws, with the store
    // unchanged, for another schema, an encoding of sizeLimit bytes or more,
    // an entry at the path that cannot be copied or a failed write. A preview
    // store changes nothing.
    void restore(const FlameArchive &archive);
    // The archive's bytes as the file holds them; throws std::length_error
    // at sizeLimit bytes or more.
    static std::string encoded(const FlameArchive &archive);

    const Observed<FlameCollection, true> &collection = m_collection;
    // The id of the badge the toast shows; absent when none shows.
    const Observed<std::optional<std::string>> &latestBadge = m_latestBadge;
    // The read or save failure shown to the person; absent when all is well.
    const Observed<std::optional<std::string>> &warning = m_warning;

    // The person closed the toast before its time.
    void dismissBadge() { m_latestBadge = std::nullopt; }

    // Sample state for pictures and tests, shown as it stands: nothing is
    // folded in, announced on a timer or saved.
    void showSample(FlameCollection sample) { m_collection = std::move(sample); }
    void showSampleBadge(std::optional<std::string> id) { m_latestBadge = std::move(id); }
    void showSampleWarning(std::optional<std::string> text) { m_warning = std::move(text); }

private:
    ObservedValue<FlameCollection, true> m_collection;
    ObservedValue<std::optional<std::string>> m_latestBadge;
    ObservedValue<std::optional<std::string>> m_warning;
    void load();
    template <class Rule> void apply(Rule rule);
    void didEarn(const std::vector<std::string> &ids);
    void cancelToast();

    bool m_preview;
    std::optional<std::string> m_file;
    Services m_services;
    std::optional<double> m_lastSave; // monotonic; absent: never
    bool m_savingDisabled = false;
    std::shared_ptr<bool> m_toast;                                // the running toast's flag: false once cancelled
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true); // weak handle for main-thread calls
};

} // namespace caldrix
