#pragma once

#include "app/lists/views/ListPage.h"

#include <string>
#include <vector>

namespace caldrix {

// The page behind "All sources", "Apps" and "Projects": the store's filtered
// groups as action rows, with search, the agent filter (Projects only), sort
// and stop selection. Its creator hands it the selection; moving to another
// of the three pages empties it. It writes only the store's search, agent
// filter and sort.
class GroupListView : public ListPage {
public:
    GroupListView(RowStore store, StopSelection &selection, QWidget *parent = nullptr);

    MenuPicker *agentPicker() const { return m_agent; }
    // The agent picker's options as stored (not as shown): "All agents", the
    // agents of every group of the snapshot, and a filter no longer among them.
    std::vector<std::string> agentOptions() const;

private:
    void refresh();
    void showAgents();

    std::vector<GroupRef> m_groups; // into the store's snapshot, replaced at each of its changes
    MenuPicker *m_agent;            // Owned, as a child.
    std::vector<Subscription> m_subscriptions;
};

} // namespace caldrix
