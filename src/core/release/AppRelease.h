#pragma once

#include "core/base/Json.h"

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The release manifest that the release host publishes for the newest build,
// the strict rules a received one must pass, and its comparison with the
// running build and system. No networking: the feed check fetches the bytes.
namespace caldrix {

enum class ReleaseAvailability { current, available, requiresNewerSystem };

std::string_view rawValue(ReleaseAvailability availability);

// A refused manifest or feed reply. It carries no text of its own: what() is
// the generic description of its case, naming the case and its number.
class ReleaseError : public std::exception {
public:
    enum Case {
        invalidManifest, // the document breaks a manifest rule or is too large
        invalidResponse, // the reply that carried it was not acceptable
    };

    explicit ReleaseError(Case value) : m_case(value) {}
    Case value() const { return m_case; }
    const char *what() const noexcept override;

    friend bool operator==(const ReleaseError &a, const ReleaseError &b) { return a.m_case == b.m_case; }

private:
    Case m_case;
};

struct AppRelease {
    static constexpr std::size_t largestManifest = 65536; // bytes
    static constexpr std::int64_t acceptedSchemaVersion = 1;
    static constexpr std::size_t mostNoteLines = 12;
    static constexpr std::size_t longestNoteLine = 500; // grapheme clusters
    // This build's own processor: one feed serves one architecture.
#if defined(__x86_64__)
    static constexpr std::string_view acceptedArchitecture = "x86_64";
#elif defined(__aarch64__)
    static constexpr std::string_view acceptedArchitecture = "aarch64";
#else
#error "releases are published for x86_64 and aarch64 only"
#endif

    std::int64_t schemaVersion = 0;
    std::string version;
    std::int64_t build = 0;
    std::string minimumSystemVersion; // the oldest kernel release the build runs on
    std::string architecture;
    std::string downloadURL; // the URL's text
    std::string sha256;
    std::vector<std::string> notes;
    std::optional<std::string> installerURL;
    std::optional<std::string> installerSHA256;

    // A manifest that passes every rule, its URLs tied to releaseHost. Throws
    // ReleaseError::invalidManifest for a broken rule or more than
    // largestManifest bytes, and JsonError (the decoder's own) for text that
    // is not JSON or not of this shape, a URL text that forms no URL included.
    static AppRelease decode(std::string_view data, std::string_view releaseHost);

    // The keys named after the fields; the optional two left out while absent.
    nlohmann::json toJson() const;

    // Never fails: a system version that cannot be read counts as too old.
    ReleaseAvailability availability(std::int64_t currentBuild, std::string_view systemVersion) const;

    friend bool operator==(const AppRelease &, const AppRelease &) = default;

private:
    // Two or three dotted numbers of 1 to 5 ASCII digits each, as major,
    // minor, patch (a missing patch is 0); absent for anything else.
    static std::optional<std::array<std::int64_t, 3>> numericVersion(std::string_view text);

    static AppRelease fromJson(const JsonReader &json);
    bool passesRules(std::string_view releaseHost) const;
};

} // namespace caldrix
