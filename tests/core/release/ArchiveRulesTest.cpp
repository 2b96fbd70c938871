/*
 * Feeds hand-made entry lists to the rules for a release archive; no real archive is opened. One
 * function turns a path into its plain form or rejects it, the other goes through a whole list and
 * returns the reason for refusing it, or nothing. The later tests add one fault at a time to a
 * list that passes, then probe the limits and follow chains of links.
 */
#include "core/release/ArchiveRules.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace caldrix {
namespace {

using Entry = ArchiveRules::Entry;
using Kind = Entry::Kind;

// The default of 10 bytes is counted on by the size test, where the tree's two files must add up
// to 20.
Entry file(std::string path, unsigned mode = 0644, std::uint64_t size = 10) {
    return Entry{std::move(path), Kind::file, mode, size, {}};
}

// Has size 0, so links never add to an archive's total bytes.
Entry link(std::string path, std::string target) {
    return Entry{std::move(path), Kind::symlink, 0777, 0, target};
}

// A tree that passes: the program, the catalogue and a folder.
std::vector<Entry> plainTree() {
    // Three entries and 20 bytes in all. The limit tests build on these totals, so a change here
    // must be carried over to them.
    return {Entry{"bin/", Kind::folder, 0755, 0, {}}, file("bin/caldrix", 0755), file("share/caldrix/cs.json")};
}

TEST(ArchiveRules, PathsAreMadePlainOrRefused) {
    struct Row {
        const char *path;
        std::optional<std::string> expected;
    };
    // Empty and "." parts are dropped, but a path with a ".." part is refused even if it would
    // stay inside, as with "a/..". Dots within a name, as in "a/b..c", are ordinary characters.
    // "./" is refused because nothing is left of it.
    const Row rows[] = {
        {"bin/caldrix", "bin/caldrix"},
        {"./bin//caldrix", "bin/caldrix"},
        {"bin/", "bin"},
        {"../x", std::nullopt},
        {"a/../../x", std::nullopt},
        {"a/..", std::nullopt},
        {"/etc/x", std::nullopt},
        {"", std::nullopt},
        {"./", std::nullopt},
        {"a/b..c", "a/b..c"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(ArchiveRules::normalized(row.path), row.expected);
    }
}

TEST(ArchiveRules, AnArchiveIsRefusedForItsFirstBadEntry) {
    struct Row {
        const char *name;
        Entry extra;
        bool refused;
    };
    // A link's target is read from the folder that holds the link: "../bin/caldrix" in lib gives
    // bin/caldrix, while "../../x" in lib goes one step above the root. The modes 04755 and 02755
    // are 0755 plus the setuid or setgid bit.
    const Row rows[] = {
        {"a plain file", file("share/doc/README"), false},
        {"a link inside", link("lib/caldrix", "../bin/caldrix"), false},
        {"a link to a sibling", link("share/caldrix/old.json", "cs.json"), false},
        {"parent path", file("../x"), true},
        {"absolute path", file("/etc/x"), true},
        {"a link to the root", link("lib/root", "/"), true},
        {"a link climbing out", link("lib/up", "../../x"), true},
        {"an empty link", link("lib/none", ""), true},
        {"setuid", file("bin/helper", 04755), true},
        {"setgid", file("bin/helper", 02755), true},
        {"a FIFO", Entry{"run/pipe", Kind::other, 0644, 0, {}}, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Starts from a fresh passing tree, so the extra entry is the only possible cause of a
        // refusal.
        std::vector<Entry> entries = plainTree();
        entries.push_back(row.extra);
        EXPECT_EQ(ArchiveRules::refusal(entries).has_value(), row.refused)
            << ArchiveRules::refusal(entries).value_or("");
    }
}

TEST(ArchiveRules, TheProgramMustBeARegularExecutable) {
    struct Row {
        const char *name;
        std::vector<Entry> entries;
        bool refused;
    };
    // In the link row the target is a proper executable, yet the list is refused: bin/caldrix must
    // itself be a file. The folder row likewise has the right path and mode 0755 and fails by its
    // kind.
    const Row rows[] = {
        {"present", plainTree(), false},
        {"missing", {file("share/caldrix/cs.json")}, true},
        {"not executable", {file("bin/caldrix", 0644)}, true},
        {"a link", {file("bin/real", 0755), link("bin/caldrix", "real")}, true},
        {"a folder", {Entry{"bin/caldrix/", Kind::folder, 0755, 0, {}}}, true},
        {"elsewhere", {file("caldrix", 0755)}, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ArchiveRules::refusal(row.entries).has_value(), row.refused);
    }
}

TEST(ArchiveRules, SizeAndCountHaveLimits) {
    std::vector<Entry> many = plainTree();
    // The fillers are empty, so only the count can reach a limit. Naming each after the current
    // size keeps the paths distinct.
    while (many.size() < ArchiveRules::mostEntries)
        many.push_back(file("share/f" + std::to_string(many.size()), 0644, 0));
    EXPECT_FALSE(ArchiveRules::refusal(many)) << "exactly at the limit";
    many.push_back(file("share/one-more", 0644, 0));
    EXPECT_TRUE(ArchiveRules::refusal(many));

    std::vector<Entry> large = plainTree();
    // The folder counts 0 bytes and the two files 10 each, so this entry brings the sum to exactly
    // mostBytes, which is still allowed.
    large.push_back(file("share/big", 0644, ArchiveRules::mostBytes - 20));
    EXPECT_FALSE(ArchiveRules::refusal(large)) << "the tree's 20 bytes fill it exactly";
    large.push_back(file("share/byte", 0644, 1));
    EXPECT_TRUE(ArchiveRules::refusal(large));
}

// Link chains judged as the extracted tree resolves them, not as text: each
// row's links join the program in one archive.
TEST(UpdateArchiveLinks, ChainsAreFollowedThroughTheArchivesLinks) {
    // first -> l1 -> ... -> l<hops> -> bin/caldrix: resolving first's
    // target takes hops links.
    auto chain = [](int hops) {
        // For hops = 3 this gives first to l1, l1 to l2, l2 to l3 and l3 to bin/caldrix: four
        // links, three of them followed after the first.
        std::vector<Entry> links{link("first", "l1")};
        for (int at = 1; at < hops; ++at)
            links.push_back(link("l" + std::to_string(at), "l" + std::to_string(at + 1)));
        links.push_back(link("l" + std::to_string(hops), "bin/caldrix"));
        return links;
    };
    struct Row {
        const char *name;
        std::vector<Entry> links;
        bool refused;
    };
    // Reading targets as text fails both ways. With lib/up leading to the root, "lib/up/.." looks
    // like lib but ends above the root. With d leading to lib/sub, "d/../../bin/caldrix" looks as
    // if it climbs out, but goes from lib/sub to lib, to the root, and then to bin/caldrix.
    const Row rows[] = {
        {"up to the root, then past it", {link("lib/up", ".."), link("x1", "lib/up/..")}, true},
        {"the same chain, its link named last", {link("x1", "lib/up/.."), link("lib/up", "..")}, true},
        {"a link to a link that climbs", {link("lib/up", ".."), link("b", "lib/up"), link("a", "b/..")}, true},
        {"a climbing link inside a folder reached through a link",
         {link("lib/sub/up", "../.."), link("l", "lib/sub"), link("x", "l/up/..")},
         true},
        {"a link placed through a link", {link("d", "."), link("d/out", "..")}, true},
        {"a loop", {link("a", "b"), link("b", "a")}, true},
        {"a link to itself", {link("a", "a")}, true},
        {"a plain relative link", {link("lib/caldrix", "../bin/caldrix")}, false},
        {"through a folder link to a link, inside",
         {link("share/l", "../lib"), link("lib/sub/x", "../../bin/caldrix"), link("y", "share/l/sub/x")},
         false},
        {"up out of a folder link, landing inside", {link("d", "lib/sub"), link("y", "d/../../bin/caldrix")}, false},
        {"a chain as long as the bound", chain(ArchiveRules::mostLinkHops), false},
        {"a chain one longer", chain(ArchiveRules::mostLinkHops + 1), true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Only the program is present besides the links, so folders such as lib/sub have no entry
        // of their own and still serve as targets.
        std::vector<Entry> entries{file("bin/caldrix", 0755)};
        entries.insert(entries.end(), row.links.begin(), row.links.end());
        std::optional<std::string> refused = ArchiveRules::refusal(entries);
        EXPECT_EQ(refused.has_value(), row.refused) << refused.value_or("");
        // A failed EXPECT does not end the test, so the optional is checked again before it is
        // read.
        if (row.refused && refused) {
            // Makes sure the refusal is about links. Loops and chains that are too long are
            // reported with the same opening words.
            EXPECT_TRUE(refused->starts_with("a link out of the tree")) << *refused;
        }
    }
}

} // namespace
} // namespace caldrix
