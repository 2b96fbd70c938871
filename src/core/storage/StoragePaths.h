#pragma once

#include "core/storage/StorageRecords.h"

#include <string>
#include <string_view>
#include <vector>

// Path operations of project storage. Paths are bytes: nothing here needs
// them to be UTF-8.
namespace caldrix::StoragePaths {

// The agent-workspace folders under home: Conductor, Codex, Cursor, in that
// order; joined as text, neither resolved nor tested.
std::vector<StorageLocation> defaults(const std::string &home);

// realpath of the path; when that fails, the path made absolute and
// standardized without resolving links.
std::string canonical(const std::string &path);

// The path equals root or lies below it; a plain text test.
bool contains(std::string_view path, std::string_view root);

// The category of a project-relative path.
StorageBucket bucket(std::string_view relativePath);

} // namespace caldrix::StoragePaths
