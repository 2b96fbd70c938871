/*
 * Feeds each file of a corpus folder, as raw bytes, to the three restore functions of the fuzz
 * targets and fails if one of them throws.
 */
#include "RestoreFuzz.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Every seed through every restore: the sanitizer build replays the fuzz
// targets' starting points in CI.
TEST(CloudRestoreCorpus, EverySeedRunsThroughEveryRestore) {
    std::vector<std::filesystem::path> seeds;
    for (const auto &entry : std::filesystem::directory_iterator(CLOUD_CORPUS_DIR))
        seeds.push_back(entry.path());
    // An empty or nearly empty folder would make the loop pass without testing anything.
    ASSERT_GE(seeds.size(), 10u);
    for (const std::filesystem::path &seed : seeds) {
        SCOPED_TRACE(seed.filename().string());
        // Binary mode and stream iterators keep the bytes as they are, white space included.
        std::ifstream file(seed, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        auto data = reinterpret_cast<const std::uint8_t *>(bytes.data());
        EXPECT_NO_THROW(caldrix::fuzz::restoreCollection(data, bytes.size()));
        EXPECT_NO_THROW(caldrix::fuzz::restoreDays(data, bytes.size()));
        EXPECT_NO_THROW(caldrix::fuzz::restoreBattery(data, bytes.size()));
    }
}

} // namespace
