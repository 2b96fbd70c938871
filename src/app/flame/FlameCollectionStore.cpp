#include "app/flame/FlameCollectionStore.h"

#include "core/base/AtomicFile.h"
#include "core/base/BoundedFile.h"
#include "core/base/SystemText.h"
#include "core/base/UnusableFile.h"
#include "core/base/Uuid.h"
#include "platform/MainThread.h"

#include <iostream>
#include <QCoreApplication>
#include <QTimer>
#include <stdexcept>
#include <sys/stat.h>
#include <utility>
#include <variant>

namespace caldrix {

namespace {

// The restore copy reads what is there as the battery history's restore does.
constexpr std::size_t copyCap = 64u << 20;

FlameCollectionStore::Services withDefaults(FlameCollectionStore::Services services, bool preview) {
    if (!services.monotonic)
        services.monotonic = bootClockSeconds;
    if (!services.after)
        services.after = [](double seconds, std::function<void()> next) {
            // Qt's timers run on the monotonic clock; without an application
            // object there is no event loop to come back to.
            if (QCoreApplication::instance() != nullptr)
                QTimer::singleShot(static_cast<int>(seconds * 1000), QCoreApplication::instance(), std::move(next));
        };
    // "com.caldrix.collection-writer": a preview never writes, so it needs no thread.
    if (!services.writer && !preview)
        services.writer = std::make_shared<SerialExecutor>();
    return services;
}

// A fresh collection: the rules' measuring state starts empty.
FlameCollection collectionOf(FlameArchive archive) {
    return FlameCollection(std::move(archive));
}

void writeFile(const std::string &file, const std::string &bytes) {
    if (file.empty())
        throw std::runtime_error("no data folder");
    atomicFile::createFolders(parentFolder(file));
    atomicFile::write(file, bytes);
}

bool entryAt(const std::string &path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

// Copies the file beside itself as "collection-before-restore-<UUID>.json".
void keepRestoreCopy(const std::string &file) {
    if (file.empty() || !entryAt(file))
        return;
    auto content = boundedFile::read(file, copyCap);
    const std::string *bytes = std::get_if<std::string>(&content);
    if (bytes == nullptr)
        throw std::runtime_error("The current collection could not be copied. Nothing was restored.");
    atomicFile::writeNew(parentFolder(file) + "/collection-before-restore-" + Uuid::random().text() + ".json", *bytes);
}

} // namespace

std::string FlameCollectionStore::encoded(const FlameArchive &archive) {
    // Refused when the next launch would refuse to read it.
    std::string bytes = archive.encode();
    if (bytes.size() >= sizeLimit)
        throw std::length_error("The collection is too large to save.");
    return bytes;
}

FlameCollectionStore::FlameCollectionStore(bool preview, std::optional<std::string> folder, Services services)
    : m_collection(collectionOf(FlameArchive::init())), m_preview(preview),
      m_services(withDefaults(std::move(services), preview)) {
    if (!preview)
        m_file = folder && !folder->empty() ? *folder + "/" + fileName : std::string();
    load();
}

FlameCollectionStore::~FlameCollectionStore() {
    // A failure reported from here on reaches nobody.
    *m_alive = false;
    // SerialExecutor drops what is queued when it goes: every write handed
    // over still lands first.
    if (m_services.writer) {
        try {
            runBlocking(*m_services.writer, [] {});
        } catch (const ExecutorError &) {
        }
    }
}

void FlameCollectionStore::load() {
    if (!m_file || m_file->empty())
        return;
    // Bounded: a FIFO or a device at the path must not hang the launch.
    auto content = boundedFile::read(*m_file, sizeLimit - 1);
    std::string reason = unusableFile::unreadableContents;
    if (const auto *failure = std::get_if<boundedFile::Error>(&content)) {
        if (*failure == boundedFile::Error::missing)
            return; // a first launch: nothing saved yet
        reason = unusableFile::reason(*failure, sizeLimit - 1);
    } else {
        try {
            FlameArchive archive = FlameArchive::decode(std::get<std::string>(content));
            if (archive.schema == 1) {
                m_collection = collectionOf(std::move(archive));
                return;
            }
        } catch (const std::exception &) { // not the document, or a value out of range
        }
    }
    // Left exactly as it is: saving stays off until a reset or a restore.
    m_savingDisabled = true;
    m_warning = std::string(readWarning);
    std::cerr << unusableFile::leftInPlaceLine(*m_file, reason,
                                               "the flame collection will not be saved until it is fixed or reset")
              << "\n";
}

template <class Rule> void FlameCollectionStore::apply(Rule rule) {
    std::vector<std::string> earned;
    m_collection.update([&](FlameCollection &changed) { earned = rule(changed); });
    didEarn(earned);
}

void FlameCollectionStore::observe(const MonitorSnapshot &snapshot) {
    // The monitoring loop hands the same snapshot again until the engine
    // measures anew: observers hear nothing of it.
    if (collection.get().takes(snapshot.date))
        apply([&](FlameCollection &next) { return next.observe(snapshot); });
    if (!m_lastSave || m_services.monotonic() - *m_lastSave >= periodicSave)
        save(false);
}

void FlameCollectionStore::inspect(GroupKind kind) {
    Date now = Date::now();
    apply([&](FlameCollection &next) { return next.inspect(kind, now); });
    save(false);
}

void FlameCollectionStore::stopped(const StopPlan &plan, const std::vector<StopResult> &results, bool forgotten) {
    Date now = Date::now();
    apply([&](FlameCollection &next) { return next.stoppedService(plan.root, results, forgotten, now); });
    save(false);
}

void FlameCollectionStore::cleaned(std::int64_t folders, std::uint64_t bytes) {
    Date now = Date::now();
    apply([&](FlameCollection &next) { return next.cleaned(folders, bytes, now); });
    save(false);
}

void FlameCollectionStore::didEarn(const std::vector<std::string> &ids) {
    if (ids.empty())
        return;
    m_latestBadge = ids.back(); // several at once: the last one shows
    cancelToast();
    auto toast = std::make_shared<bool>(true);
    m_toast = toast;
    std::weak_ptr<bool> alive = m_alive;
    m_services.after(toastSeconds, [this, alive, toast] {
        if (stillAlive(alive) && *toast)
            m_latestBadge = std::nullopt;
    });
    save(false);
}

void FlameCollectionStore::cancelToast() {
    if (m_toast)
        *m_toast = false;
}

void FlameCollectionStore::save(bool synchronously) {
    if (!m_file || m_savingDisabled)
        return;
    m_lastSave = m_services.monotonic();
    // The writer works on its own copy and never reads the store.
    auto write = [archive = collection.get().archive(), file = *m_file] {
        try {
            writeFile(file, encoded(archive));
            return true;
        } catch (const std::exception &) {
            return false; // the file keeps its previous content
        }
    };
    if (synchronously) {
        if (!runBlocking(*m_services.writer, std::move(write)))
            m_warning = std::string(saveWarning);
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    m_services.writer->post([this, alive, write = std::move(write)] {
        if (!write())
            toMainThread(alive, [this] { m_warning = std::string(saveWarning); });
    });
}

void FlameCollectionStore::reset() {
    cancelToast();
    m_latestBadge = std::nullopt;
    m_collection = collectionOf(FlameArchive::init());
    m_warning = std::nullopt;
    m_savingDisabled = false;
    save(true);
}

void FlameCollectionStore::restore(const FlameArchive &archive) {
    if (!m_file)
        return;
    if (archive.schema != 1)
        throw std::invalid_argument("the restored collection has another schema");
    // After every save handed over earlier; throws before anything is
    // written when the archive or the old file cannot be kept.
    runBlocking(*m_services.writer, [&archive, file = *m_file] {
        std::string bytes = encoded(archive);
        keepRestoreCopy(file);
        writeFile(file, bytes);
    });
    m_collection = collectionOf(archive);
    m_savingDisabled = false;
    m_warning = std::nullopt;
    m_lastSave = m_services.monotonic();
}

} // namespace caldrix
