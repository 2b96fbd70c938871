// The restore from the service: every page of "restore" is read and checked
// before anything is rebuilt, and everything is rebuilt and checked before
// the first hand-over, so a bad answer or an oversized collection replaces
// nothing. The battery history goes to the engine first, then the
// collection to its store; each keeps a copy of the file it replaces.
#include "app/cloud/CloudSteps.h"
#include "app/cloud/CloudStore.h"
#include "app/cloud/ServiceClient.h"
#include "app/flame/FlameCollectionStore.h"
#include "core/base/PlatformError.h"
#include "core/battery/BatteryHistory.h"
#include "core/cloud/CloudExport.h"
#include "core/flame/FlameArchive.h"
#include "platform/MainThread.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace caldrix {

namespace {

// A service that keeps sending cursors would hold busy for ever and fill
// memory: each cursor must grow, and pages (Services::restorePageLimit) and
// bytes are bounded.
constexpr std::size_t answerBytesLimit = std::size_t(64) << 20;

PlatformError corrupt() {
    return PlatformError(PlatformError::coderReadCorrupt);
}

} // namespace

struct CloudStore::Rebuilt {
    std::optional<FlameArchive> collection; // none when the records hold none
    BatteryArchive battery;
};

// Any thread: touches nothing but the records.
CloudStore::Rebuilt CloudStore::rebuild(const nlohmann::json &records) {
    auto found = std::find_if(records.begin(), records.end(), [](const nlohmann::json &record) {
        auto kind = record.find("kind");
        return kind != record.end() && kind->is_string() && kind->get<std::string>() == "collection";
    });
    if (found == records.end() || !found->contains("data"))
        return {};
    const nlohmann::json &data = found->at("data");
    if (!data.is_object() && !data.is_array())
        throw corrupt();
    Rebuilt rebuilt;
    rebuilt.collection = CloudExport::restoreCollection(data.dump());
    std::string listed = records.dump();
    rebuilt.collection->days = CloudExport::restoreDays(listed);
    rebuilt.battery = CloudExport::restoreBattery(listed);
    // The collection store would refuse this only after the battery history
    // was replaced: refuse it before either.
    FlameCollectionStore::encoded(*rebuilt.collection);
    return rebuilt;
}

struct CloudStore::Restoring {
    std::string token;
    std::string generation;
    std::int64_t cursor = 0;
    int pages = 0;
    std::size_t answerBytes = 0;
    nlohmann::json records = nlohmann::json::array();
};

void CloudStore::setRestoreTargets(decltype(Services::restoreBattery) restoreBattery,
                                   FlameCollectionStore &collection) {
    m_services.restoreBattery = std::move(restoreBattery);
    m_services.collection = &collection;
}

void CloudStore::restoreCollection() {
    if (busy.get() || !credentials.get() || !m_services.restoreBattery || m_services.collection == nullptr)
        return;
    auto restoring = std::make_shared<Restoring>();
    restoring->token = credentials.get()->token;
    restoring->generation = credentials.get()->generation;
    // The message stays until the outcome replaces it.
    m_busy = true;
    requestPage(restoring);
}

void CloudStore::requestPage(const std::shared_ptr<Restoring> &restoring) {
    ask(
        "restore", {{"token", restoring->token}, {"cursor", restoring->cursor}},
        [this, restoring](CloudReply reply) { readPage(restoring, std::move(reply)); },
        [this](std::exception_ptr failure) { endOperation(failure); });
}

void CloudStore::readPage(const std::shared_ptr<Restoring> &restoring, CloudReply reply) {
    // A page holds up to two million bytes of records, each checked and kept:
    // off the main thread, where the page was parsed.
    auto page = std::make_shared<CloudReply>(std::move(reply));
    auto last = std::make_shared<bool>(false);
    onReader(
        [restoring, page, last, limit = m_services.restorePageLimit] { *last = keepPage(*restoring, *page, limit); },
        [this, restoring, last] { *last ? handOver(restoring) : requestPage(restoring); },
        [this](std::exception_ptr failure) { endOperation(failure); });
}

// Any thread: touches nothing but restoring and the reply.
bool CloudStore::keepPage(Restoring &restoring, CloudReply &reply, int pageLimit) {
    ++restoring.pages;
    restoring.answerBytes += reply.size();
    if (restoring.answerBytes > answerBytesLimit)
        throw corrupt();
    nlohmann::json page = cloudSteps::readAnswer(reply);
    if (!page.is_object())
        throw corrupt();
    auto generation = page.find("generation");
    auto records = page.find("records");
    if (generation == page.end() || !generation->is_string() ||
        generation->get<std::string>() != restoring.generation || records == page.end() || !records->is_array())
        throw corrupt();
    for (nlohmann::json &record : *records) {
        if (!record.is_object())
            throw corrupt();
    }
    for (nlohmann::json &record : *records)
        restoring.records.push_back(std::move(record));
    auto next = page.find("nextCursor");
    if (next == page.end() || !next->is_number_integer())
        return true;
    // Beyond the signed 64-bit range nlohmann reads an unsigned; such a
    // cursor cannot grow past one that fits, so it is read as too large.
    if (next->is_number_unsigned() &&
        next->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        throw corrupt();
    std::int64_t cursor = next->get<std::int64_t>();
    if (cursor <= restoring.cursor || restoring.pages >= pageLimit)
        throw corrupt();
    restoring.cursor = cursor;
    return false;
}

void CloudStore::handOver(const std::shared_ptr<Restoring> &restoring) {
    // Rebuilding reads every record again, which a dense answer makes slow:
    // off the main thread, as the pages were read.
    auto rebuilt = std::make_shared<Rebuilt>();
    onReader([restoring, rebuilt] { *rebuilt = rebuild(restoring->records); },
             [this, rebuilt] { install(std::move(*rebuilt)); },
             [this](std::exception_ptr failure) { endOperation(failure); });
}

void CloudStore::install(Rebuilt rebuilt) {
    if (!rebuilt.collection) {
        m_message = std::string(noCollectionMessage);
        m_busy = false;
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    m_services.restoreBattery(std::move(rebuilt.battery),
                              [this, alive, collection = std::move(*rebuilt.collection)](std::exception_ptr failure) {
                                  if (!stillAlive(alive))
                                      return;
                                  if (failure)
                                      return endOperation(failure);
                                  try {
                                      m_services.collection->restore(collection);
                                  } catch (...) {
                                      return endOperation(std::current_exception());
                                  }
                                  m_message = std::string(restoredMessage);
                                  m_busy = false;
                              });
}

} // namespace caldrix
