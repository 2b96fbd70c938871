#pragma once

#include "core/base/Date.h"
#include "core/monitor/Project.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace caldrix {

// Which code project a folder belongs to: the nearest git working copy above
// it, else the nearest folder with a project marker. Results, absent ones too,
// are cached 30 s per path. Not for concurrent use.
class ProjectResolver {
public:
    // home: where the walk stops; $HOME (when absolute) or the user's password
    // entry by default.
    explicit ProjectResolver(std::optional<std::string> home = std::nullopt);

    std::optional<Project> resolve(const std::string &path, Date now);
    void invalidate() { m_cache.clear(); }

    std::size_t cacheSize() const { return m_cache.size(); }

private:
    std::optional<Project> discover(const std::string &path) const;
    Project gitProject(const std::string &folder) const;

    std::string m_home;
    std::unordered_map<std::string, std::pair<Date, std::optional<Project>>> m_cache;
};

} // namespace caldrix
