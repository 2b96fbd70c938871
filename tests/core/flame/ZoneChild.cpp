// Resolves the host zone in a process of its own, since the answer and ICU's
// default zone are set once per process.
// Usage: flame-zone-child (--tz=VALUE | --no-tz) LOCALTIME TIMEZONE-FILE
// Prints the zone, ICU's default zone after it, the zone a second resolve
// gives from other sources, and the C library's offset east of UTC in seconds.
#include "core/base/HostTimeZone.h"

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

int main(int argc, char **argv) {
    if (argc != 4)
        return 2;
    std::string tz = argv[1];
    caldrix::TimeZoneSources sources;
    if (tz.starts_with("--tz=")) {
        sources.tz = tz.substr(5);
        setenv("TZ", sources.tz->c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    sources.localtime = argv[2];
    sources.timezoneFile = argv[3];

    std::cout << caldrix::HostTimeZone::resolve(sources) << "\n";
    std::unique_ptr<icu::TimeZone> icuDefault(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    std::string text;
    icuDefault->getID(id).toUTF8String(text);
    std::cout << text << "\n";
    std::cout << caldrix::HostTimeZone::resolve({std::string("Asia/Tokyo"), "/nowhere", "/nowhere"}) << "\n";
    tzset();
    std::cout << -timezone << "\n";
    return 0;
}
