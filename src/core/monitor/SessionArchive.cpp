/*
 * Keeps the saved session data: process lineage, past actions, ignored findings and roast choices.
 * Pruning drops what is out of date, encoding writes the rest as one JSON document, and decoding
 * reads it back. Encoding to a size cap also shrinks the archive itself, so entries dropped for
 * space are gone from memory too.
 */
#include "core/monitor/SessionArchive.h"

#include <algorithm>

namespace caldrix {

namespace {

constexpr double keepSeconds = 604800; // 7 days
constexpr std::size_t roastChoiceLimit = 500;

} // namespace

// Each call draws a new random id, so records with the same text and date remain separate.
HistoryRecord HistoryRecord::make(Date date, std::string title, std::string detail) {
    return {Uuid::random(), date, std::move(title), std::move(detail)};
}

void SessionArchive::prune(Date now, const IdentitySet &live) {
    Date cutoff = now - keepSeconds;
    // A live process keeps its lineage however old the entry is; for others, an entry exactly at
    // the cutoff still stays.
    std::erase_if(lineage,
                  [&](const SavedLineage &entry) { return !live.contains(entry.identity) && entry.lastSeen < cutoff; });
    std::erase_if(actions, [&](const HistoryRecord &record) { return record.date < cutoff; });
    // The negated form also drops a date that compares neither way with the cutoff, which the two
    // filters above would keep.
    std::erase_if(ignored, [&](const auto &entry) { return !(entry.second >= cutoff); });
    // Cleared as a whole, not trimmed: 500 choices stay, 501 leave none.
    if (roastChoices.size() > roastChoiceLimit)
        roastChoices.clear();
}

namespace {

nlohmann::json lineageJson(const SavedLineage &entry, const JsonWriter &writer) {
    return {{"identity", entry.identity.toJson()},
            {"attribution", entry.attribution.toJson(writer)},
            {"lastSeen", writer.date(entry.lastSeen)}};
}

nlohmann::json actionJson(const HistoryRecord &record, const JsonWriter &writer) {
    return {{"id", JsonWriter::uuid(record.id)},
            {"date", writer.date(record.date)},
            {"title", record.title},
            {"detail", record.detail}};
}

// "key":value pairs or array elements, each written on its own.
template <class Range, class Write> void appendEach(std::string &out, const Range &range, Write write) {
    // Commas go between elements only, so an empty range writes nothing and leaves a valid [] or
    // {}.
    bool first = true;
    for (const auto &element : range) {
        if (!first)
            out += ',';
        first = false;
        write(element);
    }
}

} // namespace

// Entries are added in stored order, which the actions need: shrinking to a cap counts on their
// being newest first.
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

std::string SessionArchive::encode() const {
    // Entry by entry, keys in the order a whole document would give them: the
    // same bytes without a document of the whole archive in memory.
    JsonWriter writer;
    // The four sections are written in alphabetical order, as nlohmann::json sorts object keys by
    // default. A new section must go in its alphabetical place to keep the bytes the same.
    std::string out = "{\"actions\":[";
    appendEach(out, actions, [&](const HistoryRecord &record) { out += jsonText(actionJson(record, writer)); });
    out += "],\"ignored\":{";
    appendEach(out, ignored, [&](const auto &entry) {
        out += jsonText(entry.first);
        out += ':';
        out += jsonText(writer.date(entry.second));
    });
    out += "},\"lineage\":[";
    appendEach(out, lineage, [&](const SavedLineage &entry) { out += jsonText(lineageJson(entry, writer)); });
    out += "],\"roastChoices\":{";
    appendEach(out, roastChoices, [&](const auto &entry) {
        out += jsonText(entry.first);
        out += ':';
        out += jsonText(entry.second);
    });
    out += "}}";
    return out;
}

// Drops one kind of data at a time: lineage, then actions, then ignored findings, then roast
// choices. The next kind is touched only when the one before is empty. Each round removes at least
// one entry and encodes again, so the loop ends.
std::string SessionArchive::encodeWithin(std::size_t cap) {
    std::string bytes = encode();
    bool sorted = false;
    while (bytes.size() > cap) {
        // Enough of the oldest entries for the excess, by their share of the bytes.
        auto share = [&](std::size_t count) {
            // The loop condition keeps the subtraction from wrapping and the divisor above zero.
            // For 1000 bytes, a cap of 750 and 40 entries, the excess is 0.25, so 10 + 1 = 11
            // entries go. The added one ensures progress when the share rounds down to zero, and
            // the minimum stops at the entries there are.
            double excess = static_cast<double>(bytes.size() - cap) / static_cast<double>(bytes.size());
            return std::min(count, static_cast<std::size_t>(excess * static_cast<double>(count)) + 1);
        };
        if (!lineage.empty()) {
            // One sort is enough, since erasing from the front leaves the rest in order.
            if (!sorted)
                std::stable_sort(
                    lineage.begin(), lineage.end(),
                    [](const SavedLineage &left, const SavedLineage &right) { return left.lastSeen < right.lastSeen; });
            sorted = true;
            lineage.erase(lineage.begin(), lineage.begin() + static_cast<std::ptrdiff_t>(share(lineage.size())));
        } else if (!actions.empty()) {
            // Cutting the tail drops the oldest only while the list is newest first.
            actions.resize(actions.size() - share(actions.size())); // newest first
        } else if (!ignored.empty()) {
            // The map is ordered by key, so its iterators are sorted by date instead. Erasing from
            // a std::map leaves the iterators to other entries valid, which the loop below needs.
            std::vector<std::map<std::string, Date>::iterator> oldest;
            for (auto entry = ignored.begin(); entry != ignored.end(); ++entry)
                oldest.push_back(entry);
            std::stable_sort(oldest.begin(), oldest.end(),
                             [](const auto &left, const auto &right) { return left->second < right->second; });
            oldest.resize(share(oldest.size()));
            for (auto entry : oldest)
                ignored.erase(entry);
        } else if (!roastChoices.empty()) {
            roastChoices.clear();
        } else {
            // The empty document still takes 58 bytes, so with a smaller cap the result is longer
            // than the cap.
            break; // nothing left to drop
        }
        bytes = encode();
    }
    return bytes;
}

SessionArchive SessionArchive::decode(std::string_view bytes) {
    // With exceptions turned off, a failed parse gives a discarded value, which is turned into the
    // JsonError below.
    nlohmann::json document = nlohmann::json::parse(bytes, nullptr, false);
    if (document.is_discarded())
        throw JsonError({}, "not JSON");
    return fromJson(JsonReader(document));
}

} // namespace caldrix
