/*
 * Translates moods to and from their raw texts through one shared table and builds the Roast value
 * that carries a mood.
 */
#include "core/roast/Roast.h"

#include <array>

namespace caldrix {

namespace {

// Both directions search this table, so a mood missing from it would be written as "unknown" and
// its own text would not be read back.
constexpr std::array<std::pair<MascotMood, std::string_view>, 6> moods = {{{MascotMood::calm, "calm"},
                                                                           {MascotMood::busy, "busy"},
                                                                           {MascotMood::warm, "warm"},
                                                                           {MascotMood::takeoff, "takeoff"},
                                                                           {MascotMood::unknown, "unknown"},
                                                                           {MascotMood::relieved, "relieved"}}};

} // namespace

std::string_view rawValue(MascotMood mood) {
    for (const auto &[value, raw] : moods)
        if (value == mood)
            return raw;
    return "unknown";
}

std::optional<MascotMood> parseMascotMood(std::string_view raw) {
    for (const auto &[value, text] : moods)
        if (text == raw)
            return value;
    return std::nullopt;
}

nlohmann::json toJson(MascotMood mood) {
    return std::string(rawValue(mood));
}

MascotMood mascotMoodFromJson(const JsonReader &json) {
    return json.raw(&parseMascotMood);
}

// Members are initialized in the order they are declared, so topic is copied before characterTopic
// takes the parameter by move. Declaring characterTopic first would make topic copy a string
// already moved from.
Roast::Roast(std::string id, std::string headline, std::string explanation, std::vector<std::string> observations,
             MascotMood mood, std::string topic)
    : id(std::move(id)), headline(std::move(headline)), explanation(std::move(explanation)),
      observations(std::move(observations)), mood(mood), topic(topic), characterTopic(std::move(topic)) {}

} // namespace caldrix
