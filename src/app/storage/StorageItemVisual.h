#pragma once

#include "app/components/Palette.h"
#include "core/diskmap/DiskUsage.h"
#include "core/storage/StorageRecords.h"

#include <string>
#include <vector>

namespace caldrix {

// The symbol and colour of a folder or file in both storage maps, decided by
// its path and name. Pure: besides its arguments it reads only the user's
// home folder; the colour resolves per widget when drawn.
struct StorageItemVisual {
    std::string symbol;
    AdaptiveColor color;

    // One row of the well-known names: lower-case folder names, or file
    // extensions without their dot.
    struct Row {
        std::vector<std::string> names;
        std::string symbol;
        AdaptiveColor color;
    };
    static const std::vector<Row> &folderRows();
    static const std::vector<Row> &fileRows();

    // First matching rule wins: the root "/"; a placeholder path starting
    // with "__"; the home folder (also below the other platform's data
    // volume); a folder by its lower-cased name, then ".app" and
    // ".photoslibrary" endings, then sparkles for a project's folder; a file
    // by its lower-cased extension. bytes and partial are not read.
    static StorageItemVisual resolve(const DiskUsageEntry &entry, bool project);

    // The text after the last "." of name, lower-cased; empty when the dot
    // is its first or last character or there is none (".bashrc", "x.").
    static std::string extension(const std::string &name);
};

// The colour of a size category, the same in every storage view:
// dependencies orange, caches indigo, git mint, files gray.
AdaptiveColor storageBucketColor(StorageBucket bucket);

} // namespace caldrix
