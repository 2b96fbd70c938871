#pragma once

#include "core/flame/FlameTiming.h"
#include "core/monitor/MonitorSnapshot.h"
#include "core/roast/Roast.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace caldrix {

// What a roast is about: a topic and the group or finding it concerns.
struct RoastContext {
    std::string topic;
    std::optional<std::string> groupID;
    std::optional<std::string> findingID;

    // -1 for "unknown", 0 for calm topics, rising with urgency.
    int severity() const;
    friend bool operator==(const RoastContext &, const RoastContext &) = default;
};

// Turns each snapshot into a steady roast: the topic held through a
// SustainedPresentation, a headline kept at least 90 s and rotated after 180 s,
// drawn from shuffled decks whose state is `choices`. Reads no clock: every
// age is measured between snapshot dates. A value owned by the central store;
// main thread only.
class RoastEngine {
public:
    using Choices = std::map<std::string, std::int64_t>;

    // The deck state the session archive keeps; every key starts "deck-v2:".
    Choices choices;

    // The roast for this snapshot; allowRotation lets an unchanged headline be
    // replaced once it is old. Never fails.
    Roast make(const MonitorSnapshot &snapshot, bool allowRotation);

    // The next line of the topic's bank, advancing that bank's deck. A line
    // of the app bank still holds "{app}".
    std::string draw(std::string_view topic);

    // Topic to lines (RoastLibrary::topics).
    static const std::map<std::string, std::vector<std::string>> &lines();
    // Seed 1 for every bank: a preview store draws the same lines on every run.
    static Choices fixedSeeds();
    static MascotMood mood(std::string_view topic);

private:
    RoastContext context(const MonitorSnapshot &snapshot) const;
    std::optional<RoastContext> groupContext(const MonitorSnapshot &snapshot) const;
    std::vector<std::string> observations(const RoastContext &shown, const MonitorSnapshot &snapshot) const;
    std::string explanation(const RoastContext &shown, const RoastContext &measured,
                            const MonitorSnapshot &snapshot) const;

    SustainedPresentation<RoastContext> m_presentation;
    std::optional<RoastContext> m_displayed;
    std::string m_headline;
    Date m_headlineDate = Date::distantPast();
    std::string m_headlineID;
    std::optional<Date> m_lastDate;
    std::optional<Roast> m_previousRoast;
};

} // namespace caldrix
