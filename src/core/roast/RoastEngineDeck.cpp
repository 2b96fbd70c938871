/*
 * Draws jokes from shuffled decks whose whole state is a few integers per bank in `choices`, so a
 * saved map is enough to carry on where a session stopped. A draw splits the bank's cursor into a
 * cycle number and a slot, rebuilds that cycle's shuffle from the seed, and returns the line at
 * that slot. The shuffle itself is not stored, because seed and cycle number reproduce it. Topics
 * that share a bank share its deck, so drawing for one moves the other along.
 */
#include "core/roast/RoastEngine.h"
#include "core/roast/RoastLibrary.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <openssl/rand.h>
#include <random>

namespace caldrix {

namespace {

constexpr std::int64_t seedLimit = 2147483647;
constexpr std::string_view deckPrefix = "deck-v2:";

// Reads through find because operator[] would insert a zero for a missing key.
std::int64_t storedOr(const RoastEngine::Choices &choices, const std::string &key, std::int64_t fallback) {
    auto found = choices.find(key);
    return found == choices.end() ? fallback : found->second;
}

// Uniform over 1...2147483647. A seed only orders jokes, so without the
// secure generator the standard device stands in.
std::int64_t freshSeed() {
    for (int attempt = 0; attempt < 64; ++attempt) {
        unsigned char bytes[4];
        if (RAND_bytes(bytes, sizeof bytes) != 1)
            break;
        std::uint32_t value =
            (std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3]) &
            0x7FFFFFFFu;
        // The mask leaves 0...2147483647 and zero is rejected, because draw() treats a seed below
        // 1 as missing.
        if (value != 0)
            return value;
    }
    std::random_device device;
    std::uniform_int_distribution<std::int64_t> uniform(1, seedLimit);
    return uniform(device);
}

// The cycle's order: a Fisher–Yates shuffle from the end, driven by a 64-bit
// linear congruential generator started from the seed and the cycle number.
std::vector<std::size_t> cycleOrder(std::uint64_t seed, std::uint64_t cycle, std::size_t count) {
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::uint64_t state = seed + cycle * 0x9E3779B97F4A7C15ull;
    for (std::size_t i = count - 1; i >= 1; --i) {
        state = state * 0x5851F42D4C957F2Dull + 0x14057B7EF767814Full;
        // Takes the high half of the state, since the low bits of a generator modulo 2^64 repeat
        // after short periods.
        std::size_t j = static_cast<std::size_t>((state >> 32) % (i + 1));
        if (j != i)
            std::swap(order[i], order[j]);
    }
    return order;
}

} // namespace

std::string RoastEngine::draw(std::string_view topic) {
    std::string bank = RoastLibrary::bank(topic);
    const std::vector<std::string> &bankLines = RoastLibrary::banks().at(bank);
    const auto count = static_cast<std::int64_t>(bankLines.size());
    const std::string prefix = std::string(deckPrefix) + bank + ":";

    std::int64_t seed = storedOr(choices, prefix + "seed", 0);
    // Covers a first draw and a damaged archive alike; the cursor is kept, so only the order
    // changes.
    if (seed < 1 || seed > seedLimit) {
        seed = freshSeed();
        choices[prefix + "seed"] = seed;
    }
    // A negative cursor restarts at 0, and the upper bound keeps position + 1 from overflowing.
    std::int64_t position = std::clamp<std::int64_t>(storedOr(choices, prefix + "cursor", 0), 0,
                                                     std::numeric_limits<std::int64_t>::max() - count);
    // With 100 lines, position 250 is cycle 2, slot 50.
    std::int64_t cycle = position / count;
    std::int64_t slot = position - cycle * count;

    std::vector<std::size_t> order =
        cycleOrder(static_cast<std::uint64_t>(seed), static_cast<std::uint64_t>(cycle), bankLines.size());
    // The first line of a cycle never repeats the last line of the one before.
    if (slot == 0) {
        auto last = choices.find(prefix + "last");
        bool repeats =
            last != choices.end() && last->second >= 0 && static_cast<std::uint64_t>(last->second) == order.front();
        choices[prefix + "swap"] = repeats ? 1 : 0;
    }
    // The order is rebuilt on every draw, so the swap decided at slot 0 must be stored. If the
    // last line was 4 and the new order starts 4, 0, slot 0 gives 0 and slot 1 gives 4; without
    // the stored flag slot 1 would give 0 again.
    if (storedOr(choices, prefix + "swap", 0) == 1)
        std::swap(order[0], order[1]);

    std::size_t index = order[static_cast<std::size_t>(slot)];
    choices[prefix + "cursor"] = position + 1;
    choices[prefix + "last"] = static_cast<std::int64_t>(index);
    // Drops keys of any other format, which keeps the prefix rule stated for `choices`.
    std::erase_if(choices, [](const auto &entry) { return !entry.first.starts_with(deckPrefix); });
    return bankLines[index];
}

// Stores no cursor, so draw() reads each of these decks from position 0.
RoastEngine::Choices RoastEngine::fixedSeeds() {
    Choices seeds;
    for (const std::string &bank : RoastLibrary::bankNames())
        seeds[std::string(deckPrefix) + bank + ":seed"] = 1;
    return seeds;
}

const std::map<std::string, std::vector<std::string>> &RoastEngine::lines() {
    return RoastLibrary::topics();
}

} // namespace caldrix
