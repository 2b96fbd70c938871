#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace caldrix::SharedImages {

// The images Share hands to other programs live in the cache folder's
// "share" (cacheFolder() + "/share"). They outlive the run that wrote them:
// the program that took one may still be reading it after Caldrix quits.
std::optional<std::string> folder();

// How long a shared image is kept after it was last written.
constexpr std::chrono::hours keptFor{24};

// Removes the shared images in cache/share last written more than keptFor
// before now: regular files of owner whose names end ".png". The cache
// folder and its "share" are opened without following a link (a linked one
// is left alone), links and anything else in it stay. Gives the paths
// removed. Only safe while no other copy of the program shares (the single
// instance lock is held).
std::vector<std::string> removeOld(const std::string &cache, uid_t owner, std::chrono::system_clock::time_point now);

} // namespace caldrix::SharedImages
