#pragma once

#include "core/base/Json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace caldrix {

// The mood a roast gives the flame mascot.
enum class MascotMood { calm, busy, warm, takeoff, unknown, relieved };

std::string_view rawValue(MascotMood mood);
std::optional<MascotMood> parseMascotMood(std::string_view raw);
// As its raw text; reading anything else fails with the value's path.
nlohmann::json toJson(MascotMood mood);
MascotMood mascotMoodFromJson(const JsonReader &json);

// The current verdict on the machine, identified by id.
struct Roast {
    std::string id; // topic, whole seconds of the sample, and the line drawn
    std::string headline;
    std::string explanation;
    std::vector<std::string> observations; // up to three short facts
    MascotMood mood = MascotMood::unknown;
    std::string topic;
    std::string characterTopic; // what the mascot acts out; may run ahead of topic

    Roast() = default;
    // characterTopic starts equal to topic.
    Roast(std::string id, std::string headline, std::string explanation, std::vector<std::string> observations,
          MascotMood mood, std::string topic);
};

} // namespace caldrix
