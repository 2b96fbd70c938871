#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace caldrix {

// The text of a report on standard output: keys sorted, indented by 2,
// invalid UTF-8 replaced by U+FFFD, every "/" written as "\/", one final
// newline. Nothing when the document cannot be written as JSON.
std::optional<std::string> reportText(const nlohmann::json &document);

// What printReport did: written, no text (nothing written), or a write to
// standard output that failed (its error number).
struct ReportPrint {
    enum class Outcome { written, notEncoded, notWritten };
    Outcome outcome = Outcome::written;
    int error = 0;
    explicit operator bool() const { return outcome == Outcome::written; }
};

// Writes reportText to standard output; writes nothing (and nothing to
// standard error) when there is no text.
ReportPrint printReport(const nlohmann::json &document);

// The line for standard error after a failed print of what ("the storage
// report"): "caldrix: the storage report could not be encoded" or "…could not
// be written: No space left on device".
std::string reportFailureLine(const ReportPrint &print, const std::string &what);

} // namespace caldrix
