#include "core/base/ReportPrinter.h"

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

bool printReport(const nlohmann::json &document) {
    std::optional<std::string> text = reportText(document);
    if (!text)
        return false;
    bool written = std::fwrite(text->data(), 1, text->size(), stdout) == text->size();
    return std::fflush(stdout) == 0 && written;
}

} // namespace caldrix
