#pragma once

#include <optional>
#include <string>

namespace caldrix {

// Where the system's current zone is read from.
struct TimeZoneSources {
    std::optional<std::string> tz; // the TZ variable; absent when unset
    std::string localtime = "/etc/localtime";
    std::string timezoneFile = "/etc/timezone";

    // This process's TZ and the system's files.
    static TimeZoneSources environment();
};

// The zone id that ICU is to count in, decided before ICU is asked: ICU 72
// falls back to /etc/localtime on a TZ it cannot read and caches its answer.
// 1. TZ set: an id ICU knows, ":" + such an id, or a path (":" + path too)
//    whose text, else whose link target, holds "zoneinfo/" + a known id.
// 2. TZ set otherwise: "GMT+hh:mm" of the C library's standard offset for it
//    ("GMT" for 0). The C library reads this process's own TZ, so sources.tz
//    should be that variable.
// 3. TZ unset: the known id after "zoneinfo/" in the link target of
//    localtime; for a plain file, the id in timezoneFile; else rule 2.
std::string resolveTimeZone(const TimeZoneSources &sources);

// The system's zone for the whole process.
class HostTimeZone {
public:
    // Resolves the zone from sources on the first call of either function
    // (thread-safe) and makes it ICU's default zone, so date texts agree;
    // every later call returns that first answer.
    static std::string resolve(const TimeZoneSources &sources);
    // resolve with TimeZoneSources::environment().
    static std::string id();

    // Replaces what id returns while the object lives (tests). Not for
    // concurrent use with another override.
    class Override {
    public:
        explicit Override(std::string id);
        ~Override();
        Override(const Override &) = delete;
        Override &operator=(const Override &) = delete;
    };
};

} // namespace caldrix
