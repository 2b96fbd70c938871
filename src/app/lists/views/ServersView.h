#pragma once

#include "app/lists/views/ListPage.h"

#include <vector>

namespace caldrix {

// The "Servers" page: the snapshot's development servers through
// filterServices, as action rows, with search, sort and a selection of its
// own (a new page, a new selection). It writes only the store's search and
// sort.
class ServersView : public ListPage {
public:
    explicit ServersView(RowStore store, QWidget *parent = nullptr);

    // The listed servers' ids, in order.
    const std::vector<std::string> &rowIds() const { return list()->ids(); }
    // Row id to the root's request, for the listed servers that may be stopped.
    const StopActions::BatchCandidates &candidates() const { return m_candidates; }

private:
    void refresh();

    std::vector<ServiceRef> m_services; // into the store's snapshot, replaced at each of its changes
    StopActions::BatchCandidates m_candidates;
    std::vector<Subscription> m_subscriptions;
};

} // namespace caldrix
