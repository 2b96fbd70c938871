/*
 * Lists the snapshot's services that pass the search, in the chosen sort order, inside the
 * ListPage frame. A change of snapshot, search, sort or language runs refresh, which rebuilds the
 * services, their stop candidates and the row ids together. The row callbacks find their service
 * in m_services by index, so ids and services must keep the same order.
 */
#include "app/lists/views/ServersView.h"

#include "app/lists/views/StoreLinks.h"
#include "app/text/AppLocalization.h"

namespace caldrix {

ServersView::ServersView(RowStore store, QWidget *parent)
    : ListPage(
          std::move(store), nullptr,
          LazyRowList::Rows{[this](std::size_t index) -> QWidget * {
                                // Runs only once refresh has filled m_services; the base
                                // constructor merely stores the callback.
                                const Service &service = m_services[index].get();
                                return new ActionServiceRow(
                                    service, serviceRowState(m_store.monitoring, m_store.stops, service),
                                    m_store.navigation.sort.get(),
                                    serviceRowActions(m_store.navigation, m_store.pages, m_store.stops, selection()));
                            },
                            [this](QWidget *row, std::size_t index) {
                                const Service &service = m_services[index].get();
                                static_cast<ActionServiceRow *>(row)->update(
                                    service, serviceRowState(m_store.monitoring, m_store.stops, service),
                                    m_store.navigation.sort.get());
                            },
                            [](std::size_t, int) { return ActionServiceRow::rowHeight(); }},
          parent) {
    auto refreshing = [this] { refresh(); };
    m_subscriptions.push_back(m_store.monitoring.snapshot.observe(refreshing));
    m_subscriptions.push_back(m_store.navigation.search.observe(refreshing));
    m_subscriptions.push_back(m_store.navigation.sort.observe(refreshing));
    onLanguageChange(this, refreshing);
    // Set once, as these texts do not depend on the store; the frame translates title and
    // explanation again when the language changes.
    showHeader("Servers still running.", "See who started them. Stop what you\u2019re done with.",
               "Search servers, projects or ports");
    refresh();
}

void ServersView::refresh() {
    const std::string &search = m_store.navigation.search.get();
    const MonitorSnapshot &shown = m_store.monitoring.snapshot.get();
    // The language goes into the filtering, so a language change needs a full refresh and not just
    // new labels.
    m_services = filterServices(shown.services, search, m_store.navigation.sort.get(),
                                caldrix::locale(AppLocalization::shared().language()), shown.logicalCores);
    m_candidates.clear();
    std::vector<std::string> ids;
    ids.reserve(m_services.size());
    for (const Service &service : m_services) {
        ids.push_back(service.id());
        std::vector<BatchStopRequest> requests = ActionServiceRow::requests(service);
        // A service without requests is still listed but is no candidate: three services, one of
        // them without, give three ids and two candidates.
        if (!requests.empty())
            m_candidates.emplace(ids.back(), std::move(requests));
    }
    showCandidates(m_candidates);
    bool searching = !search.empty();
    showRows(std::move(ids), searching ? "No matching servers" : "No servers running",
             searching ? "Try a different name, project or port."
                       : "Start a local development server. It will appear here automatically.",
             "server.rack");
    // ids has been moved away by now, so the count comes from m_services.
    showCount(m_services.size(), "server", "servers");
}

} // namespace caldrix
