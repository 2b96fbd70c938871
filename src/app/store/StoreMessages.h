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
    // Why the settings cannot be saved, while they cannot.
    const Observed<std::optional<std::string>> &settingsWarning = m_settingsWarning;
    // Shared with the engine; observers hear only of a changed value.
    const Observed<IgnoredFindings> &ignored = m_ignored;
    const Observed<ActionHistory> &actions = m_actions;

    void setActionMessage(std::optional<std::string> value) { m_actionMessage.set(std::move(value)); }
    void setSettingsMessage(std::optional<std::string> value) { m_settingsMessage.set(std::move(value)); }
    void setSettingsWarning(std::optional<std::string> value) { m_settingsWarning.set(std::move(value)); }
    void setIgnored(IgnoredFindings value) { m_ignored.set(std::move(value)); }
    void setActions(ActionHistory value) { m_actions.set(std::move(value)); }

private:
    ObservedValue<std::optional<std::string>> m_actionMessage;
    ObservedValue<std::optional<std::string>> m_settingsMessage;
    ObservedValue<std::optional<std::string>> m_settingsWarning;
    ObservedValue<IgnoredFindings> m_ignored;
    ObservedValue<ActionHistory> m_actions;
};

} // namespace caldrix
