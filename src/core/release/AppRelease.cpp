/*
 * Reads a release manifest, refuses one that breaks the rules, and decides whether the release
 * suits the running system. decode checks the size, parses, builds the record through fromJson and
 * then applies passesRules; fromJson alone checks only that the fields have the right form.
 * Download addresses are tied to the configured release host and to the manifest's own version and
 * build. Versions are compared as numbers, but whether a release is newer depends on the build
 * number alone.
 */
#include "core/release/AppRelease.h"

#include "core/base/UnicodeText.h"
#include "core/base/UrlParts.h"
#include "core/release/RunningRelease.h"

#include <algorithm>

namespace caldrix {

namespace {

// Uppercase hexadecimal is refused, so a digest has one spelling.
bool isDigest(std::string_view text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// An empty list passes, an empty line does not. Length is counted in graphemes, so an accented
// letter built from two code points counts once.
bool notesAcceptable(const std::vector<std::string> &notes) {
    if (notes.size() > AppRelease::mostNoteLines)
        return false;
    return std::all_of(notes.begin(), notes.end(), [](const std::string &line) {
        return !line.empty() && unicode::graphemeCount(line) <= AppRelease::longestNoteLine;
    });
}

// "/downloads/Caldrix-1.4.2-57" + suffix.
std::string releasePath(const AppRelease &release, std::string_view suffix) {
    return "/downloads/Caldrix-" + release.version + "-" + std::to_string(release.build) + std::string(suffix);
}

// The release host setting is a host name with an optional ":port"; the
// download's authority must be the same host and the same port, or none.
bool sameAuthority(const UrlParts &parts, std::string_view releaseHost) {
    std::string_view host = releaseHost;
    std::optional<std::string_view> port;
    if (std::size_t colon = releaseHost.rfind(':'); colon != std::string_view::npos) {
        host = releaseHost.substr(0, colon);
        port = releaseHost.substr(colon + 1);
    }
    // Ports are compared as text, and an absent port matches only an absent one: a setting without
    // a port refuses a download that spells out ":443".
    return parts.host && !parts.host->empty() && *parts.host == host &&
           (parts.port ? port && *parts.port == *port : !port);
}

// User, password, query and fragment must all be absent and the path must match exactly, so
// version 1.4.2 with build 57 allows just one path on the host.
bool downloadAcceptable(const AppRelease &release, std::string_view releaseHost) {
    std::optional<UrlParts> parts = UrlParts::split(release.downloadURL);
    return parts && parts->scheme == "https" && sameAuthority(*parts, releaseHost) && !parts->user &&
           !parts->password && !parts->query && !parts->fragment && parts->path == releasePath(release, ".zip");
}

// The installer is optional, but its address and digest come as a pair; one without the other
// refuses the manifest. The address is compared as a whole string, so no splitting is needed.
bool installerAcceptable(const AppRelease &release, std::string_view releaseHost) {
    if (!release.installerURL && !release.installerSHA256)
        return true;
    if (!release.installerURL || !release.installerSHA256 || !isDigest(*release.installerSHA256))
        return false;
    return *release.installerURL == "https://" + std::string(releaseHost) + releasePath(release, ".dmg");
}

// Fails through the reader, so a malformed address is reported as a JSON error rather than as a
// ReleaseError.
std::string urlText(const JsonReader &json) {
    std::string text = json.text();
    if (!UrlParts::formsURL(text))
        json.fail("expected a URL");
    return text;
}

} // namespace

std::string_view rawValue(ReleaseAvailability availability) {
    switch (availability) {
    case ReleaseAvailability::current:
        return "current";
    case ReleaseAvailability::available:
        return "available";
    case ReleaseAvailability::requiresNewerSystem:
        return "requiresNewerSystem";
    }
    return "current";
}

const char *ReleaseError::what() const noexcept {
    return m_case == invalidManifest ? "ReleaseError 0 (invalidManifest): the release manifest was refused."
                                     : "ReleaseError 1 (invalidResponse): the release feed's reply was refused.";
}

std::optional<std::array<std::int64_t, 3>> AppRelease::numericVersion(std::string_view text) {
    // Empty components count: "1..2" has three, "1.2." ends with an empty one.
    std::vector<std::string_view> components;
    for (std::size_t start = 0;;) {
        std::size_t end = text.find('.', start);
        // The last component has no dot after it, so npos is passed on to take the rest of the
        // text.
        components.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    if (components.size() < 2 || components.size() > 3)
        return std::nullopt;
    std::array<std::int64_t, 3> numbers{0, 0, 0};
    for (std::size_t index = 0; index < components.size(); ++index) {
        // Longer components are refused before conversion, so each number has at most five digits
        // and cannot overflow.
        std::optional<std::int64_t> number =
            components[index].size() > 5 ? std::nullopt : RunningRelease::decimal(components[index]);
        if (!number)
            return std::nullopt;
        numbers[index] = *number;
    }
    return numbers;
}

AppRelease AppRelease::fromJson(const JsonReader &json) {
    AppRelease release;
    release.schemaVersion = json["schemaVersion"].int64();
    release.version = json["version"].text();
    release.build = json["build"].int64();
    release.minimumSystemVersion = json["minimumSystemVersion"].text();
    release.architecture = json["architecture"].text();
    release.downloadURL = urlText(json["downloadURL"]);
    release.sha256 = json["sha256"].text();
    for (const JsonReader &line : json["notes"].elements())
        release.notes.push_back(line.text());
    if (std::optional<JsonReader> installer = json.optional("installerURL"))
        release.installerURL = urlText(*installer);
    release.installerSHA256 = json.optional("installerSHA256", &JsonReader::text);
    return release;
}

// The cheap field checks come first, and the host must be known before the addresses are compared
// with it. One failed rule refuses the whole release.
bool AppRelease::passesRules(std::string_view releaseHost) const {
    return schemaVersion == acceptedSchemaVersion && build >= 1 && numericVersion(version) &&
           numericVersion(minimumSystemVersion) && architecture == acceptedArchitecture && notesAcceptable(notes) &&
           isDigest(sha256) && !releaseHost.empty() && downloadAcceptable(*this, releaseHost) &&
           installerAcceptable(*this, releaseHost);
}

AppRelease AppRelease::decode(std::string_view data, std::string_view releaseHost) {
    // Checked before parsing, so an oversized reply costs no parsing work.
    if (data.size() > largestManifest)
        throw ReleaseError(ReleaseError::invalidManifest);
    nlohmann::json document = parseOutsideJson(data);
    AppRelease release = fromJson(JsonReader(document));
    if (!release.passesRules(releaseHost))
        throw ReleaseError(ReleaseError::invalidManifest);
    return release;
}

nlohmann::json AppRelease::toJson() const {
    nlohmann::json json = {
        {"schemaVersion", schemaVersion},
        {"version", version},
        {"build", build},
        {"minimumSystemVersion", minimumSystemVersion},
        {"architecture", architecture},
        {"downloadURL", downloadURL},
        {"sha256", sha256},
        {"notes", notes},
    };
    // Absent installer fields are left out rather than written as null.
    if (installerURL)
        json["installerURL"] = *installerURL;
    if (installerSHA256)
        json["installerSHA256"] = *installerSHA256;
    return json;
}

// An equal or higher running build is current, whatever the system version: with build 57
// released, 57 and 58 are both current.
ReleaseAvailability AppRelease::availability(std::int64_t currentBuild, std::string_view systemVersion) const {
    if (currentBuild >= build)
        return ReleaseAvailability::current;
    std::optional<std::array<std::int64_t, 3>> system = numericVersion(systemVersion);
    std::optional<std::array<std::int64_t, 3>> minimum = numericVersion(minimumSystemVersion);
    // Arrays compare from the first number on, so {14, 5, 0} is below {15, 0, 0}, and 9 is below
    // 10 as it would not be in text. A version that cannot be read counts as too old a system, so
    // the release is not offered.
    if (!system || !minimum || *system < *minimum)
        return ReleaseAvailability::requiresNewerSystem;
    return ReleaseAvailability::available;
}

} // namespace caldrix
