/*
 * Checks how AppRelease::decode judges a release manifest. Table rows mostly start from one valid
 * manifest, change a single thing and turn it into text; the parameterized test decodes that text
 * against a fixed host and compares what happened with one of three verdicts. Separate tests cover
 * hosts with a port, the CMake script that checks the host setting, the error texts, and encoding
 * an accepted manifest and reading it back. Rows build their own manifest each time, so no state
 * passes between them.
 */
#include "ChildProcess.h"
#include "core/release/AppRelease.h"

#include <cctype>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <utility>

namespace caldrix {
namespace {

using Json = nlohmann::json;

// Must stay the host named in the URLs of validManifest; otherwise the rows that expect acceptance
// would be refused for their host.
constexpr const char *host = "releases.example";
const std::string digest(64, 'a');

// Version 1.4.2 and build 57 are repeated in both URLs. Changing only one of these places yields a
// manifest that is refused for the mismatch, so edit them together. The architecture is taken from
// AppRelease, which keeps the manifest valid whichever architecture this build accepts.
Json validManifest() {
    return {
        {"schemaVersion", 1},
        {"version", "1.4.2"},
        {"build", 57},
        {"minimumSystemVersion", "6.1"},
        {"architecture", std::string(AppRelease::acceptedArchitecture)},
        {"downloadURL", "https://releases.example/downloads/Caldrix-1.4.2-57.zip"},
        {"sha256", digest},
        {"notes", {"Faster scans.", "Fewer wakeups."}},
        {"installerURL", "https://releases.example/downloads/Caldrix-1.4.2-57.dmg"},
        {"installerSHA256", std::string(64, 'b')},
    };
}

// Two kinds of refusal are kept apart: invalidManifest stands for a ReleaseError, raised when a
// readable value breaks a rule, and decoderError for a JsonError, raised when a value cannot be
// read as its type at all. Build 0 is the first kind, build "57" the second.
enum class Verdict { accepted, invalidManifest, decoderError };

// One row of the table. The text is a function, not a string, so the manifest is built when the
// row's test runs and not while the table is being initialised.
struct Case {
    const char *name;
    std::function<std::string()> text;
    Verdict verdict;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

using Edit = std::function<void(Json &)>;

// The base of the other row builders. The edit is captured by value because the returned function
// outlives this call, and it works on a new manifest at each run, so edits cannot add up.
Case edited(const char *name, Edit edit, Verdict verdict) {
    return {name,
            [edit] {
                Json manifest = validManifest();
                edit(manifest);
                return manifest.dump();
            },
            verdict};
}

// Replaces the key's value or adds the key when the manifest lacks it, as with "channel". A
// nullptr value stores a JSON null and leaves the key present, which is a different case from
// without().
Case with(const char *name, const char *key, Json value, Verdict verdict) {
    return edited(
        name, [key, value](Json &manifest) { manifest[key] = value; }, verdict);
}

// Removes the keys altogether, for the rows about absent fields; erasing a key that is not there
// changes nothing.
Case without(const char *name, std::vector<const char *> keys, Verdict verdict) {
    return edited(
        name,
        [keys](Json &manifest) {
            for (const char *key : keys)
                manifest.erase(key);
        },
        verdict);
}

// The version with both URLs following it, so only the version is judged.
Case version(const char *name, const std::string &text, Verdict verdict) {
    return edited(
        name,
        [text](Json &manifest) {
            manifest["version"] = text;
            // The suffix stays 57 because the build field is untouched. For text "1.2" the file
            // name becomes Caldrix-1.2-57.zip, so the URL rule is met and a refusal can only come
            // from the version itself.
            manifest["downloadURL"] = "https://releases.example/downloads/Caldrix-" + text + "-57.zip";
            manifest["installerURL"] = "https://releases.example/downloads/Caldrix-" + text + "-57.dmg";
        },
        verdict);
}

// The valid manifest padded with spaces to size bytes.
Case padded(const char *name, std::size_t size, Verdict verdict) {
    return {name,
            [size] {
                std::string text = validManifest().dump();
                // Spaces after the closing brace are legal JSON, so only the length is on trial.
                // The size must be at least the length of the dumped manifest: the subtraction is
                // unsigned and would wrap round to a huge count.
                return text + std::string(size - text.size(), ' ');
            },
            verdict};
}

// count grapheme clusters: combining marks, a ZWJ family, then plain letters.
std::string graphemes(std::size_t count) {
    // Three emoji joined by two U+200D form a single cluster of 18 bytes. With count 500 the loop
    // adds 250 accented letters of 3 bytes and 249 plain ones, 1017 bytes in all, so a limit of
    // 500 measured in bytes or code points would wrongly refuse the accepted row. A count of 0
    // still returns this first cluster.
    std::string line = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    for (std::size_t index = 1; index < count; ++index)
        line += index % 2 ? "e\u0301" : "a";
    return line;
}

// All the lines are equal, so the accepted row of twelve also shows that repeated notes are
// allowed.
Json lines(std::size_t count) {
    return Json(std::vector<std::string>(count, "A line."));
}

constexpr Verdict ok = Verdict::accepted;
constexpr Verdict refused = Verdict::invalidManifest;
constexpr Verdict decoder = Verdict::decoderError;

class ReleaseManifest : public testing::TestWithParam<Case> {};

// The text is built before the try block, so an exception from building it fails the test and is
// not taken for a refusal. The two catch clauses record which kind of error came; an exception of
// another type fails the test as well.
TEST_P(ReleaseManifest, Decodes) {
    const Case &c = GetParam();
    std::string text = c.text();
    try {
        AppRelease::decode(text, host);
        EXPECT_EQ(c.verdict, ok) << "accepted";
    } catch (const ReleaseError &error) {
        // A manifest that breaks a rule must be reported with this value, not with another
        // ReleaseError such as invalidResponse.
        EXPECT_EQ(error.value(), ReleaseError::invalidManifest);
        EXPECT_EQ(c.verdict, refused) << "refused by a rule";
    } catch (const JsonError &error) {
        EXPECT_EQ(c.verdict, decoder) << "decoder: " << error.what();
    }
}

// Limits are tested on both sides: 65536 and 65537 bytes, 12 and 13 notes, 500 and 501 graphemes,
// digests of 63 and 65 digits. For URLs, text that can be read as a URL but differs from the
// expected address is refused by a rule, while text with a space or a bad escape fails in the
// decoder. A whole number written as 1.0 passes, 57.5 does not.
const Case rules[] = {
    padded("Exactly65536BytesReachTheRules", 65536, ok),
    padded("Bytes65537AreTooMany", 65537, refused),
    with("SchemaVersionAsAFloat", "schemaVersion", 1.0, ok),
    with("SchemaVersionTwo", "schemaVersion", 2, refused),
    without("BothInstallerKeysAbsent", {"installerURL", "installerSHA256"}, ok),
    edited(
        "BothInstallerKeysNull",
        [](Json &m) {
            // Null counts as absent: both keys null is accepted just like both keys erased,
            // whereas one of the pair without the other is refused.
            m["installerURL"] = nullptr;
            m["installerSHA256"] = nullptr;
        },
        ok),
    without("InstallerURLAlone", {"installerSHA256"}, refused),
    without("InstallerDigestAlone", {"installerURL"}, refused),
    with("InstallerURLOneCharacterOff", "installerURL", "https://releases.example/downloads/Caldrix-1.4.2-57.dmG",
         refused),
    with("InstallerURLWithAPort", "installerURL", "https://releases.example:443/downloads/Caldrix-1.4.2-57.dmg",
         refused),
    with("InstallerDigestUpperCase", "installerSHA256", std::string(64, 'B'), refused),
    with("InstallerURLNotAURL", "installerURL", "https://releases.example/a b.dmg", decoder),
    with("DigestUpperCase", "sha256", std::string(64, 'A'), refused),
    with("Digest63", "sha256", std::string(63, 'a'), refused),
    with("Digest65", "sha256", std::string(65, 'a'), refused),
    with("DigestNotHex", "sha256", std::string(63, 'a') + "g", refused),
    with("NoNotes", "notes", Json::array(), ok),
    with("TwelveNotes", "notes", lines(12), ok),
    with("ThirteenNotes", "notes", lines(13), refused),
    with("EmptyNote", "notes", Json{"A line.", ""}, refused),
    with("Note500Graphemes", "notes", Json{graphemes(500)}, ok),
    with("Note501Graphemes", "notes", Json{graphemes(501)}, refused),
    with("NoteNotText", "notes", Json{1}, decoder),
    version("Version1_2", "1.2", ok),
    version("VersionLeadingZero", "01.2.3", ok),
    version("VersionOneComponent", "1", refused),
    version("VersionFourComponents", "1.2.3.4", refused),
    version("VersionLetter", "1.2.x", refused),
    version("VersionEmptyMiddle", "1..2", refused),
    version("VersionTrailingPoint", "1.2.", refused),
    version("VersionSixDigits", "123456.1", refused),
    version("VersionWithV", "v1.2", refused),
    version("VersionArabicIndicDigit", "1.\u0663", refused),
    with("MinimumSystemTwoComponents", "minimumSystemVersion", "6.1", ok),
    with("MinimumSystemOneComponent", "minimumSystemVersion", "6", refused),
    with("DownloadPort443", "downloadURL", "https://releases.example:443/downloads/Caldrix-1.4.2-57.zip", refused),
    with("DownloadEmptyPort", "downloadURL", "https://releases.example:/downloads/Caldrix-1.4.2-57.zip", refused),
    with("DownloadEmptyQuery", "downloadURL", "https://releases.example/downloads/Caldrix-1.4.2-57.zip?", refused),
    with("DownloadQuery", "downloadURL", "https://releases.example/downloads/Caldrix-1.4.2-57.zip?a=1", refused),
    with("DownloadFragment", "downloadURL", "https://releases.example/downloads/Caldrix-1.4.2-57.zip#x", refused),
    with("DownloadEmptyFragment", "downloadURL", "https://releases.example/downloads/Caldrix-1.4.2-57.zip#", refused),
    with("DownloadHttp", "downloadURL", "http://releases.example/downloads/Caldrix-1.4.2-57.zip", refused),
    with("DownloadSchemeUpperCase", "downloadURL", "HTTPS://releases.example/downloads/Caldrix-1.4.2-57.zip", refused),
    with("DownloadOtherHost", "downloadURL", "https://mirror.example/downloads/Caldrix-1.4.2-57.zip", refused),
    with("DownloadHostUpperCase", "downloadURL", "https://RELEASES.example/downloads/Caldrix-1.4.2-57.zip", refused),
    with("DownloadUser", "downloadURL", "https://user@releases.example/downloads/Caldrix-1.4.2-57.zip", refused),
    with("DownloadPassword", "downloadURL", "https://u:p@releases.example/downloads/Caldrix-1.4.2-57.zip", refused),
    with("DownloadOtherBuild", "downloadURL", "https://releases.example/downloads/Caldrix-1.4.2-58.zip", refused),
    with("DownloadDiskImage", "downloadURL", "https://releases.example/downloads/Caldrix-1.4.2-57.dmg", refused),
    with("DownloadEscapedPath", "downloadURL", "https://releases.example/downloads/Caldrix-1.4.2-57%2Ezip", refused),
    with("DownloadRelative", "downloadURL", "/downloads/Caldrix-1.4.2-57.zip", refused),
    with("DownloadBadPort", "downloadURL", "https://releases.example:x/downloads/Caldrix-1.4.2-57.zip", refused),
    with("DownloadEmpty", "downloadURL", "", decoder),
    with("DownloadSpace", "downloadURL", "https://releases.example/downloads/Caldrix 1.4.2-57.zip", decoder),
    with("DownloadControlCharacter", "downloadURL", "https://releases.example/\x01.zip", decoder),
    with("DownloadBadEscape", "downloadURL", "https://releases.example/downloads/%zz.zip", decoder),
    with("BuildZero", "build", 0, refused),
    with("BuildNegative", "build", -1, refused),
    with("BuildAsText", "build", "57", decoder),
    with("BuildWithFraction", "build", 57.5, decoder),
    with("ArchitectureArm64", "architecture", "arm64", refused),
    with("ArchitectureUpperCase", "architecture", "X86_64", refused),
    with("ArchitectureOfTheOtherBuild", "architecture",
         AppRelease::acceptedArchitecture == "x86_64" ? "aarch64" : "x86_64", refused),
    with("VersionNull", "version", nullptr, decoder),
    without("NotesMissing", {"notes"}, decoder),
    with("UnknownKeysIgnored", "channel", "beta", ok),
    Case{"NotJson", [] { return std::string("{\"schemaVersion\":"); }, decoder},
    Case{"AnArray", [] { return std::string("[]"); }, decoder},
};

// The row name becomes part of the test name, so names in the table must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rules, ReleaseManifest, testing::ValuesIn(rules),
                         [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// A release host with a port: the download must name the same host and the
// same port; configure takes a host with an optional port and nothing else.
struct HostCase {
    // Passed to decode as the release host, with the port if it has one.
    const char *setting;
    const char *authority; // of the download URL
    bool accepted;
};

void PrintTo(const HostCase &c, std::ostream *os) {
    *os << c.setting << " / " << c.authority;
}

class ReleaseHostWithPort : public testing::TestWithParam<HostCase> {};

TEST_P(ReleaseHostWithPort, TheDownloadNamesTheSameHostAndPort) {
    Json manifest = validManifest();
    // The installer URL names the host without a port. Left in place, it would get the manifest
    // refused under a setting with a port, whatever the download URL says.
    manifest.erase("installerURL");
    manifest.erase("installerSHA256");
    manifest["downloadURL"] = std::string("https://") + GetParam().authority + "/downloads/Caldrix-1.4.2-57.zip";
    bool accepted = true;
    // Only a ReleaseError counts as a refusal here. A JsonError would escape and fail the test,
    // because each authority in the rows is readable as part of a URL.
    try {
        AppRelease::decode(manifest.dump(), GetParam().setting);
    } catch (const ReleaseError &) {
        accepted = false;
    }
    EXPECT_EQ(accepted, GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(, ReleaseHostWithPort,
                         testing::Values(HostCase{"releases.example:8443", "releases.example:8443", true},
                                         HostCase{"releases.example:8443", "releases.example", false},
                                         HostCase{"releases.example:8443", "releases.example:443", false},
                                         HostCase{"releases.example:8443", "mirror.example:8443", false},
                                         HostCase{"releases.example", "releases.example:8443", false},
                                         HostCase{"releases.example", "releases.example", true}),
                         [](const testing::TestParamInfo<HostCase> &info) {
                             // The index keeps the names unique, since the same authority occurs
                             // in more than one row: rows 0 and 4 become 0releases_example_8443
                             // and 4releases_example_8443. Dots and colons are not allowed in test
                             // names and turn into underscores.
                             std::string name = std::to_string(info.index);
                             for (char c : std::string(info.param.authority))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// The port must lie in 1 to 65535, so 0 and 65536 are the first values refused on either side. A
// scheme, a path, a user or an empty label is refused too. An empty setting is taken, which leaves
// the build without a release host.
TEST(ReleaseHostWithPortConfigure, TakesAHostWithAnOptionalPortOnly) {
    const std::pair<const char *, bool> values[] = {
        {"", true},
        {"releases.example", true},
        {"releases.example:8443", true},
        {"10.0.0.1:443", true},
        {"r.example:65535", true},
        {"r.example:0", false},
        {"r.example:65536", false},
        {"r.example:", false},
        {"https://r.example", false},
        {"r.example/updates", false},
        {"r..example", false},
        {"user@r.example", false},
    };
    for (const auto &[value, taken] : values) {
        // The definition has to come before -P, because CMake gives a script only the variables
        // defined ahead of it on the command line.
        CommandResult result =
            runCommand({"cmake", std::string("-DCALDRIX_RELEASE_HOST=") + value, "-P", RELEASE_HOST_SCRIPT});
        // WIFEXITED is asked first because the exit status has a meaning only for a child that
        // ended by itself and not by a signal.
        EXPECT_EQ(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0, taken) << value << "\n" << result.output;
    }
}

TEST(ReleaseManifestErrors, DecoderErrorsNameTheKeyAndRuleErrorsTheirCase) {
    Json manifest = validManifest();
    // Text where a number is wanted makes the decoder fail, and the error's path must lead to this
    // key.
    manifest["build"] = "57";
    try {
        AppRelease::decode(manifest.dump(), host);
        ADD_FAILURE() << "accepted";
    } catch (const JsonError &error) {
        EXPECT_EQ(error.path(), "build");
    }
    // The texts are compared whole, including the numeric value and the name of the case, so
    // rewording a message means changing it here too.
    EXPECT_STREQ(ReleaseError(ReleaseError::invalidManifest).what(),
                 "ReleaseError 0 (invalidManifest): the release manifest was refused.");
    EXPECT_STREQ(ReleaseError(ReleaseError::invalidResponse).what(),
                 "ReleaseError 1 (invalidResponse): the release feed's reply was refused.");
    // The manifest is valid in every other respect, so the empty host alone causes the refusal.
    EXPECT_THROW(AppRelease::decode(validManifest().dump(), ""), ReleaseError) << "no release host accepts nothing";
}

TEST(ReleaseManifestCoding, AnAcceptedManifestEncodesToItsFieldsAndBack) {
    Json full = validManifest();
    // An unknown key is ignored on decoding and therefore must not come back out of toJson.
    full["channel"] = "beta";
    Json bare = validManifest();
    // One installer key is null and the other is missing, so the two ways of being absent are
    // mixed in one manifest and must still count as the pair being absent.
    bare["installerURL"] = nullptr;
    bare.erase("installerSHA256");
    for (const Json &feed : {full, bare}) {
        AppRelease release = AppRelease::decode(feed.dump(), host);
        Json encoded = release.toJson();
        Json expected = feed;
        expected.erase("channel");
        // toJson leaves absent fields out instead of writing null, so the null is dropped from the
        // expected value before comparing.
        if (expected["installerURL"].is_null())
            expected.erase("installerURL");
        EXPECT_EQ(encoded, expected);
        // Encoded output must itself be an acceptable manifest and give back an equal release.
        EXPECT_EQ(AppRelease::decode(encoded.dump(), host), release);
    }
    AppRelease release = AppRelease::decode(full.dump(), host);
    // Ten is the number of keys in validManifest; with "channel" dropped, a larger count would
    // mean an unknown key got through.
    EXPECT_EQ(release.toJson().size(), 10u);
    EXPECT_EQ(release.version, "1.4.2");
    EXPECT_EQ(release.build, 57);
    EXPECT_EQ(release.notes, (std::vector<std::string>{"Faster scans.", "Fewer wakeups."}));
    // Equality must look at the notes as well, so taking one away from a copy makes the two
    // releases differ.
    AppRelease other = release;
    other.notes.pop_back();
    EXPECT_NE(other, release);
}

} // namespace
} // namespace caldrix
