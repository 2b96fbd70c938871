/*
 * Turns a sort order into its label and back. Parsing compares against the labels rawValue gives,
 * so each text stands in one place, and the match is exact, case included.
 */
#include "app/base/SortOrder.h"

namespace caldrix {

std::string_view rawValue(SortOrder order) {
    switch (order) {
    case SortOrder::cpu:
        return "CPU usage";
    case SortOrder::memory:
        return "Memory";
    case SortOrder::name:
        break;
    }
    return "Name";
}

std::optional<SortOrder> parseSortOrder(std::string_view raw) {
    for (SortOrder order : {SortOrder::cpu, SortOrder::memory, SortOrder::name})
        if (rawValue(order) == raw)
            return order;
    return std::nullopt;
}

} // namespace caldrix
