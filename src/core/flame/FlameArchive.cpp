/*
 * Creates an archive, looks up its metrics and turns it into JSON text and back. Writing and
 * reading use paired helpers for records, days and date sets, so a key added, renamed or retyped
 * on one side needs the same change on the other. Decoding goes field by field into a fresh
 * archive and returns it only when the required fields were read; a JsonError on the way leaves no
 * partial result.
 */
#include "core/flame/FlameArchive.h"

#include "core/base/HostTimeZone.h"
#include "core/base/Json.h"

namespace caldrix {

namespace {

nlohmann::json recordJson(const FlameRecord &record, const JsonWriter &writer) {
    // Nested pairs that each start with a string become a JSON object, not an array, in nlohmann's
    // list syntax.
    return {{"id", record.id},
            {"label", record.label},
            {"value", writer.number(record.value)},
            {"date", writer.date(record.date)}};
}

FlameRecord readRecord(const JsonReader &json) {
    // Values fill the struct by position, so their order must match the fields of FlameRecord.
    return {json["id"].text(), json["label"].text(), json["value"].number(), json["date"].date()};
}

nlohmann::json dayJson(const FlameDay &day, const JsonWriter &writer) {
    nlohmann::json json = {{"date", writer.date(day.date)},
                           {"seconds", writer.number(day.seconds)},
                           {"stops", day.stops},
                           {"ghosts", day.ghosts},
                           {"folders", day.folders},
                           {"trashBytes", day.trashBytes}};
    writer.optionalNumber(json, "peakCPU", day.peakCPU);
    if (day.topApp)
        json["topApp"] = recordJson(*day.topApp, writer);
    return json;
}

FlameDay readDay(const JsonReader &json) {
    FlameDay day;
    day.date = json["date"].date();
    day.seconds = json["seconds"].number();
    day.peakCPU = json.optional("peakCPU", &JsonReader::number);
    day.stops = json["stops"].int64();
    day.ghosts = json["ghosts"].int64();
    day.folders = json["folders"].int64();
    day.trashBytes = json["trashBytes"].uint64();
    if (auto top = json.optional("topApp"))
        day.topApp = readRecord(*top);
    return day;
}

nlohmann::json datesJson(const std::set<Date> &dates, const JsonWriter &writer) {
    // Starts as an array so that an empty set is written as [] and not as null, which decoding
    // would refuse.
    nlohmann::json json = nlohmann::json::array();
    for (Date date : dates)
        json.push_back(writer.date(date));
    return json;
}

std::set<Date> readDates(const JsonReader &json) {
    std::set<Date> dates;
    // Repeated dates collapse into one, and the set restores ascending order.
    for (const JsonReader &element : json.elements())
        dates.insert(element.date());
    return dates;
}

std::set<std::string> readTexts(const JsonReader &json) {
    std::set<std::string> texts;
    for (const JsonReader &element : json.elements())
        texts.insert(element.text());
    return texts;
}

} // namespace

FlameArchive FlameArchive::init() {
    FlameArchive archive;
    archive.started = Date::now();
    // Stored rather than asked for later, so day boundaries stay put when the computer changes
    // zone.
    archive.timezone = HostTimeZone::id();
    return archive;
}

double FlameArchive::metric(std::string_view key) const {
    // A find, unlike operator[], adds no zero entry to the map, so asking changes neither equality
    // nor the encoded text.
    auto found = metrics.find(std::string(key));
    return found == metrics.end() ? 0 : found->second;
}

std::string FlameArchive::encode() const {
    JsonWriter writer;
    // The four containers filled below start as typed empties, since decode needs their keys even
    // when nothing was collected.
    nlohmann::json json = {{"schema", schema},
                           {"started", writer.date(started)},
                           {"timezone", timezone},
                           {"metrics", nlohmann::json::object()},
                           {"unlocked", nlohmann::json::object()},
                           {"records", nlohmann::json::object()},
                           {"days", nlohmann::json::array()},
                           {"qualifiedDays", datesJson(qualifiedDays, writer)},
                           {"cleanupDays", datesJson(cleanupDays, writer)},
                           {"tools", tools},
                           {"inspectedKinds", inspectedKinds},
                           {"creditedStops", creditedStops}};
    for (const auto &[key, value] : metrics)
        json["metrics"][key] = writer.number(value);
    for (const auto &[id, date] : unlocked)
        json["unlocked"][id] = writer.date(date);
    for (const auto &[id, record] : records)
        json["records"][id] = recordJson(record, writer);
    for (const FlameDay &day : days)
        json["days"].push_back(dayJson(day, writer));
    // Invalid UTF-8 shows up only when the text is built; it is turned into the error type that
    // decode throws too.
    try {
        return jsonText(json);
    } catch (const nlohmann::json::exception &error) { // text that is not UTF-8
        throw JsonError({}, error.what());
    }
}

FlameArchive FlameArchive::decode(std::string_view bytes) {
    // The false argument turns off parse exceptions; bad input comes back as a discarded value
    // instead.
    nlohmann::json document = nlohmann::json::parse(bytes, nullptr, false);
    if (document.is_discarded())
        throw JsonError({}, "not JSON");
    JsonReader json(document);
    FlameArchive archive;
    archive.schema = json["schema"].int64();
    archive.started = json["started"].date();
    archive.timezone = json["timezone"].text();
    for (const auto &[key, value] : json["metrics"].members())
        archive.metrics.emplace(key, value.number());
    for (const auto &[id, date] : json["unlocked"].members())
        archive.unlocked.emplace(id, date.date());
    for (const auto &[id, record] : json["records"].members())
        archive.records.emplace(id, readRecord(record));
    for (const JsonReader &day : json["days"].elements())
        archive.days.push_back(readDay(day));
    archive.qualifiedDays = readDates(json["qualifiedDays"]);
    archive.cleanupDays = readDates(json["cleanupDays"]);
    archive.tools = readTexts(json["tools"]);
    archive.inspectedKinds = readTexts(json["inspectedKinds"]);
    // Order matters here, unlike in the sets: FlameCollection drops stops from the front when the
    // list is too long.
    for (const JsonReader &stop : json["creditedStops"].elements())
        archive.creditedStops.push_back(stop.text());
    return archive;
}

} // namespace caldrix
