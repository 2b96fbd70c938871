/*
 * Turns a JSON payload into the text a CloudItem stores, checking the whole tree before any of it
 * is written.
 */
#include "core/cloud/CloudItem.h"

#include "core/base/Json.h"

#include <cmath>

namespace caldrix {

namespace {

// nlohmann writes a non-finite number as null, which would lose the value
// without a word.
void requireFinite(const nlohmann::json &value) {
    if (value.is_number_float() && !std::isfinite(value.get<double>()))
        throw JsonError({}, "a number that is not finite cannot be written");
    // Iterating an object yields its values, so {"a":[1,NaN]} fails two levels down.
    if (value.is_structured())
        for (const nlohmann::json &element : value)
            requireFinite(element);
}

} // namespace

std::string cloudPayloadText(const nlohmann::json &value) {
    requireFinite(value);
    try {
        return jsonText(value);
    } catch (const nlohmann::json::exception &error) {
        // Rethrown so that callers meet JsonError for bad text as for a non-finite number.
        throw JsonError({}, error.what());
    }
}

// A payload that cannot be written throws during initialisation, so no half-made item exists.
CloudItem::CloudItem(std::string kind, std::string id, double at, const nlohmann::json &value,
                     std::string aggregationKey)
    : kind(std::move(kind)), id(std::move(id)), at(at), data(cloudPayloadText(value)),
      aggregationKey(std::move(aggregationKey)) {}

} // namespace caldrix
