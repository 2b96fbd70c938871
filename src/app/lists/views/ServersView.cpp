#include "app/lists/views/ServersView.h"

#include "app/lists/views/StoreLinks.h"
#include "app/text/AppLocalization.h"

namespace caldrix {

ServersView::ServersView(CaldrixStore &store, QWidget *parent)
    : ListPage(store, nullptr,
               LazyRowList::Rows{
                   [this](std::size_t index) -> QWidget * {
                       const Service &service = m_services[index].get();
                       return new ActionServiceRow(service, serviceRowState(m_store, service), m_store.sort.get(),
                                                   serviceRowActions(m_store, selection()));
                   },
                   [this](QWidget *row, std::size_t index) {
                       const Service &service = m_services[index].get();
                       static_cast<ActionServiceRow *>(row)->update(service, serviceRowState(m_store, service),
                                                                    m_store.sort.get());
                   },
                   [](std::size_t, int) { return ActionServiceRow::rowHeight(); }},
               parent) {
    auto refreshing = [this] { refresh(); };
    m_subscriptions.push_back(m_store.snapshot.observe(refreshing));
    m_subscriptions.push_back(m_store.search.observe(refreshing));
    m_subscriptions.push_back(m_store.sort.observe(refreshing));
    connect(&AppLocalization::shared(), &AppLocalization::languageChanged, this, refreshing);
    showHeader("Servers still running.", "See who started them. Stop what you\u2019re done with.",
               "Search servers, projects or ports");
    refresh();
}

void ServersView::refresh() {
    const std::string &search = m_store.search.get();
    m_services = filterServices(m_store.snapshot.get().services, search, m_store.sort.get(),
                                caldrix::locale(AppLocalization::shared().language()));
    m_candidates.clear();
    std::vector<std::string> ids;
    ids.reserve(m_services.size());
    for (const Service &service : m_services) {
        ids.push_back(service.id());
        std::vector<BatchStopRequest> requests = ActionServiceRow::requests(service);
        if (!requests.empty())
            m_candidates.emplace(ids.back(), std::move(requests));
    }
    showCandidates(m_candidates);
    bool searching = !search.empty();
    showRows(std::move(ids), searching ? "No matching servers" : "No servers running",
             searching ? "Try a different name, project or port."
                       : "Start a local development server. It will appear here automatically.",
             "server.rack");
    showCount(m_services.size(), "server", "servers");
}

} // namespace caldrix
