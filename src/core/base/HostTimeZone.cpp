/*
 * Finds the id of the system's time zone and makes it ICU's default. TimeZoneSources::environment
 * collects the inputs, resolveTimeZone tries TZ or the localtime files, and the C library's offset
 * is the last resort. HostTimeZone keeps the first answer for the whole process, while an override
 * is looked at before it on every call. Ids taken from TZ, a path or a file pass knownZone before
 * they are used.
 */
#include "core/base/HostTimeZone.h"

#include "core/base/BoundedFile.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <unicode/timezone.h>
#include <unicode/unistr.h>
#include <variant>

namespace caldrix {

namespace {

constexpr std::size_t timezoneFileCap = 4096;
constexpr std::string_view zoneFolder = "zoneinfo/";

bool knownZone(const std::string &id) {
    if (id.empty())
        return false;
    icu::UnicodeString canonical;
    UBool system = false;
    UErrorCode status = U_ZERO_ERROR;
    icu::TimeZone::getCanonicalID(icu::UnicodeString::fromUTF8(id), canonical, system, status);
    // Custom ids ("GMT+5") are no system ids: as TZ they mean the opposite sign.
    return U_SUCCESS(status) && system;
}

// The known id after the last "zoneinfo/" of a path's text.
std::optional<std::string> zoneInPath(const std::string &path) {
    // The last match counts, so a parent folder that is also called zoneinfo does no harm:
    // "/usr/share/zoneinfo/posix/Europe/Prague" gives "Europe/Prague".
    std::size_t found = path.rfind(zoneFolder);
    if (found == std::string::npos)
        return std::nullopt;
    std::string id = path.substr(found + zoneFolder.size());
    for (std::string_view variant : {"posix/", "right/"})
        if (id.starts_with(variant))
            id.erase(0, variant.size());
    return knownZone(id) ? std::optional(id) : std::nullopt;
}

// Follows one link only and returns its text as stored. A relative target such as
// "../usr/share/zoneinfo/Europe/Prague" needs no resolving, since zoneInPath just searches the
// text.
std::optional<std::string> linkTarget(const std::string &path) {
    std::error_code error;
    std::filesystem::path target = std::filesystem::read_symlink(path, error);
    return error ? std::nullopt : std::optional(target.string());
}

std::optional<std::string> zoneOfPathOrLink(const std::string &path) {
    if (auto id = zoneInPath(path))
        return id;
    if (auto target = linkTarget(path))
        return zoneInPath(*target);
    return std::nullopt;
}

std::string twoDigits(long value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

// Rule 2: the C library's standard offset for this process's TZ.
std::string offsetZone() {
    // tzset fills the global timezone from TZ, so it has to run before the next line reads it.
    tzset();
    // The C library counts seconds west of UTC, ICU ids count east, hence the sign change. A
    // timezone of -19800 gives 330 minutes and "GMT+05:30"; 12600 gives "GMT-03:30".
    long east = -timezone;
    if (east / 60 == 0)
        return "GMT";
    long minutes = std::labs(east) / 60;
    return std::string("GMT") + (east < 0 ? "-" : "+") + twoDigits(minutes / 60) + ":" + twoDigits(minutes % 60);
}

// An empty result sends resolveTimeZone on to offsetZone. That is the way of a POSIX rule such as
// "<+03>-3", which ends as "GMT+03:00", and of an empty TZ, which counts as set.
std::optional<std::string> zoneOfTZ(const std::string &tz) {
    if (knownZone(tz))
        return tz;
    if (tz.starts_with(':')) {
        std::string rest = tz.substr(1);
        return knownZone(rest) ? std::optional(rest) : zoneOfPathOrLink(rest);
    }
    if (tz.starts_with('/'))
        return zoneOfPathOrLink(tz);
    return std::nullopt;
}

std::optional<std::string> zoneOfTimezoneFile(const std::string &path) {
    auto content = boundedFile::read(path, timezoneFileCap);
    const std::string *text = std::get_if<std::string>(&content);
    if (text == nullptr)
        return std::nullopt;
    // Only the first line counts; without a line break find returns npos and substr takes the
    // whole text.
    std::string id = text->substr(0, text->find('\n'));
    while (!id.empty() && (id.back() == ' ' || id.back() == '\t' || id.back() == '\r'))
        id.pop_back();
    return knownZone(id) ? std::optional(id) : std::nullopt;
}

std::optional<std::string> zoneOfLocaltime(const TimeZoneSources &sources) {
    std::error_code error;
    // symlink_status looks at the link itself; status would follow it and report a regular file,
    // hiding the name that the target holds.
    std::filesystem::file_status status = std::filesystem::symlink_status(sources.localtime, error);
    if (std::filesystem::is_symlink(status)) {
        auto target = linkTarget(sources.localtime);
        return target ? zoneInPath(*target) : std::nullopt;
    }
    // Containers often copy the zone file instead of linking it.
    if (std::filesystem::is_regular_file(status))
        return zoneOfTimezoneFile(sources.timezoneFile);
    return std::nullopt;
}

std::once_flag resolvedOnce;
std::string resolvedID;

std::mutex overrideLock;
std::optional<std::string> overrideID;

} // namespace

TimeZoneSources TimeZoneSources::environment() {
    TimeZoneSources sources;
    if (const char *tz = std::getenv("TZ"))
        sources.tz = tz;
    return sources;
}

std::string resolveTimeZone(const TimeZoneSources &sources) {
    // A TZ that is set but not understood does not fall back to localtime, because the C library
    // would not use that file either.
    std::optional<std::string> id = sources.tz ? zoneOfTZ(*sources.tz) : zoneOfLocaltime(sources);
    return id ? *id : offsetZone();
}

std::string HostTimeZone::resolve(const TimeZoneSources &sources) {
    {
        // Checked outside the call_once, so an override neither uses up the single resolution nor
        // changes ICU's default zone.
        std::lock_guard lock(overrideLock);
        if (overrideID)
            return *overrideID;
    }
    std::call_once(resolvedOnce, [&] {
        resolvedID = resolveTimeZone(sources);
        // adoptDefault takes ownership of the new zone object, so nothing here deletes it.
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(resolvedID)));
    });
    // Needs no lock: call_once returns only after resolvedID is written, and nothing writes it
    // again.
    return resolvedID;
}

std::string HostTimeZone::id() {
    return resolve(TimeZoneSources::environment());
}

HostTimeZone::Override::Override(std::string id) {
    std::lock_guard lock(overrideLock);
    overrideID = std::move(id);
}

HostTimeZone::Override::~Override() {
    std::lock_guard lock(overrideLock);
    overrideID.reset();
}

} // namespace caldrix
