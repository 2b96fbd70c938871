#pragma once

#include "app/base/SortOrder.h"
#include "core/monitor/MonitorSnapshot.h"
#include "core/monitor/ProcessIdentity.h"
#include "core/monitor/RestartedServices.h"
#include "core/monitor/Service.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace caldrix {

// The main window's page; its raw value is its sidebar title.
enum class Page { overview, sources, apps, projects, servers, storage, battery, hall };
inline constexpr std::array<Page, 8> allPages = {Page::overview, Page::sources, Page::apps,    Page::projects,
                                                 Page::servers,  Page::storage, Page::battery, Page::hall};
std::string_view rawValue(Page page);
// Exact match of the title only.
std::optional<Page> parsePage(std::string_view raw);
bool isSourceCategory(Page page);

// Whether a forgotten-server finding of the snapshot names root.
bool namedAsForgotten(const MonitorSnapshot &snapshot, const ProcessIdentity &root);

// The quit alert's texts, already in the interface language; buttons in
// their order, the first Cancel. The settings' confirmations take the same
// form, with no default.
struct QuitAlert {
    std::string message;
    std::string informative;
    bool critical = false;
    std::vector<std::string> buttons;
    // The first button, Cancel, is the default.
    bool cancelIsDefault = false;
};

} // namespace caldrix
