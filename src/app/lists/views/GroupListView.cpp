/*
 * Lists the snapshot's application groups for three pages with one view, choosing the texts by the
 * store's current page. A change of snapshot, search, agent filter, sort, page or language runs
 * refresh, which fetches the filtered groups again and hands header, stop candidates, row ids and
 * count to the ListPage frame. The row callbacks read m_groups by index, so it must be replaced
 * before the ids are handed over. The agent picker only writes the store's filter; the observer of
 * that filter brings the change back here.
 */
#include "app/lists/views/GroupListView.h"

#include "app/components/ActionRows.h"
#include "app/components/MenuPicker.h"
#include "app/lists/views/StoreLinks.h"
#include "app/stop/StopSelection.h"
#include "app/text/AppLocalization.h"
#include "core/base/UnicodeText.h"

#include <algorithm>

namespace caldrix {

namespace {

constexpr int agentWidth = 150;
// Both the picker's first choice and the filter value that means no filter: refresh compares the
// store's agent filter with this text, so the two must stay equal.
const char *const allAgents = "All agents";

struct PageTexts {
    const char *title;
    const char *explanation;
    const char *searchPrompt;
    const char *one;
    const char *many;
    const char *emptyTitle;
    const char *emptyText;
    const char *symbol;
};

// The texts are English keys, looked up when shown. A page without a case of its own gets the apps
// texts.
PageTexts textsOf(Page page) {
    switch (page) {
    case Page::sources:
        return {"All sources. One place to point fingers.",
                "Apps, projects and background processes. Servers are included in their groups.",
                "Search all sources",
                "source",
                "sources",
                "No apps yet",
                "Waiting for the first measurement.",
                "magnifyingglass"};
    case Page::projects:
        return {"Your projects. Accounted for.",
                "Agents, worktrees and their running services.",
                "Search projects",
                "group",
                "groups",
                "No projects running",
                "Start a development process as usual. We\u2019ll find its project automatically.",
                "folder"};
    default:
        return {"Your apps, biggest appetite first.",
                "Apps, helpers and system processes.",
                "Search apps and processes",
                "group",
                "groups",
                "No apps yet",
                "Waiting for the first measurement.",
                "magnifyingglass"};
    }
}

} // namespace

// The row callbacks capture this and are handed to the base before m_groups is constructed, so
// they must not run until the base is complete; the list gets its first ids from the refresh at
// the end. Inside them, this->selection() is needed because the plain name is the constructor's
// parameter.
GroupListView::GroupListView(RowStore store, StopSelection &selection, QWidget *parent)
    : ListPage(std::move(store), &selection,
               LazyRowList::Rows{[this](std::size_t index) -> QWidget * {
                                     const ApplicationGroup &group = m_groups[index].get();
                                     return new ActionGroupRow(group,
                                                               groupRowState(m_store.monitoring, m_store.stops, group),
                                                               false, m_store.navigation.sort.get(),
                                                               groupRowActions(m_store.navigation, m_store.pages,
                                                                               m_store.stops, &this->selection()));
                                 },
                                 [this](QWidget *row, std::size_t index) {
                                     const ApplicationGroup &group = m_groups[index].get();
                                     // The cast holds because the callback above makes only
                                     // ActionGroupRow widgets.
                                     static_cast<ActionGroupRow *>(row)->update(
                                         group, groupRowState(m_store.monitoring, m_store.stops, group),
                                         m_store.navigation.sort.get());
                                 },
                                 [](std::size_t, int) { return ActionGroupRow::rowHeight(false); }},
               parent),
      // The picker hands over only an agent still among its choices.
      m_agent(new MenuPicker([this](const std::string &agent) { m_store.navigation.setAgentFilter(agent); })) {
    m_agent->setMaximumWidth(agentWidth);
    addPicker(m_agent);

    auto refreshing = [this] { refresh(); };
    m_subscriptions.push_back(m_store.monitoring.snapshot.observe(refreshing));
    m_subscriptions.push_back(m_store.navigation.search.observe(refreshing));
    m_subscriptions.push_back(m_store.navigation.agentFilter.observe(refreshing));
    m_subscriptions.push_back(m_store.navigation.sort.observe(refreshing));
    // Each of the three pages starts without ticks, though this view stays.
    m_subscriptions.push_back(m_store.navigation.page.observe([this] {
        // Cleared before the new page's groups are listed, so that ticks from the old page never
        // meet its candidates.
        this->selection().clear();
        refresh();
    }));
    onLanguageChange(this, refreshing);
    refresh();
}

void GroupListView::showAgents() {
    std::vector<std::string> agents;
    for (const ApplicationGroup &group : m_store.monitoring.snapshot.get().groups)
        for (std::string &agent : group.agents())
            agents.push_back(std::move(agent));
    // Sorted first because std::unique drops only neighbouring duplicates; "All agents" goes in
    // afterwards to stay on top. Groups with agents B, A and A give All agents, A, B.
    std::sort(agents.begin(), agents.end(),
              [](const std::string &a, const std::string &b) { return unicode::scalarLess(a, b); });
    agents.erase(std::unique(agents.begin(), agents.end()), agents.end());
    agents.insert(agents.begin(), allAgents);
    // A filter that no agent of this snapshot has still applies: say so.
    const std::string &filter = m_store.navigation.agentFilter.get();
    // The absent filter goes last, unsorted: with X chosen and only A and B running, the choices
    // are All agents, A, B, X.
    if (std::find(agents.begin(), agents.end(), filter) == agents.end())
        agents.push_back(filter);

    std::vector<MenuPicker::Choice> choices;
    for (std::string &agent : agents) {
        QString shown = lookedUp(agent);
        choices.push_back({std::move(agent), std::move(shown)});
    }
    m_agent->setChoices(std::move(choices));
    m_agent->setCurrentValue(filter);
    m_agent->setAccessibleName(lookedUp("Agent"));
}

// Reads the picker, not the snapshot: away from Projects it gives the choices of the last visit
// there, or none before the first.
std::vector<std::string> GroupListView::agentOptions() const {
    std::vector<std::string> options;
    for (const MenuPicker::Choice &choice : m_agent->choices())
        options.push_back(choice.value);
    return options;
}

void GroupListView::refresh() {
    Page page = m_store.navigation.page.get();
    PageTexts texts = textsOf(page);
    showHeader(texts.title, texts.explanation, texts.searchPrompt);
    m_agent->setVisible(page == Page::projects);
    if (page == Page::projects)
        showAgents();

    // Replaced before showRows, since the row callbacks look up each index here. The candidates
    // come from the same groups, so they cover only what is listed.
    m_groups = m_store.pages.filteredGroups();
    showCandidates(m_store.stops.batchCandidates(m_groups));
    std::vector<std::string> ids;
    ids.reserve(m_groups.size());
    for (const ApplicationGroup &group : m_groups)
        ids.push_back(group.id);
    // Chooses the words for an empty list: a search for "abc" without hits says "No matches",
    // while no search and "All agents" give the page's own text.
    bool filtered = !m_store.navigation.search.get().empty() || m_store.navigation.agentFilter.get() != allAgents;
    showRows(std::move(ids), filtered ? "No matches" : texts.emptyTitle,
             filtered ? "Try another search or clear the filters." : texts.emptyText, texts.symbol);
    // Counted from m_groups because ids has been moved away.
    showCount(m_groups.size(), texts.one, texts.many);
}

} // namespace caldrix
