// diskmap: walks DIR (or the whole disk for "/") into a fresh inventory and
// prints the final scan, or one folder of the inventory, as one JSON object.

#include "core/base/ReportPrinter.h"
#include "core/diskmap/DiskUsageIndex.h"
#include "core/diskmap/DiskUsageScanner.h"

#include <charconv>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

using namespace caldrix;

namespace {

// Kept apart from status 1, which main returns when the scan, the lookup or the printing fails.
constexpr int usageStatus = 2;
const char *const usageText = "usage: diskmap DIR [--query PATH] [--limit N] [--threads N]\n";

struct Options {
    std::string root;
    std::optional<std::string> query;
    std::optional<std::int64_t> limit;
    // Zero means the option was not given: parse refuses values below 1, so the scanner sees 0
    // only in that case.
    int threads = 0;
};

// The whole text must be a number. "12x" stops at the x and gives nullopt, as do empty text, a
// leading plus and a value too large for T. A minus sign is accepted for signed types, so a caller
// that needs a range checks it itself, as --threads does.
template <typename T> std::optional<T> number(std::string_view text) {
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<Options> parse(int argc, char **argv) {
    Options options;
    bool haveRoot = false;
    for (int i = 1; i < argc; i++) {
        std::string_view argument = argv[i];
        bool valued = argument == "--query" || argument == "--limit" || argument == "--threads";
        // Checked before a branch advances i, so every argv[++i] below stays within argc. The
        // value is taken as it stands: "--query --limit" asks for a path named "--limit".
        if (valued && i + 1 >= argc)
            return std::nullopt;
        if (argument == "--query") {
            options.query = argv[++i];
        } else if (argument == "--limit") {
            options.limit = number<std::int64_t>(argv[++i]);
            if (!options.limit)
                return std::nullopt;
        } else if (argument == "--threads") {
            std::optional<int> threads = number<int>(argv[++i]);
            if (!threads || *threads < 1)
                return std::nullopt;
            options.threads = *threads;
        } else if (argument.starts_with("-") || haveRoot || argument.empty()) {
            // Known options were handled above, so a leading dash here means an unknown one. A
            // folder whose name starts with a dash has to be written as ./-name.
            return std::nullopt;
        } else {
            options.root = argument;
            haveRoot = true;
        }
    }
    if (!haveRoot)
        return std::nullopt;
    return options;
}

// The full scan and a queried folder share this shape. The failure key is present even without a
// failure, then as null.
nlohmann::json document(const DiskUsageScan &scan) {
    nlohmann::json entries = nlohmann::json::array();
    for (const DiskUsageEntry &entry : scan.entries)
        entries.push_back({{"path", entry.path},
                           {"name", entry.name},
                           {"directory", entry.directory},
                           {"bytes", entry.bytes},
                           {"partial", entry.partial}});
    return {{"entries", entries},
            {"bytes", scan.bytes()},
            {"entriesRead", scan.entriesRead},
            {"unreadable", scan.unreadable},
            {"skippedVolumes", scan.skippedVolumes},
            {"complete", scan.complete},
            {"stopped", scan.stopped},
            {"failure", scan.failure ? nlohmann::json(*scan.failure) : nlohmann::json(nullptr)},
            {"date", scan.date.secondsSince2001}};
}

} // namespace

int main(int argc, char **argv) {
    std::optional<Options> options = parse(argc, argv);
    if (!options) {
        std::cerr << usageText;
        return usageStatus;
    }
    try {
        DiskUsageIndex index;
        DiskUsageScanner scanner(std::make_shared<StorageCancellation>(), options->limit, 0.75, DiskFileSystem::live(),
                                 options->threads);
        // The scan fills the index, so the folder lookup below has to come after it.
        DiskUsageScan scan = scanner.scan(options->root, &index, {});
        if (!options->query)
            return printReport(document(scan)) ? 0 : 1;
        std::optional<DiskUsageScan> folder = index.folder(*options->query);
        if (!folder) {
            // The message goes to stderr, which leaves stdout without any JSON.
            std::cerr << "diskmap: no folder " << *options->query << " in the inventory\n";
            return 1;
        }
        return printReport(document(*folder)) ? 0 : 1;
    } catch (const std::exception &error) {
        std::cerr << "diskmap: " << error.what() << "\n";
        return 1;
    }
}
