#pragma once

#include "app/base/Observed.h"
#include "core/monitor/BatchStopPlanner.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace caldrix {

// The ticked rows of one list, each with the requests it was ticked with.
// Every real change notifies once; a change to an equal value notifies nobody.
// Main thread only.
class StopSelection {
public:
    using Items = std::map<std::string, std::vector<BatchStopRequest>>;

    const Observed<Items> &items = m_items;

    bool contains(const std::string &id) const { return items.get().contains(id); }
    bool empty() const { return items.get().empty(); }
    std::size_t count() const { return items.get().size(); }
    void clear() { m_items = Items{}; }
    // Ticks exactly these rows, each with its requests.
    void tickAll(Items rows) { m_items = std::move(rows); }

    // The rows' requests: rows by the Unicode scalar values of their NFC ids,
    // each row's requests in ticked order. A request two rows carry comes
    // twice.
    std::vector<BatchStopRequest> requests() const;

    // Unticks a ticked row whatever requests are given; ticks an unticked one
    // with requests, unless there are none.
    void toggle(const std::string &id, std::vector<BatchStopRequest> requests);

    // Unticks every row whose id is not among ids; the rest keep their
    // requests.
    void retain(const std::vector<std::string> &ids);

private:
    ObservedValue<Items> m_items;
};

} // namespace caldrix
