#pragma once

#include "app/components/Palette.h"

#include <cstdint>
#include <string>

namespace caldrix {

// One tile of a storage treemap and one row of the legend beside it, built
// field by field by the map that makes it. ids are unique within one map:
// they key tiles, hover and selection.
struct DiskMapNode {
    std::string id;
    std::string title;
    std::string subtitle;    // only in the tooltip and the accessible name
    std::uint64_t bytes = 0; // the tile's weight
    bool partial = false;    // bytes is a lower bound
    AdaptiveColor color;     // fill, border, glyph and icon
    std::string symbol;
    // The title or subtitle is an English text of the interface, looked up
    // when shown; otherwise a name from the disk, shown as it is.
    bool localizeTitle = false;
    bool localizeSubtitle = false;

    // Size order: more bytes first, then the smaller id. Maps sort each level
    // with it before they choose which nodes become tiles; the treemap itself
    // keeps the order it is given.
    static bool inSizeOrder(const DiskMapNode &a, const DiskMapNode &b) {
        if (a.bytes != b.bytes)
            return a.bytes > b.bytes;
        return a.id < b.id;
    }
};

} // namespace caldrix
