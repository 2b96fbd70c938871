#include "core/release/ArchiveRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace caldrix {
namespace {

using Entry = ArchiveRules::Entry;
using Kind = Entry::Kind;

Entry file(std::string path, unsigned mode = 0644, std::uint64_t size = 10) {
    return Entry{std::move(path), Kind::file, mode, size, {}};
}

Entry link(std::string path, std::string target) { return Entry{std::move(path), Kind::symlink, 0777, 0, target}; }

// A tree that passes: the program, the catalogue and a folder.
std::vector<Entry> plainTree() {
    return {Entry{"bin/", Kind::folder, 0755, 0, {}}, file("bin/caldrix", 0755), file("share/caldrix/cs.json")};
}

TEST(ArchiveRules, PathsAreMadePlainOrRefused) {
    struct Row {
        const char *path;
        std::optional<std::string> expected;
    };
    const Row rows[] = {
        {"bin/caldrix", "bin/caldrix"}, {"./bin//caldrix", "bin/caldrix"}, {"bin/", "bin"},
        {"../x", std::nullopt},         {"a/../../x", std::nullopt},      {"a/..", std::nullopt},
        {"/etc/x", std::nullopt},       {"", std::nullopt},               {"./", std::nullopt},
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
        std::vector<Entry> entries = plainTree();
        entries.push_back(row.extra);
        EXPECT_EQ(ArchiveRules::refusal(entries).has_value(), row.refused) << ArchiveRules::refusal(entries).value_or("");
    }
}

TEST(ArchiveRules, TheProgramMustBeARegularExecutable) {
    struct Row {
        const char *name;
        std::vector<Entry> entries;
        bool refused;
    };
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
    while (many.size() < ArchiveRules::mostEntries)
        many.push_back(file("share/f" + std::to_string(many.size()), 0644, 0));
    EXPECT_FALSE(ArchiveRules::refusal(many)) << "exactly at the limit";
    many.push_back(file("share/one-more", 0644, 0));
    EXPECT_TRUE(ArchiveRules::refusal(many));

    std::vector<Entry> large = plainTree();
    large.push_back(file("share/big", 0644, ArchiveRules::mostBytes - 20));
    EXPECT_FALSE(ArchiveRules::refusal(large)) << "the tree's 20 bytes fill it exactly";
    large.push_back(file("share/byte", 0644, 1));
    EXPECT_TRUE(ArchiveRules::refusal(large));
}

} // namespace
} // namespace caldrix
