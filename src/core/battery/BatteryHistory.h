#pragma once

#include "core/base/Date.h"
#include "core/base/Json.h"
#include "core/base/Uuid.h"
#include "core/battery/BatteryReading.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The battery history: charge points, daily health points and on-battery
// sessions with what each application group cost. Its JSON form is the whole
// of battery-history.json.
namespace caldrix {

struct BatteryPoint {
    Date date;
    double charge = 0; // percent, finite
    BatteryState state = BatteryState::pluggedIn;
    std::optional<double> watts;
    Uuid segment; // an unbroken stretch of readings

    nlohmann::json toJson(const JsonWriter &writer) const;
    static BatteryPoint fromJson(const JsonReader &json);
    friend bool operator==(const BatteryPoint &, const BatteryPoint &) = default;
};

struct BatteryHealthPoint {
    Date date;           // the day's last tick with a health value
    double capacity = 0; // percent
    std::optional<std::int64_t> cycles;

    nlohmann::json toJson(const JsonWriter &writer) const;
    static BatteryHealthPoint fromJson(const JsonReader &json);
    friend bool operator==(const BatteryHealthPoint &, const BatteryHealthPoint &) = default;
};

struct BatteryAppImpact {
    std::string id;          // the group's id, also its key in the session
    std::string name;        // as first credited in the session
    double scoreSeconds = 0; // sum of instantaneous impact × seconds
    bool partial = false;    // some measurement was incomplete; stays set

    // The time-weighted mean impact over seconds; absent unless seconds > 0.
    std::optional<double> average(double over) const;

    nlohmann::json toJson(const JsonWriter &writer) const;
    static BatteryAppImpact fromJson(const JsonReader &json);
    friend bool operator==(const BatteryAppImpact &, const BatteryAppImpact &) = default;
};

struct BatterySession {
    Uuid id;
    Date start;
    Date end;
    std::optional<double> startCharge;
    std::optional<double> endCharge;
    double observedSeconds = 0;                   // length of the credited intervals
    std::map<std::string, BatteryAppImpact> apps; // by group id, at most 512

    // A new session with a random id.
    BatterySession(Date start, Date end, std::optional<double> startCharge = std::nullopt,
                   std::optional<double> endCharge = std::nullopt);
    BatterySession(Uuid id, Date start, Date end, std::optional<double> startCharge, std::optional<double> endCharge,
                   double observedSeconds, std::map<std::string, BatteryAppImpact> apps);

    // Percentage points lost; absent when a charge is missing or the charge rose.
    std::optional<double> drop() const;
    // Highest score first; equal scores by name in Unicode scalar order.
    std::vector<BatteryAppImpact> rankedApps() const;

    nlohmann::json toJson(const JsonWriter &writer) const;
    static BatterySession fromJson(const JsonReader &json);
    friend bool operator==(const BatterySession &, const BatterySession &) = default;
};

struct BatteryArchive {
    std::int64_t version = 1;
    std::vector<BatteryPoint> points;       // oldest first
    std::vector<BatteryHealthPoint> health; // oldest first, one per day at most
    std::vector<BatterySession> sessions;   // in the order started

    // Retention: points 7 days and 12,000 at most; health 365 days and 366 at
    // most; sessions ended within 30 days and 30 at most. Records dated after
    // now go too.
    void prune(Date at);

    nlohmann::json toJson(const JsonWriter &writer) const;
    static BatteryArchive fromJson(const JsonReader &json);
    friend bool operator==(const BatteryArchive &, const BatteryArchive &) = default;
};

} // namespace caldrix
