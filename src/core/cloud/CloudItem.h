#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace caldrix {

// One record to back up; within an account scope (kind, id) names it.
struct CloudItem {
    std::string kind; // "collection", "day", "session", "battery", "health" or "app"
    std::string id;
    double at = 0;              // seconds since 1970
    std::string data;           // UTF-8 JSON text of one object
    std::string aggregationKey; // empty except on app minutes

    CloudItem() = default;
    // Serialises value compactly with the keys of every object in byte order,
    // so equal payloads give equal bytes. Throws JsonError when the writer
    // fails (text that is not UTF-8, a number that is not finite).
    CloudItem(std::string kind, std::string id, double at, const nlohmann::json &value,
              std::string aggregationKey = {});

    friend bool operator==(const CloudItem &, const CloudItem &) = default;
};

// One upload batch: a JSON array of record objects and, in the same order, what
// to acknowledge once the service has taken it.
struct CloudBatch {
    struct Acknowledgement {
        std::string kind;
        std::string id;
        std::int64_t revision = 0;

        friend bool operator==(const Acknowledgement &, const Acknowledgement &) = default;
    };

    std::string data = "[]";
    std::vector<Acknowledgement> acknowledgements;
};

// The payload text of a record; throws JsonError as CloudItem does.
std::string cloudPayloadText(const nlohmann::json &value);

} // namespace caldrix
