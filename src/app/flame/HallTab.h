#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace caldrix {

// The tabs of the Hall of Flame page, in the order the tab row shows them.
enum class HallTab { collection, week, records };

inline constexpr std::array<HallTab, 3> allHallTabs = {HallTab::collection, HallTab::week, HallTab::records};

// The tab's English title.
constexpr std::string_view rawValue(HallTab tab) {
    switch (tab) {
    case HallTab::collection:
        return "Collection";
    case HallTab::week:
        return "Weekly Roast";
    case HallTab::records:
        return "Records";
    }
    return "Collection";
}

// The tab a title names; none for any other text.
constexpr std::optional<HallTab> hallTab(std::string_view title) {
    for (HallTab tab : allHallTabs)
        if (rawValue(tab) == title)
            return tab;
    return std::nullopt;
}

} // namespace caldrix
