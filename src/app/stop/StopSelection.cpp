/*
 * Each edit works on a copy of the ticked rows and assigns the copy back whole, so a watcher never
 * sees a half-done change; requests() flattens the rows into one sorted list.
 */
#include "app/stop/StopSelection.h"

#include "core/base/UnicodeText.h"

#include <algorithm>
#include <set>

namespace caldrix {

std::vector<BatchStopRequest> StopSelection::requests() const {
    // Pointers are sorted, so no request vector is copied before the order is settled.
    std::vector<const Items::value_type *> rows;
    for (const Items::value_type &row : items.get())
        rows.push_back(&row);
    // Never the locale's collation: the order must not change with the language.
    std::sort(rows.begin(), rows.end(),
              [](const auto *left, const auto *right) { return unicode::scalarLess(left->first, right->first); });
    std::vector<BatchStopRequest> all;
    for (const Items::value_type *row : rows)
        all.insert(all.end(), row->second.begin(), row->second.end());
    return all;
}

void StopSelection::toggle(const std::string &id, std::vector<BatchStopRequest> requests) {
    Items next = items.get();
    // erase tells the two cases apart: 1 means the row was ticked and is now gone from the copy, 0
    // that it was not ticked and may be added.
    if (next.erase(id) == 0) {
        if (requests.empty())
            return;
        next.emplace(id, std::move(requests));
    }
    m_items = std::move(next);
}

void StopSelection::retain(const std::vector<std::string> &ids) {
    std::set<std::string, std::less<>> kept(ids.begin(), ids.end());
    Items next = items.get();
    if (std::erase_if(next, [&](const Items::value_type &row) { return !kept.contains(row.first); }) == 0)
        return;
    m_items = std::move(next);
}

} // namespace caldrix
