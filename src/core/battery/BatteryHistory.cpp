/*
 * Converts the battery history to and from JSON, derives figures from a session and trims old
 * records. The archive delegates to its points, health points and sessions, and a session to its
 * application impacts, so each type handles its own members. Absent optional values go through the
 * optional helpers in both directions, so a member added to one direction must be added to the
 * other. Pruning is a separate step: neither reading nor writing does it.
 */
#include "core/battery/BatteryHistory.h"

#include "core/base/UnicodeText.h"

#include <algorithm>
#include <cmath>

namespace caldrix {

nlohmann::json BatteryPoint::toJson(const JsonWriter &writer) const {
    nlohmann::json json = {{"date", writer.date(date)},
                           {"charge", writer.number(charge)},
                           {"state", rawValue(state)},
                           {"segment", JsonWriter::uuid(segment)}};
    writer.optionalNumber(json, "watts", watts);
    return json;
}

BatteryPoint BatteryPoint::fromJson(const JsonReader &json) {
    // The values fill the struct by position, so their order must follow the declaration: date,
    // charge, state, watts, segment. The JSON names play no part in that.
    return {json["date"].date(), json["charge"].number(), json["state"].raw(&parseBatteryState),
            json.optional("watts", &JsonReader::number), json["segment"].uuid()};
}

nlohmann::json BatteryHealthPoint::toJson(const JsonWriter &writer) const {
    nlohmann::json json = {{"date", writer.date(date)}, {"capacity", writer.number(capacity)}};
    JsonWriter::optionalInteger(json, "cycles", cycles);
    return json;
}

BatteryHealthPoint BatteryHealthPoint::fromJson(const JsonReader &json) {
    return {json["date"].date(), json["capacity"].number(), json.optional("cycles", &JsonReader::int64)};
}

// The caller chooses the span: a scoreSeconds of 600 over 300 seconds gives 2. Testing !(over > 0)
// instead of over <= 0 also turns away a NaN span, as well as a zero one that would divide by
// zero.
std::optional<double> BatteryAppImpact::average(double over) const {
    if (!(over > 0))
        return std::nullopt;
    return scoreSeconds / over;
}

nlohmann::json BatteryAppImpact::toJson(const JsonWriter &writer) const {
    return {{"id", id}, {"name", name}, {"scoreSeconds", writer.number(scoreSeconds)}, {"partial", partial}};
}

BatteryAppImpact BatteryAppImpact::fromJson(const JsonReader &json) {
    return {json["id"].text(), json["name"].text(), json["scoreSeconds"].number(), json["partial"].boolean()};
}

// observedSeconds stays at 0 and apps stays empty until someone fills them; the longer constructor
// restores a stored session with its id.
BatterySession::BatterySession(Date start, Date end, std::optional<double> startCharge, std::optional<double> endCharge)
    : id(Uuid::random()), start(start), end(end), startCharge(startCharge), endCharge(endCharge) {}

BatterySession::BatterySession(Uuid id, Date start, Date end, std::optional<double> startCharge,
                               std::optional<double> endCharge, double observedSeconds,
                               std::map<std::string, BatteryAppImpact> apps)
    : id(id), start(start), end(end), startCharge(startCharge), endCharge(endCharge), observedSeconds(observedSeconds),
      apps(std::move(apps)) {}

// From 80 to 72 gives 8, and an unchanged charge gives 0, not an absent value. The negated
// comparison also makes a NaN charge count as missing.
std::optional<double> BatterySession::drop() const {
    if (!startCharge || !endCharge || !(*endCharge <= *startCharge))
        return std::nullopt;
    return *startCharge - *endCharge;
}

// Copies the impacts out of the map, so sorting leaves the session as it is. The map yields them
// in key order and the sort is stable, so entries with equal score and equal name stay in key
// order and the ranking does not vary between calls.
std::vector<BatteryAppImpact> BatterySession::rankedApps() const {
    std::vector<BatteryAppImpact> ranked;
    ranked.reserve(apps.size());
    for (const auto &[key, impact] : apps)
        ranked.push_back(impact);
    // A NaN score sorts last, so the order stays a strict weak order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const BatteryAppImpact &a, const BatteryAppImpact &b) {
        bool aNumber = !std::isnan(a.scoreSeconds), bNumber = !std::isnan(b.scoreSeconds);
        if (aNumber != bNumber)
            return aNumber;
        // Two NaN scores skip this test and are ordered by name alone.
        if (aNumber && a.scoreSeconds != b.scoreSeconds)
            return a.scoreSeconds > b.scoreSeconds;
        return unicode::scalarLess(a.name, b.name);
    });
    return ranked;
}

