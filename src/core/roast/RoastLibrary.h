#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace caldrix {

// The roast one-liners: nine banks of 100 lines and the fourteen topics that
// share them. Built once on first use, read-only after; safe on any thread.
class RoastLibrary {
public:
    RoastLibrary() = delete;

    using Lines = std::vector<std::string>;

    // The nine bank names, in library order.
    static const std::vector<std::string> &bankNames();
    // Bank name to its lines, each split from the bank's text by entries.
    static const std::map<std::string, Lines> &banks();
    // Topic name to the lines of its bank.
    static const std::map<std::string, Lines> &topics();
    // The bank a topic draws from; "calm" for a text that is no topic.
    static std::string bank(std::string_view topic);

    // The bank's text as written, one line a line feed; empty for an unknown bank.
    static std::string_view text(std::string_view bank);
    // The lines of a bank's text: split at every line feed, empty pieces
    // dropped, the rest kept as they stand (no trimming).
    static Lines entries(std::string_view text);
};

} // namespace caldrix
