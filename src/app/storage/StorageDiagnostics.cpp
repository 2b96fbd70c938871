/*
 * Runs one storage scan outside the page and prints its totals and families as JSON. run picks the
 * locations, scans them on a worker thread that it waits for, and hands the scan with its duration
 * to report, which only reads it.
 */
#include "app/storage/StorageDiagnostics.h"

#include "core/base/DataFolder.h"
#include "core/base/ReportPrinter.h"
#include "core/base/Saturating.h"
#include "core/storage/StorageFamily.h"
#include "core/storage/StoragePaths.h"
#include "core/storage/StorageScanner.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <sys/stat.h>
#include <thread>

namespace caldrix::StorageDiagnostics {

namespace {

// stat follows links, so a link to a folder counts as one; a path that cannot be read does not.
bool isFolder(const std::string &path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

nlohmann::json report(const StorageScan &scan, double seconds) {
    std::uint64_t items = 0, logicalBytes = 0;
    for (const StorageProject &project : scan.projects) {
        // Both sums stop at the largest value instead of wrapping round to a small one.
        items = saturatingAdd(items, project.entryCount);
        logicalBytes = saturatingAdd(logicalBytes, project.logicalBytes);
    }
    nlohmann::json families = nlohmann::json::array();
    for (const StorageFamily &family : scan.families())
        families.push_back({{"allocatedBytes", family.bytes()},
                            {"folders", family.members.size()},
                            {"name", family.name()},
                            {"partial", family.partial()},
                            {"source", family.sources()},
                            {"worktrees", family.worktreeCount()}});
    return {{"allocatedBytes", scan.bytes()},
            {"families", families},
            {"folders", scan.projects.size()},
            {"items", items},
            {"logicalBytes", logicalBytes},
            {"measured", scan.measuredCount()},
            {"notes", scan.notes},
            {"partial", scan.partial},
            {"reviewBytes", scan.reviewBytes()},
            {"seconds", seconds}};
}

int run(const std::optional<std::string> &folder) {
    std::string home = homeFolder().value_or("/");
    std::vector<StorageLocation> locations =
        folder ? std::vector<StorageLocation>{{*folder, "Focused scan"}} : StoragePaths::defaults(home);
    // The steady clock keeps the duration right when the system time is changed during the scan.
    auto start = std::chrono::steady_clock::now();
    StorageScan scan;
    // The lambda captures locals by reference, which holds because join comes before scan is read
    // and before they go out of scope.
    std::thread worker([&] {
        StorageScanner scanner(std::make_shared<StorageCancellation>(), std::nullopt, std::nullopt, home);
        scan = scanner.scan(locations, !folder);
    });
    worker.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Only a warning: the report is still printed, and the exit code depends on the printing
    // alone.
    if (folder && !isFolder(*folder))
        std::cerr << "caldrix: " << *folder << " is not a folder\n";
    if (ReportPrint printed = printReport(report(scan, seconds)); !printed) {
        std::cerr << reportFailureLine(printed, "the storage report") << '\n';
        return 1;
    }
    return 0;
}

} // namespace caldrix::StorageDiagnostics
