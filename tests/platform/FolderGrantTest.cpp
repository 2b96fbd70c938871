/*
 * Checks that folderBookmark turns a path into the bytes of its canonical folder, or into the
 * system's error text when the path names no readable folder. The fixture builds a small tree of
 * folders, files and links, and bookmarkOf flattens either outcome into one string. Expected paths
 * are built on the canonical root, since the tree itself may lie behind a link.
 */
#include "platform/FolderGrant.h"

#include "FixtureTree.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace caldrix {
namespace {

namespace fs = std::filesystem;

// The stored bytes, or the error text when there is none.
std::string bookmarkOf(const std::string &folder) {
    // The result holds either a QByteArray or an error string. The prefix keeps the two apart, so
    // an error text can never pass for stored bytes in a comparison.
    auto made = folderBookmark(folder);
    if (const QByteArray *bytes = std::get_if<QByteArray>(&made))
        return "bytes:" + bytes->toStdString();
    return "error:" + std::get<std::string>(made);
}

// Folders, links and files under one tree; paths are relative to its root.
class FolderGrant : public ::testing::Test {
protected:
    FolderGrant() {
        tree.makeFolder("work/My Project é");
        tree.makeFolder("work/plain");
        tree.write("work/notes.txt", "not a folder");
        tree.makeLink("link-to-project", "work/My Project é");
        tree.makeLink("link-to-file", "work/notes.txt");
        tree.makeLink("dangling", "work/gone");
        // The two links point at each other, so resolving either one never ends at a real file.
        tree.makeLink("loop-a", "loop-b");
        tree.makeLink("loop-b", "loop-a");
        canonicalRoot = fs::canonical(tree.root()).string();
    }

    std::string at(const std::string &relative) const { return tree.path(relative).string(); }

    FixtureTree tree;
    std::string canonicalRoot;
};

TEST_F(FolderGrant, ResolvesToTheCanonicalFolder) {
    struct Case {
        const char *name;
        std::string given;    // relative to the tree
        std::string expected; // relative to the canonical root
    };
    // The last case tells real resolution from mere text folding. Following link-to-project leads
    // to work/My Project é, its parent is work, and so the result is work/plain. Cancelling the
    // link name against the dots would give plain directly under the root, which does not exist.
    const Case cases[] = {
        {"plain folder", "work/plain", "work/plain"},
        {"blank and non-ASCII bytes kept", "work/My Project é", "work/My Project é"},
        {"trailing slash dropped", "work/plain/", "work/plain"},
        {"dot segments folded", "work/./plain/../My Project é", "work/My Project é"},
        {"link followed to its folder", "link-to-project", "work/My Project é"},
        {"link inside the path", "link-to-project/../plain", "work/plain"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bookmarkOf(at(c.given)), "bytes:" + canonicalRoot + "/" + c.expected);
    }
}

TEST_F(FolderGrant, RelativePathResolvesAgainstTheWorkingFolder) {
    const fs::path previous = fs::current_path();
    // The working folder belongs to the whole process, so it is put back before the result is
    // checked.
    fs::current_path(tree.path("work"));
    std::string made = bookmarkOf("plain");
    fs::current_path(previous);
    EXPECT_EQ(made, "bytes:" + canonicalRoot + "/work/plain");
}

TEST_F(FolderGrant, ReportsWhyThePathIsNoFolder) {
    struct Case {
        const char *name;
        std::string given;
        std::string error;
    };
    // The texts are the system's messages for ENOENT, ENOTDIR and ELOOP. A link is judged by its
    // target: one to a file is not a directory, and one to a missing target counts as missing.
    const Case cases[] = {
        {"missing", at("work/absent"), "No such file or directory"},
        {"missing parent", at("absent/child"), "No such file or directory"},
        {"empty path", "", "No such file or directory"},
        {"regular file", at("work/notes.txt"), "Not a directory"},
        {"link to a file", at("link-to-file"), "Not a directory"},
        {"file in the middle", at("work/notes.txt/child"), "Not a directory"},
        {"dangling link", at("dangling"), "No such file or directory"},
        {"link loop", at("loop-a"), "Too many levels of symbolic links"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bookmarkOf(c.given), "error:" + c.error);
    }
}

TEST_F(FolderGrant, UnreadableFolderIsRefused) {
    // Permission bits do not stop root, so the refusal could not be observed.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    tree.makeFolder("work/locked");
    ASSERT_EQ(chmod(at("work/locked").c_str(), 0), 0);
    // Taken while the folder is locked and compared after the permissions are restored.
    std::string made = bookmarkOf(at("work/locked"));
    chmod(at("work/locked").c_str(), 0700); // so the tree can be removed
    EXPECT_EQ(made, "error:Permission denied");
}

} // namespace
} // namespace caldrix
