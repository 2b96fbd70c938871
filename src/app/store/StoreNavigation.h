/*
 * Holds the window's navigation state as seven independent observed values. Each public name is a
 * const reference bound to the private value of the same name, so readers can observe it but only
 * a setter can change it. Setters store what they are given, with no checks and no effect on one
 * another.
 */
#pragma once

#include "app/base/Observed.h"
#include "app/base/SortOrder.h"
#include "app/store/StoreTypes.h"

#include <optional>
#include <string>
#include <utility>

namespace caldrix {

// What the window shows: the page, the selected row and the list controls.
// Part of CaldrixStore: read here, written through the setters. Main thread only.
class StoreNavigation {
public:
    const Observed<Page> &page = m_page;
    const Observed<std::optional<std::string>> &selectedGroup = m_selectedGroup;
    const Observed<std::optional<std::string>> &selectedService = m_selectedService;
    const Observed<std::string> &search = m_search;
    const Observed<int> &searchFocusRequest = m_searchFocusRequest;
    const Observed<SortOrder> &sort = m_sort;
    const Observed<std::string> &agentFilter = m_agentFilter;

    // Changes the page alone: selection, search text, sort and agent filter stay until their own
    // setters are called.
    void setPage(Page value) { m_page.set(std::move(value)); }
    void setSelectedGroup(std::optional<std::string> value) { m_selectedGroup.set(std::move(value)); }
    void setSelectedService(std::optional<std::string> value) { m_selectedService.set(std::move(value)); }
    void setSearch(std::string value) { m_search.set(std::move(value)); }
    void setSearchFocusRequest(int value) { m_searchFocusRequest.set(std::move(value)); }
    void setSort(SortOrder value) { m_sort.set(std::move(value)); }
    void setAgentFilter(std::string value) { m_agentFilter.set(std::move(value)); }

private:
    ObservedValue<Page> m_page{Page::overview};
    ObservedValue<std::optional<std::string>> m_selectedGroup;
    ObservedValue<std::optional<std::string>> m_selectedService;
    ObservedValue<std::string> m_search;
    ObservedValue<int> m_searchFocusRequest{0};
    ObservedValue<SortOrder> m_sort{SortOrder::cpu};
    // Starts as this literal, not as an empty string, so code comparing the filter must use the
    // same spelling.
    ObservedValue<std::string> m_agentFilter{"All agents"};
};

} // namespace caldrix
