#pragma once

#include "app/base/Observed.h"

#include <optional>
#include <string>

namespace caldrix {

// The one hovered item of a storage map, shared by its tiles and the legend
// rows beside them. Enter and leave events arrive in any order when the
// pointer moves straight from one item onto another, so a leave clears only
// its own id. Main thread only.
class StorageHover {
public:
    const Observed<std::optional<std::string>> &hovered = m_hovered;

    void enter(const std::string &id) { m_hovered = id; }
    void leave(const std::string &id) {
        if (holds(id))
            m_hovered = std::nullopt;
    }
    // Nothing hovered: the items were replaced under the pointer.
    void clear() { m_hovered = std::nullopt; }
    bool holds(const std::string &id) const { return hovered.get() == id; }

private:
    ObservedValue<std::optional<std::string>> m_hovered;
};

} // namespace caldrix
