#pragma once

#include "app/base/SortOrder.h"
#include "app/store/StoreTypes.h"
#include "core/monitor/MonitorSnapshot.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace caldrix {

class NaturalOrder;

using GroupRef = std::reference_wrapper<const ApplicationGroup>;
using ServiceRef = std::reference_wrapper<const Service>;

// The list pages' rows: groups kept by page, search (case-folded
// containment in "name subtitle", untrimmed) and agent (exact), ordered by
// sort: CPU or memory by the figure as the rows show it (the CPU over cores
// logical cores, each rounded as Display reads it), largest first, a figure
// (even 0) before none; names in locale's natural order; equal figures or
// names by name, then id, as Unicode scalar values.
std::vector<GroupRef> filterGroups(const std::vector<ApplicationGroup> &groups, Page page, const std::string &search,
                                   const std::string &agentFilter, SortOrder sort, std::string_view locale, int cores);
// Every group in the CPU sort's order: what rows of the busiest groups show.
std::vector<GroupRef> rankedByShownCPU(const std::vector<ApplicationGroup> &groups, int cores);

// The servers page's rows: servers whose searched text (serviceSearchText)
// holds the search as the list pages match it, ordered by sort: CPU (of the
// whole machine's cores) or memory by the figure as the rows show it,
// largest first, a figure (even 0) before none; names in locale's natural
// order; whatever compares equal by name, then id as Unicode scalar values.
std::vector<ServiceRef> filterServices(const std::vector<Service> &services, const std::string &search, SortOrder sort,
                                       std::string_view locale, int cores);
// "name project ports": the project's name or nothing, the ports in
// ascending order, each part after a single blank.
std::string serviceSearchText(const Service &service);

// The list searches' one match: whether text holds needle, both fully
// case-folded (unicode::caseFolded), where a match ending right before a
// combining mark does not count.
bool containsFolded(const std::string &text, const std::string &needle);
// The natural order of locale, made once per locale. Main thread only.
const NaturalOrder &naturalOrder(std::string_view locale);

} // namespace caldrix
