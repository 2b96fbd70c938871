#pragma once

#include "core/storage/StorageRecords.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace caldrix::StorageDiagnostics {

// The report of one scan: totals, then one object per family.
nlohmann::json report(const StorageScan &scan, double seconds);

// Scans folder (labelled "Focused scan", no related worktrees) or the default
// locations under the home folder, and prints the report. 0 when printed.
int run(const std::optional<std::string> &folder);

} // namespace caldrix::StorageDiagnostics
