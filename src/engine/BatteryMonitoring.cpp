#include "engine/BatteryMonitoring.h"

#include "core/base/AtomicFile.h"
#include "core/base/BoundedFile.h"
#include "core/base/SystemText.h"
#include "core/base/UnusableFile.h"
#include "core/base/WallClock.h"

#include <stdexcept>
#include <sys/stat.h>

namespace caldrix {

namespace {

constexpr std::size_t historyCap = 64 * 1024 * 1024;
constexpr double readingAge = 5; // seconds
constexpr double saveInterval = 30;

bool nameTaken(const std::string &path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

} // namespace

BatteryMonitoring::BatteryMonitoring(std::string directory, std::function<Date()> clock)
    : url(directory.empty() ? std::string() : directory + "/battery-history.json"),
      reading(BatteryReading::empty(Date::distantPast(), BatteryAvailability::unavailable)),
      m_clock(clock ? std::move(clock) : std::function<Date()>(&WallClock::now)) {
    if (url.empty() || !nameTaken(url))
        return; // nothing saved yet: an empty history, saving on
    auto content = boundedFile::read(url, historyCap);
    try {
        if (const auto *failure = std::get_if<boundedFile::Error>(&content)) {
            unusable = unusableFile::reason(*failure, historyCap);
        } else {
            nlohmann::json document = nlohmann::json::parse(std::get<std::string>(content));
            BatteryArchive archive = BatteryArchive::fromJson(JsonReader(document));
            if (archive.version != 1) {
                unusable = "another version";
            } else {
                archive.prune(m_clock());
                tracker = BatteryTracker(std::move(archive));
            }
        }
    } catch (const std::exception &) {
        unusable = unusableFile::unreadableContents; // not JSON, or not an archive
    }
    if (unusable) {
        // The file stays as it is: saving is off until a clear or a restore.
        canSave = false;
        warning = loadWarning;
    }
}

bool BatteryMonitoring::save() {
    if (!canSave)
        return false;
    try {
        if (url.empty())
            throw std::runtime_error("no data folder");
        std::string bytes = jsonText(tracker.archive().toJson(JsonWriter()));
        // Without a battery, or with nothing new, the file already holds them.
        if (!written.holds(url, bytes)) {
            written.forget();
            atomicFile::createFolders(parentFolder(url));
            atomicFile::write(url, bytes);
            written.wrote(url);
        }
        warning.reset();
        return true;
    } catch (const std::exception &) {
        warning = saveWarning;
        return false;
    }
}

void BatteryMonitoring::restore(BatteryArchive archive) {
    if (!url.empty() && nameTaken(url)) {
        // A file that cannot be read whole (a FIFO, a folder, too large) or
        // a copy that cannot be written stops the restore before any change.
        auto content = boundedFile::read(url, historyCap);
        const std::string *bytes = std::get_if<std::string>(&content);
        if (bytes == nullptr)
            throw std::runtime_error(copyFailure);
        try {
            atomicFile::writeNew(parentFolder(url) + "/battery-before-restore-" + Uuid::random().text() + ".json",
                                 *bytes);
        } catch (const std::exception &) {
            throw std::runtime_error(copyFailure);
        }
    }
    archive.prune(m_clock());
    tracker = BatteryTracker(std::move(archive));
    canSave = true;
    reading.date = Date::distantPast();
    save();
    if (warning)
        throw std::runtime_error(restoredSaveFailure);
}

bool BatteryMonitoring::readingDue(Date now) const {
    return now - reading.date >= readingAge || reading.date > now;
}

bool BatteryMonitoring::saveDue(Date now) const {
    return now - lastSave >= saveInterval || lastSave > now;
}

} // namespace caldrix
