#pragma once

#include "monitor/ProcessIdentity.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace caldrix {

// The main window's page; its raw value is its sidebar title.
enum class Page { overview, sources, apps, projects, servers, storage, battery, hall };
inline constexpr std::array<Page, 8> allPages = {Page::overview, Page::sources, Page::apps,    Page::projects,
                                                 Page::servers,  Page::storage, Page::battery, Page::hall};
std::string_view rawValue(Page page);
// Exact match of the title only.
std::optional<Page> parsePage(std::string_view raw);
bool isSourceCategory(Page page);

// The sort of the list pages; its raw value is its label.
enum class SortOrder { cpu, memory, name };
std::string_view rawValue(SortOrder order);
std::optional<SortOrder> parseSortOrder(std::string_view raw);

// One remembered stop of a development server, watched for a restart.
struct StoppedService {
    std::string name;
    std::optional<std::string> project; // the root process's project root
    std::optional<std::string> cwd;
    ProcessIdentity identity;
    Date date; // when the stop was confirmed
};

} // namespace caldrix
