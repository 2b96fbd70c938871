#pragma once

#include "app/store/StoreActions.h"
#include "app/store/StoreBatchStop.h"
#include "app/store/StoreMonitoring.h"
#include "app/store/StoreNavigation.h"

#include <concepts>

namespace caldrix {

// What the views over the snapshot's rows (the list pages, the detail column,
// the overview) read of the central store and ask of it. Of the navigation
// they set only the selection, the search, the agent filter and the sort.
struct RowStore {
    const StoreMonitoring &monitoring;
    StoreNavigation &navigation;
    const StoreBatchStop &batchStop;
    PageActions &pages;
    StopActions &stops;

    // From the store itself, or a test's stand-in with the same parts.
    template <std::derived_from<StoreNavigation> Store>
    RowStore(Store &store) : monitoring(store), navigation(store), batchStop(store), pages(store), stops(store) {}
    RowStore(const StoreMonitoring &monitoring, StoreNavigation &navigation, const StoreBatchStop &batchStop,
             PageActions &pages, StopActions &stops)
        : monitoring(monitoring), navigation(navigation), batchStop(batchStop), pages(pages), stops(stops) {}
};

} // namespace caldrix
