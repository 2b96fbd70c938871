#include "core/base/ReportPrinter.h"

#include "core/base/SystemText.h"

#include <cerrno>
#include <cstdio>

namespace caldrix {

std::optional<std::string> reportText(const nlohmann::json &document) {
    std::string text;
    try {
        // nlohmann keeps object keys in std::map order, so they come sorted.
        text = document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
    // A "/" can only stand inside a string, so escaping every one keeps the
    // text valid JSON.
    std::string escaped;
    escaped.reserve(text.size() + 1);
    for (char c : text) {
        if (c == '/')
            escaped += '\\';
        escaped += c;
    }
    escaped += '\n';
    return escaped;
}

ReportPrint printReport(const nlohmann::json &document) {
    std::optional<std::string> text = reportText(document);
    if (!text)
        return {ReportPrint::Outcome::notEncoded, 0};
    errno = 0;
    bool written = std::fwrite(text->data(), 1, text->size(), stdout) == text->size();
    int error = errno;
    if (std::fflush(stdout) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written)
        return {ReportPrint::Outcome::notWritten, error != 0 ? error : EIO};
    return {};
}

std::string reportFailureLine(const ReportPrint &print, const std::string &what) {
    if (print.outcome == ReportPrint::Outcome::notWritten)
        return "caldrix: " + what + " could not be written: " + errorText(print.error);
    return "caldrix: " + what + " could not be encoded";
}

} // namespace caldrix