nlohmann::json BatterySession::toJson(const JsonWriter &writer) const {
    nlohmann::json impacts = nlohmann::json::object();
    for (const auto &[key, impact] : apps)
        impacts[key] = impact.toJson(writer);
    nlohmann::json json = {{"id", JsonWriter::uuid(id)},
                           {"start", writer.date(start)},
                           {"end", writer.date(end)},
                           {"observedSeconds", writer.number(observedSeconds)},
                           {"apps", std::move(impacts)}};
    writer.optionalNumber(json, "startCharge", startCharge);
    writer.optionalNumber(json, "endCharge", endCharge);
    return json;
}

BatterySession BatterySession::fromJson(const JsonReader &json) {
    std::map<std::string, BatteryAppImpact> apps;
    // The map key is the JSON member name, while the impact reads its own id from inside the
    // object. toJson writes both, so the two have to agree whenever an impact is added.
    for (const auto &[key, impact] : json["apps"].members())
        apps.emplace(key, BatteryAppImpact::fromJson(impact));
    return BatterySession(
        json["id"].uuid(), json["start"].date(), json["end"].date(), json.optional("startCharge", &JsonReader::number),
        json.optional("endCharge", &JsonReader::number), json["observedSeconds"].number(), std::move(apps));
}

namespace {

// Ages are in seconds, the unit that subtracting two dates is compared in below.
constexpr double pointAge = 604800; // 7 days
constexpr std::size_t pointLimit = 12000;
constexpr double healthAge = 31536000; // 365 days
constexpr std::size_t healthLimit = 366;
constexpr double sessionAge = 2592000; // 30 days
constexpr std::size_t sessionLimit = 30;

// Not older than limit and not in the future; a NaN age fails both tests.
bool withinAge(Date now, Date date, double limit) {
    double age = now - date;
    return age >= 0 && age <= limit;
}

// Drops unwanted records first, then trims to the limit from the front. The order matters: records
// that are too old or in the future must not use up places. Trimming the front keeps the newest
// only because the lists run oldest first; with 12,050 points left and a limit of 12,000, the
// first 50 go.
template <class T, class Keep> void retain(std::vector<T> &list, std::size_t limit, Keep keep) {
    std::erase_if(list, [&](const T &record) { return !keep(record); });
    if (list.size() > limit)
        list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(limit));
}

} // namespace

void BatteryArchive::prune(Date at) {
    retain(points, pointLimit, [&](const BatteryPoint &point) { return withinAge(at, point.date, pointAge); });
    retain(health, healthLimit, [&](const BatteryHealthPoint &point) { return withinAge(at, point.date, healthAge); });
    // A session is aged by its end, not its start: one that began 31 days ago and ended 29 days
    // ago stays. The count limit still goes by list position, so the sessions started first are
    // the ones cut.
    retain(sessions, sessionLimit,
           [&](const BatterySession &session) { return withinAge(at, session.end, sessionAge); });
}

nlohmann::json BatteryArchive::toJson(const JsonWriter &writer) const {
    // The three lists are written even when empty, since fromJson reads them as plain members and
    // not as optional ones.
    nlohmann::json json = {{"version", version},
                           {"points", nlohmann::json::array()},
                           {"health", nlohmann::json::array()},
                           {"sessions", nlohmann::json::array()}};
    for (const BatteryPoint &point : points)
        json["points"].push_back(point.toJson(writer));
    for (const BatteryHealthPoint &point : health)
        json["health"].push_back(point.toJson(writer));
    for (const BatterySession &session : sessions)
        json["sessions"].push_back(session.toJson(writer));
    return json;
}

// Keeps the order of the stored lists, which prune relies on when it trims from the front. The
// version is carried over as read, so writing the archive back keeps the number.
BatteryArchive BatteryArchive::fromJson(const JsonReader &json) {
    BatteryArchive archive;
    archive.version = json["version"].int64();
    for (const JsonReader &point : json["points"].elements())
        archive.points.push_back(BatteryPoint::fromJson(point));
    for (const JsonReader &point : json["health"].elements())
        archive.health.push_back(BatteryHealthPoint::fromJson(point));
    for (const JsonReader &session : json["sessions"].elements())
        archive.sessions.push_back(BatterySession::fromJson(session));
    return archive;
}

} // namespace caldrix
