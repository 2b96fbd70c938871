/*
 * Checks two CloudExport functions on plain strings, with no state shared between tests. One cuts
 * a path or name down to a cleaned last piece of bounded length, and the other hashes text. The
 * hash is held against fixed digests, and Sha256 fed piecemeal must give the same ones.
 */
#include "core/base/Sha256.h"
#include "core/cloud/CloudExport.h"

#include <gtest/gtest.h>
#include <string>

namespace caldrix {
namespace {

TEST(CloudNames, NameKeepsTheCleanLastPiece) {
    struct Case {
        const char *name;
        std::string text;
        std::string expected;
    };
    // A trailing slash does not count as an empty last piece, so "/usr/local/bin/node/" gives
    // "node". When cleaning leaves nothing of the last piece the fallback is used, not the folder
    // before it: "/bin/\t\x01" does not become "bin".
    const Case cases[] = {
        {"windows path", "C:\\Tools\\agent.exe", "agent.exe"},
        {"trailing slash", "/usr/local/bin/node/", "node"},
        {"plain name", "Firefox", "Firefox"},
        {"empty", "", "Unknown process"},
        {"one slash", "/", "Unknown process"},
        {"two slashes", "//", "Unknown process"},
        {"last piece of spaces", "/opt/   ", "Unknown process"},
        {"only control characters", "/bin/\t\x01", "Unknown process"},
        {"tab inside", "my\ttool", "mytool"},
        {"zero-width joiner inside", "my\u200Dtool", "mytool"},
        {"spaces and a no-break space trimmed", " \u00A0tool \u2003", "tool"},
        {"inner spaces kept", "/Applications/Visual Studio Code", "Visual Studio Code"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CloudExport::name(c.text), c.expected) << c.name;
}

TEST(CloudNames, NameKeepsTheFirst120CharactersWithoutTrimmingAtTheCut) {
    // Character 120 is a space: it stays, as nothing is trimmed after the cut.
    std::string text = std::string(119, 'a') + " " + std::string(80, 'b');
    std::string name = CloudExport::name(text);
    EXPECT_EQ(name, std::string(119, 'a') + " ");

    std::string flags;
    // Each flag takes 8 bytes in UTF-8. A limit counted in code points would keep 60 flags and one
    // counted in bytes 15, so 120 flags prove that whole visible characters are counted.
    for (int index = 0; index < 130; ++index)
        flags += "\U0001F1E8\U0001F1FF"; // one flag: two code points, one character
    std::string expected;
    for (int index = 0; index < 120; ++index)
        expected += "\U0001F1E8\U0001F1FF";
    EXPECT_EQ(CloudExport::name(flags), expected);
}

TEST(CloudNames, InvalidBytesBecomeReplacementCharacters) {
    std::string name;
    EXPECT_NO_THROW(name = CloudExport::name("/usr/bin/bad\xFF\xC0name"));
    // The byte 0xFF never occurs in valid UTF-8, so finding it would mean the input went through
    // unrepaired.
    EXPECT_EQ(name.find('\xFF'), std::string::npos);
    EXPECT_NE(name.find("\uFFFD"), std::string::npos);
    EXPECT_EQ(name.substr(0, 3), "bad");
}

TEST(CloudNames, HashIsLowerCaseSha256) {
    const std::string empty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    EXPECT_EQ(CloudExport::hash(""), empty);
    EXPECT_EQ(CloudExport::hash("abc"), abc);

    Sha256 pieces;
    EXPECT_EQ(pieces.hexDigest(), empty);
    // One byte per call: the digest must not depend on how the input is split.
    for (char byte : std::string("abc"))
        pieces.update(std::string(1, byte));
    EXPECT_EQ(pieces.hexDigest(), abc);
    EXPECT_EQ(pieces.hexDigest(), abc) << "reading the digest leaves the hash open";
}

} // namespace
} // namespace caldrix
