#pragma once

#include "core/base/AtomicFile.h"
#include "core/battery/BatteryTracker.h"

#include <functional>
#include <optional>
#include <string>

namespace caldrix {

// The engine's battery state: the tracker over the battery history, the
// latest reading, and battery-history.json in the data folder with its
// warning. Lives on the engine's executor; no locks.
class BatteryMonitoring {
public:
    static constexpr const char *loadWarning =
        "Saved battery history couldn\u2019t be opened. Live readings work, but new history won\u2019t be saved.";
    static constexpr const char *saveWarning = "Battery history could not be saved. Live readings still work.";
    // What a failed restore throws, as the person reads it.
    static constexpr const char *copyFailure = "The current battery history could not be copied. Nothing was restored.";
    static constexpr const char *restoredSaveFailure = "The restored battery history could not be saved.";

    // Loads directory/battery-history.json; never fails. An empty directory
    // means there is no data folder: every save fails. clock dates the load's
    // pruning and restores (the wall clock by default).
    explicit BatteryMonitoring(std::string directory, std::function<Date()> clock = {});

    // Writes the history when saving is allowed; sets or clears the warning.
    // True only when the file holds it afterwards: written now, or still the
    // file this wrote with the same bytes.
    bool save();
    // Keeps a copy of the current file, installs the archive and saves. Throws
    // when the copy or the save fails (the archive stays installed after a
    // failed save).
    void restore(BatteryArchive archive);

    // The engine's battery step: read when the reading is 5 s old or dated
    // ahead; save when the last save is 30 s old or dated ahead.
    bool readingDue(Date now) const;
    bool saveDue(Date now) const;

    std::string url; // the history file
    BatteryTracker tracker;
    BatteryReading reading;
    Date lastSave = Date::distantPast();
    std::optional<std::string> warning;
    bool canSave = true;
    atomicFile::WrittenFile written; // url, as last written
    // Why the file found at the start could not be used ("another version",
    // "not a regular file", ...); absent when it could, or there was none.
    std::optional<std::string> unusable;

private:
    std::function<Date()> m_clock;
};

} // namespace caldrix
