#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace caldrix {

// The text of a report on standard output: keys sorted, indented by 2,
// invalid UTF-8 replaced by U+FFFD, every "/" written as "\/", one final
// newline. Nothing when the document cannot be written as JSON.
std::optional<std::string> reportText(const nlohmann::json &document);

// Writes reportText to standard output; writes nothing (and nothing to
// standard error) when there is no text. True when written.
bool printReport(const nlohmann::json &document);

} // namespace caldrix
