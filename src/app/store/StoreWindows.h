#pragma once

#include "app/base/Observed.h"

#include <functional>
#include <utility>

namespace caldrix {

// Which windows show, and how to bring the main window forward.
// Part of CaldrixStore: read here, written through the setters. Main thread only.
class StoreWindows {
public:
    const Observed<std::function<void()>, true> &openMain = m_openMain;
    const Observed<bool> &mainVisible = m_mainVisible;
    // The tray panel is open; the loop counts it as a visible window.
    const Observed<bool> &panelVisible = m_panelVisible;
    const Observed<bool> &settingsVisible = m_settingsVisible;

    void setOpenMain(std::function<void()> value) { m_openMain.set(std::move(value)); }
    void setMainVisible(bool value) { m_mainVisible.set(std::move(value)); }
    void setPanelVisible(bool value) { m_panelVisible.set(std::move(value)); }
    void setSettingsVisible(bool value) { m_settingsVisible.set(std::move(value)); }

private:
    ObservedValue<std::function<void()>, true> m_openMain;
    ObservedValue<bool> m_mainVisible{false};
    ObservedValue<bool> m_panelVisible{false};
    ObservedValue<bool> m_settingsVisible{false};
};

} // namespace caldrix
