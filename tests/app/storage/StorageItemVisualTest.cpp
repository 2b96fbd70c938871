/*
 * Checks which symbol and colour a disk entry gets from its path, its name, whether it is a folder
 * and whether it lies in a project. A hand-written table covers the precedence of the rules and
 * their edge cases; a second pass then walks the resolver's own folder and file rows, so a new row
 * is tested without a change here. Tests that resolve entries set HOME first, because the home
 * folder has a rule of its own. The bucket colours are checked separately.
 */
#include "app/storage/StorageItemVisual.h"

#include "app/components/Symbols.h"
#include "ScopedEnv.h"

#include <gtest/gtest.h>
#include <string>

namespace caldrix {
namespace {

// Stands in for the user's home folder; the entries below are built from the same string that goes
// into HOME.
const std::string home = "/home/ada";

// Compares the light and the dark variant, so a colour that is right in one appearance alone
// doesn't pass.
bool sameColor(const AdaptiveColor &a, const AdaptiveColor &b) {
    return a.light == b.light && a.dark == b.dark;
}

struct Case {
    const char *name;
    DiskUsageEntry entry;
    bool project;
    const char *symbol;
    // A reference to the palette's colour, not a copy, so it has to refer to something that
    // outlives the table.
    const AdaptiveColor &color;
};

// folder() and file() differ in the third value, which marks a folder. The last two are the same
// in both, so path, name and that mark are what the rows vary.
DiskUsageEntry folder(std::string path, std::string name) {
    return {std::move(path), std::move(name), true, 1, false};
}
DiskUsageEntry file(std::string name) {
    return {"/data/" + name, name, false, 1, false};
}

TEST(StorageItemVisual, ResolvesByRulesInOrder) {
    // Without a fixed HOME the home rows would depend on who runs the test.
    ScopedEnv homeVariable("HOME", home.c_str());
    // Special paths come first: root, placeholders and home win over the name and even over the
    // folder mark. Folder names are then matched whole and regardless of case, so node_modules2
    // matches no row and falls back to the plain folder, or to sparkles inside a project. Files go
    // by the text after the last dot: a.tar.gz counts as gz, while .bashrc and "x." have no
    // extension.
    const Case cases[] = {
        // The root wins over a name from the table.
        {"root named like a table row", folder("/", "Users"), false, "laptopcomputer", Palette::mint},
        {"placeholder", folder("__other_files__", "Applications"), false, "square.stack.3d.up.fill", Palette::gray},
        {"placeholder of files",
         {"__small_files__", "x.png", false, 1, false},
         false,
         "square.stack.3d.up.fill",
         Palette::gray},
        {"home folder", folder(home, "ada"), false, "house.fill", Palette::indigo},
        {"home as a file", {home, "ada.tar", false, 1, false}, false, "house.fill", Palette::indigo},
        {"home below the data volume", folder("/System/Volumes/Data" + home, "ada"), false, "house.fill",
         Palette::indigo},
        {"a folder inside home", folder(home + "/x", "x"), false, "folder.fill", Palette::indigo},
        {"upper-case table name", folder("/p/Node_Modules", "Node_Modules"), false, "shippingbox.fill",
         Palette::orange},
        {"upper-case Czech name", folder("/UŽIVATELÉ", "UŽIVATELÉ"), false, "person.2.fill", Palette::indigo},
        {"name with a space", folder("/c/Program Files (x86)", "Program Files (x86)"), false, "square.grid.2x2.fill",
         Palette::blue},
        {"dot folder", folder("/p/.git", ".git"), true, "arrow.triangle.branch", Palette::mint},
        {"extra characters match no row", folder("/p/node_modules2", "node_modules2"), false, "folder.fill",
         Palette::indigo},
        {"a project's unknown folder", folder("/p/node_modules2", "node_modules2"), true, "sparkles", Palette::orange},
        {"photo library", folder("/m/Fotky.photoslibrary", "Fotky.photoslibrary"), false, "photo.on.rectangle.angled",
         Palette::pink},
        {"application bundle", folder("/a/Foo.APP", "Foo.APP"), true, "square.grid.2x2.fill", Palette::blue},
        {"folder named like a file", folder("/a/b.png", "b.png"), false, "folder.fill", Palette::indigo},
        {"upper-case extension", file("x.TAR"), false, "archivebox.fill", Palette::orange},
        {"last extension counts", file("a.tar.gz"), false, "archivebox.fill", Palette::orange},
        {"code", file("a.json"), false, "chevron.left.forwardslash.chevron.right", Palette::indigo},
        {"no extension", file("README"), false, "doc.fill", Palette::gray},
        {"leading dot only", file(".bashrc"), false, "doc.fill", Palette::gray},
        {"trailing dot", file("x."), false, "doc.fill", Palette::gray},
        {"hidden file with an extension", file(".config.json"), false, "chevron.left.forwardslash.chevron.right",
         Palette::indigo},
        {"unknown extension", file("a.xyz"), false, "doc.fill", Palette::gray},
        {"project plays no part for files", file("a.xyz"), true, "doc.fill", Palette::gray},
        {"file named like a folder row", file("node_modules"), true, "doc.fill", Palette::gray},
    };
    for (const Case &c : cases) {
        // Names the row in a failure message; the EXPECT checks let the remaining rows run.
        SCOPED_TRACE(c.name);
        StorageItemVisual visual = StorageItemVisual::resolve(c.entry, c.project);
        EXPECT_EQ(visual.symbol, c.symbol);
        EXPECT_TRUE(sameColor(visual.color, c.color));
    }
}

TEST(StorageItemVisual, HomeWrittenWithATrailingSlashStillMatches) {
    // HOME ends in a slash and the entry's path does not, so a plain comparison of the two strings
    // would miss.
    ScopedEnv homeVariable("HOME", "/home/ada/");
    EXPECT_EQ(StorageItemVisual::resolve(folder(home, "ada"), false).symbol, "house.fill");
}

// Also catches a name listed in two rows with different symbols: resolve() gives one answer, so
// one of the rows would fail.
TEST(StorageItemVisual, EveryRowResolvesToItsOwnRegisteredSymbol) {
    ScopedEnv homeVariable("HOME", home.c_str());
    for (const StorageItemVisual::Row &row : StorageItemVisual::folderRows())
        for (const std::string &name : row.names) {
            SCOPED_TRACE(name);
            // The /x/ parent keeps the entry clear of the root and home rules, leaving its name to
            // decide.
            StorageItemVisual visual = StorageItemVisual::resolve(folder("/x/" + name, name), false);
            EXPECT_EQ(visual.symbol, row.symbol);
            EXPECT_TRUE(sameColor(visual.color, row.color));
            // A symbol that isn't registered could be resolved correctly and still have nothing to
            // draw.
            EXPECT_TRUE(Symbols::contains(row.symbol));
        }
    for (const StorageItemVisual::Row &row : StorageItemVisual::fileRows())
        for (const std::string &extension : row.names) {
            SCOPED_TRACE(extension);
            StorageItemVisual visual = StorageItemVisual::resolve(file("a." + extension), false);
            EXPECT_EQ(visual.symbol, row.symbol);
            EXPECT_TRUE(Symbols::contains(row.symbol));
        }
}

// The category nodes of the storage map are expected to have the same pairs, so a change here
// concerns both tests.
TEST(StorageItemVisual, BucketColoursFollowTheCategories) {
    EXPECT_TRUE(sameColor(storageBucketColor(StorageBucket::dependencies), Palette::orange));
    EXPECT_TRUE(sameColor(storageBucketColor(StorageBucket::caches), Palette::indigo));
    EXPECT_TRUE(sameColor(storageBucketColor(StorageBucket::git), Palette::mint));
    EXPECT_TRUE(sameColor(storageBucketColor(StorageBucket::files), Palette::gray));
}

} // namespace
} // namespace caldrix
