/*
 * Maps pages to their titles and back, sorts pages into categories and searches a snapshot's
 * findings, without keeping any state.
 */
#include "app/store/StoreTypes.h"

#include <algorithm>

namespace caldrix {

// The views point at string literals, so they stay valid for the whole run. hall leaves the switch
// for the last return.
std::string_view rawValue(Page page) {
    switch (page) {
    case Page::overview:
        return "Overview";
    case Page::sources:
        return "All sources";
    case Page::apps:
        return "Apps";
    case Page::projects:
        return "Projects";
    case Page::servers:
        return "Servers";
    case Page::storage:
        return "Storage";
    case Page::battery:
        return "Battery";
    case Page::hall:
        break;
    }
    return "Hall of Flame";
}

// Compares against rawValue, so both directions share one spelling: "All sources" gives
// Page::sources, "all sources" gives nothing.
std::optional<Page> parsePage(std::string_view raw) {
    for (Page page : allPages)
        if (rawValue(page) == raw)
            return page;
    return std::nullopt;
}

bool isSourceCategory(Page page) {
    return page == Page::apps || page == Page::projects || page == Page::servers;
}

// One finding must have both the forgotten kind and root among its targets; without findings the
// result is false.
bool namedAsForgotten(const MonitorSnapshot &snapshot, const ProcessIdentity &root) {
    return std::any_of(snapshot.findings.begin(), snapshot.findings.end(), [&](const Finding &finding) {
        return finding.kind == FindingKind::forgotten &&
               std::find(finding.targets.begin(), finding.targets.end(), root) != finding.targets.end();
    });
}

} // namespace caldrix
