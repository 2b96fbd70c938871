#include "core/monitor/SessionArchive.h"

namespace caldrix {

namespace {

constexpr double keepSeconds = 604800; // 7 days
constexpr std::size_t roastChoiceLimit = 500;

} // namespace

HistoryRecord HistoryRecord::make(Date date, std::string title, std::string detail) {
    return {Uuid::random(), date, std::move(title), std::move(detail)};
}

void SessionArchive::prune(Date now, const IdentitySet &live) {
    Date cutoff = now - keepSeconds;
    std::erase_if(lineage, [&](const SavedLineage &entry) {
        return !live.contains(entry.identity) && entry.lastSeen < cutoff;
    });
    std::erase_if(actions, [&](const HistoryRecord &record) { return record.date < cutoff; });
    std::erase_if(ignored, [&](const auto &entry) { return !(entry.second >= cutoff); });
    if (roastChoices.size() > roastChoiceLimit)
        roastChoices.clear();
}

nlohmann::json SessionArchive::toJson(const JsonWriter &writer) const {
    nlohmann::json json = {{"lineage", nlohmann::json::array()},
                           {"actions", nlohmann::json::array()},
                           {"ignored", nlohmann::json::object()},
                           {"roastChoices", nlohmann::json::object()}};
    for (const SavedLineage &entry : lineage)
        json["lineage"].push_back({{"identity", entry.identity.toJson()},
                                   {"attribution", entry.attribution.toJson(writer)},
                                   {"lastSeen", writer.date(entry.lastSeen)}});
    for (const HistoryRecord &record : actions)
        json["actions"].push_back({{"id", JsonWriter::uuid(record.id)},
                                   {"date", writer.date(record.date)},
                                   {"title", record.title},
                                   {"detail", record.detail}});
    for (const auto &[id, date] : ignored)
        json["ignored"][id] = writer.date(date);
    for (const auto &[key, value] : roastChoices)
        json["roastChoices"][key] = value;
    return json;
}

SessionArchive SessionArchive::fromJson(const JsonReader &json) {
    SessionArchive archive;
    for (const JsonReader &entry : json["lineage"].elements())
        archive.lineage.push_back({ProcessIdentity::fromJson(entry["identity"]),
                                   Attribution::fromJson(entry["attribution"]), entry["lastSeen"].date()});
    for (const JsonReader &record : json["actions"].elements())
        archive.actions.push_back(
            {record["id"].uuid(), record["date"].date(), record["title"].text(), record["detail"].text()});
    for (const auto &[id, date] : json["ignored"].members())
        archive.ignored.emplace(id, date.date());
    for (const auto &[key, value] : json["roastChoices"].members())
        archive.roastChoices.emplace(key, value.int64());
    return archive;
}

std::string SessionArchive::encode() const { return jsonText(toJson(JsonWriter())); }

SessionArchive SessionArchive::decode(std::string_view bytes) {
    nlohmann::json document = nlohmann::json::parse(bytes, nullptr, false);
    if (document.is_discarded())
        throw JsonError({}, "not JSON");
    return fromJson(JsonReader(document));
}

} // namespace caldrix
