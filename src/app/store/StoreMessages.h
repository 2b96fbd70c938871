#pragma once

#include "app/base/Observed.h"
#include "core/base/Date.h"
#include "core/monitor/SessionArchive.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace caldrix {

// What the window says after an action, and the findings and actions it remembers.
// Part of CaldrixStore: read here, written through the setters. Main thread only.
class StoreMessages {
public:
    const Observed<std::optional<std::string>> &actionMessage = m_actionMessage;
    const Observed<std::optional<std::string>> &settingsMessage = m_settingsMessage;
    const Observed<std::map<std::string, Date>> &ignored = m_ignored;
    const Observed<std::vector<HistoryRecord>, true> &actions = m_actions;

    void setActionMessage(std::optional<std::string> value) { m_actionMessage.set(std::move(value)); }
    void setSettingsMessage(std::optional<std::string> value) { m_settingsMessage.set(std::move(value)); }
    void setIgnored(std::map<std::string, Date> value) { m_ignored.set(std::move(value)); }
    void setActions(std::vector<HistoryRecord> value) { m_actions.set(std::move(value)); }

private:
    Observed<std::optional<std::string>> m_actionMessage;
    Observed<std::optional<std::string>> m_settingsMessage;
    Observed<std::map<std::string, Date>> m_ignored;
    Observed<std::vector<HistoryRecord>, true> m_actions;
};

} // namespace caldrix
