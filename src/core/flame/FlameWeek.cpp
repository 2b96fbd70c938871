/*
 * Cuts one calendar week out of the flame archive and computes its figures and texts.
 * FlameArchive::week copies the days that fall between the calendar's bounds and counts the badges
 * unlocked there. The FlameWeek methods then work from those copies and the start date and store
 * nothing, so a repeated call walks the days again. The headline picks its list of lines from the
 * other totals.
 */
#include "core/flame/FlameWeek.h"

#include "core/base/Saturating.h"
#include "core/text/PluralForms.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace caldrix {

namespace {

constexpr double busyPeak = 60; // percent
constexpr double weekSeconds = 604800;
constexpr const char *noReceipts = "No receipts. No roast. Yet.";

enum HeadlineList { ghostLines, folderLines, stopLines, busyLines, calmLines };

// In the order of HeadlineList.
constexpr std::array<std::array<const char *, 6>, 5> headlineLists = {{
    {
        "Your agents left. You served the eviction notices.",
        "The task ended. You handled the afterparty.",
        "Some ghosts finally left localhost.",
        "Your agents clocked out. You cleaned up their shift.",
        "Unsupervised servers met adult supervision.",
        "You gave abandoned work a closing time.",
    },
    {
        "Your dependencies had baggage. You checked it out.",
        "Your agents unpacked everywhere. You noticed.",
        "Some folders finally got a moving date.",
        "Your workspaces needed less workspace.",
        "Your agents hoarded. You held an intervention.",
        "A little less baggage. Same big opinions.",
    },
    {
        "Some servers finally learned when to leave.",
        "Localhost had guests. You showed a few out.",
        "You found the off switch. Outstanding.",
        "Your servers got a closing time.",
        "Some background work is now background history.",
        "A few processes lost their overtime privileges.",
    },
    {
        "Your CPU had a week. Send snacks.",
        "Your computer was busy. Its opinions are pending.",
        "Your processor would like to speak to management.",
        "A week with absolutely no CPU manners.",
        "Your computer carried the team. Again.",
        "Your CPU did not sign up for this much character development.",
    },
    {
        "A suspiciously civilised week. We\u2019re watching.",
        "No CPU drama in the footage. Suspicious.",
        "Your computer kept it together. Gold star, I guess.",
        "A relatively quiet week. Don\u2019t let it go to your head.",
        "Your processor declined to make a scene.",
        "The readings were civil. The flame still has opinions.",
    },
}};

// Not finite gives 0; beyond the 64-bit range, its bound.
std::int64_t checkedInteger(double value) {
    // NaN compares false with both bounds, so without this test it would reach the cast, where the
    // result is undefined. Infinities go on to the bounds.
    if (std::isnan(value))
        return 0;
    // The limit is 2^63, which a double holds exactly, while the largest int64 has no exact
    // double; hence >= here but < below, where -2^63 itself is still a valid result.
    if (value >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    if (value < -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// Count is deduced from the field, so one loop serves the signed counters and the unsigned byte
// total.
template <class Count> Count sum(const std::vector<FlameDay> &days, Count FlameDay::*field) {
    Count total = 0;
    for (const FlameDay &day : days)
        total = saturatingAdd(total, day.*field);
    return total;
}

} // namespace

FlameWeek FlameArchive::week(Date containing) const {
    FlameWeek week;
    std::optional<FlameCalendar::Interval> interval = calendar().week(containing);
    if (!interval) { // a date that is not finite: an empty week
        week.start = week.end = containing;
        return week;
    }
    week.start = interval->start;
    week.end = interval->end;
    // A date exactly at Monday's start belongs to the week that begins there, so no day or badge
    // counts in two weeks.
    auto inWeek = [&](Date date) { return week.start <= date && date < week.end; };
    for (const FlameDay &day : days)
        if (inWeek(day.date))
            week.days.push_back(day);
    week.badges = static_cast<int>(
        std::count_if(unlocked.begin(), unlocked.end(), [&](const auto &entry) { return inWeek(entry.second); }));
    return week;
}

double FlameWeek::seconds() const {
    double total = 0;
    for (const FlameDay &day : days)
        total += day.seconds;
    return total;
}

std::int64_t FlameWeek::stops() const {
    return sum(days, &FlameDay::stops);
}
std::int64_t FlameWeek::ghosts() const {
    return sum(days, &FlameDay::ghosts);
}
std::int64_t FlameWeek::folders() const {
    return sum(days, &FlameDay::folders);
}
std::uint64_t FlameWeek::trashBytes() const {
    return sum(days, &FlameDay::trashBytes);
}

std::optional<double> FlameWeek::peakCPU() const {
    std::optional<double> peak;
    // Days without a reading are skipped, so the result is absent, not 0, when no day has one.
    for (const FlameDay &day : days)
        if (day.peakCPU && (!peak || *day.peakCPU > *peak))
            peak = day.peakCPU;
    return peak;
}

std::optional<FlameRecord> FlameWeek::topApp() const {
    std::optional<FlameRecord> top;
    for (const FlameDay &day : days)
        if (day.topApp && (!top || day.topApp->value > top->value))
            top = day.topApp;
    return top;
}

std::string FlameWeek::headline() const {
    // The negated comparison also treats a NaN total as nothing observed. A single stop or folder
    // is enough for a roast, even with no seconds.
    if (days.empty() || (!(seconds() > 0) && stops() < 1 && folders() < 1))
        return noReceipts;
    std::optional<double> peak = peakCPU();
    // The first match wins: a week with 1 ghost and 5 folders gets a ghost line. A missing peak
    // counts as calm.
    HeadlineList list = ghosts() >= 1               ? ghostLines
                        : folders() >= 1            ? folderLines
                        : stops() >= 1              ? stopLines
                        : peak && *peak >= busyPeak ? busyLines
                                                    : calmLines;
    std::int64_t index = checkedInteger(std::floor(start.unixSeconds() / weekSeconds)) % 6;
    return headlineLists[list][static_cast<std::size_t>(index < 0 ? index + 6 : index)];
}

std::string FlameWeek::coverage() const {
    double total = seconds();
    // Both parts are cut, not rounded: 3779 s gives 1 h and leaves 179 s, which shows as 2 m.
    std::int64_t hours = checkedInteger(std::trunc(total / 3600));
    std::int64_t minutes = checkedInteger(std::trunc(std::fmod(total, 3600) / 60));
    // Days that hold counters but no observed seconds are left out of this count.
    auto observed = std::count_if(days.begin(), days.end(), [](const FlameDay &day) { return day.seconds > 0; });
    return std::to_string(hours) + "h " + std::to_string(minutes) + "m observed \u00B7 " +
           countedText(static_cast<std::size_t>(observed), "day", "days");
}

} // namespace caldrix
