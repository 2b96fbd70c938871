#pragma once

#include <optional>
#include <string_view>

namespace caldrix {

// The sort of the list pages; its raw value is its label.
enum class SortOrder { cpu, memory, name };
std::string_view rawValue(SortOrder order);
std::optional<SortOrder> parseSortOrder(std::string_view raw);

} // namespace caldrix
