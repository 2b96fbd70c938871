/*
 * Checks how RoastEngine draws lines from a bank as from a shuffled deck of 100 cards. The deck's
 * state lives in engine.choices under keys of the form deck-v2:bank:field, with the fields seed,
 * cursor, swap and last. Tests write a seed or a cursor straight into that map, draw, and compare
 * the line's index in its bank or the state left behind. Topics may share a bank, and then they
 * also share its deck.
 */
#include "core/roast/RoastEngine.h"
#include "core/roast/RoastLibrary.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace caldrix {
namespace {

// The bank index of a drawn line.
std::size_t indexOf(const std::string &bank, const std::string &line) {
    // at() throws for an unknown bank. A line that is not found gives the size of the bank, an
    // index that matches no expected one.
    const auto &lines = RoastLibrary::banks().at(bank);
    return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

// Draws by topic but looks the line up in the bank behind that topic. Each call moves the engine's
// deck on by count.
std::vector<std::size_t> drawIndexes(RoastEngine &engine, const std::string &topic, int count) {
    std::vector<std::size_t> indexes;
    for (int i = 0; i < count; ++i)
        indexes.push_back(indexOf(RoastLibrary::bank(topic), engine.draw(topic)));
    return indexes;
}

// Only the seed is set; with no cursor stored, the first draw starts at the beginning of the
// cycle.
RoastEngine seeded(std::int64_t seed, std::string bank = "calm") {
    RoastEngine engine;
    engine.choices["deck-v2:" + bank + ":seed"] = seed;
    return engine;
}

TEST(RoastDeck, FirstDrawCreatesTheBankDeck) {
    RoastEngine engine;
    engine.draw("quiet");
    // The keys are collected before any lookup with [], which would itself add a missing key and
    // hide that the draw had not created it.
    std::set<std::string> keys;
    for (const auto &[key, value] : engine.choices)
        keys.insert(key);
    EXPECT_EQ(keys, (std::set<std::string>{"deck-v2:calm:cursor", "deck-v2:calm:last", "deck-v2:calm:seed",
                                           "deck-v2:calm:swap"}));
    EXPECT_GE(engine.choices["deck-v2:calm:seed"], 1);
    EXPECT_LE(engine.choices["deck-v2:calm:seed"], 2147483647);
    EXPECT_EQ(engine.choices["deck-v2:calm:cursor"], 1);
    EXPECT_EQ(engine.choices["deck-v2:calm:swap"], 0);
    // This topic draws from the calm bank too, so the same cursor moves from 1 to 2 and no further
    // keys appear.
    engine.draw("fanless");
    EXPECT_EQ(engine.choices["deck-v2:calm:cursor"], 2);
    EXPECT_EQ(engine.choices.size(), 4u);
}

TEST(RoastDeck, GoldenOrdersOfTheShuffle) {
    // These indexes pin the exact order for a seed, so any change to the shuffle's arithmetic
    // shows up here. The 101st draw gives 25 and not 13 again: the next cycle has an order of its
    // own.
    RoastEngine one = seeded(1);
    std::vector<std::size_t> cycle = drawIndexes(one, "quiet", 100);
    EXPECT_EQ(std::vector<std::size_t>(cycle.begin(), cycle.begin() + 5),
              (std::vector<std::size_t>{13, 29, 22, 62, 12}));
    EXPECT_EQ(cycle[99], 48u);
    EXPECT_EQ(drawIndexes(one, "quiet", 1).front(), 25u);

    RoastEngine fortyTwo = seeded(42);
    EXPECT_EQ(drawIndexes(fortyTwo, "quiet", 5), (std::vector<std::size_t>{18, 6, 96, 28, 75}));
}

TEST(RoastDeck, EveryCycleIsAPermutation) {
    for (std::int64_t seed : {1, 42, 2147483647}) {
        RoastEngine engine = seeded(seed, "app");
        for (int cycle = 0; cycle < 3; ++cycle) {
            // Exactly 100 draws keep each round aligned with one cycle. Sorted, they must read 0
            // to 99, so no line is missing or doubled.
            std::vector<std::size_t> indexes = drawIndexes(engine, "app", 100);
            std::sort(indexes.begin(), indexes.end());
            for (std::size_t i = 0; i < 100; ++i)
                ASSERT_EQ(indexes[i], i) << "seed " << seed << " cycle " << cycle;
        }
    }
}

TEST(RoastDeck, ANewCycleNeverRepeatsTheLastLine) {
    // With seed 6 the first cycle ends on 22. The next one gives 21 and then 22 with swap at 1, so
    // the line that would have repeated comes second, and the flag stays set while the cycle goes
    // on.
    RoastEngine six = seeded(6);
    std::vector<std::size_t> cycle = drawIndexes(six, "quiet", 100);
    EXPECT_EQ(cycle[99], 22u);
    EXPECT_EQ(drawIndexes(six, "quiet", 1).front(), 21u);
    EXPECT_EQ(six.choices["deck-v2:calm:swap"], 1);
    EXPECT_EQ(drawIndexes(six, "quiet", 1).front(), 22u);
    EXPECT_EQ(six.choices["deck-v2:calm:swap"], 1);

    for (std::int64_t seed = 1; seed <= 10000; ++seed) {
        RoastEngine engine = seeded(seed);
        // Jumps to the last draw of the first cycle, so two draws are enough to cross the boundary
        // for each seed.
        engine.choices["deck-v2:calm:cursor"] = 99;
        std::size_t hundredth = indexOf("calm", engine.draw("quiet"));
        ASSERT_NE(indexOf("calm", engine.draw("quiet")), hundredth) << "seed " << seed;
    }
}

TEST(RoastDeck, CursorIsClampedBeforeAnyArithmetic) {
    struct Case {
        const char *name;
        std::int64_t seed, cursor;
        std::size_t index;
        std::int64_t stored;
    };
    // The largest cursor is 9223372036854775807. The stored value, 9223372036854775708, is that
    // less 100 plus the 1 for this draw, so the clamp leaves room for the addition. Negative
    // cursors count as 0: both rows give the same line and leave 1.
    const Case cases[] = {
        {"largest cursor", 7, std::numeric_limits<std::int64_t>::max(), 71, 9223372036854775708},
        {"negative cursor", 7, -5, 80, 1},
        {"smallest cursor", 7, std::numeric_limits<std::int64_t>::min(), 80, 1},
    };
    for (const Case &c : cases) {
        RoastEngine engine = seeded(c.seed);
        engine.choices["deck-v2:calm:cursor"] = c.cursor;
        EXPECT_EQ(indexOf("calm", engine.draw("quiet")), c.index) << c.name;
        EXPECT_EQ(engine.choices["deck-v2:calm:cursor"], c.stored) << c.name;
    }
}

TEST(RoastDeck, SwapOtherThanOneCountsAsZero) {
    RoastEngine plain = seeded(1);
    plain.choices["deck-v2:calm:cursor"] = 1;
    // Copying the engine copies its deck, so both draw from the same point and differ only in the
    // stored swap.
    RoastEngine odd = plain;
    odd.choices["deck-v2:calm:swap"] = 2;
    EXPECT_EQ(odd.draw("quiet"), plain.draw("quiet"));
}

TEST(RoastDeck, InvalidSeedsAreReplacedAndValidOnesKept) {
    // Valid seeds run from 1 to 2147483647; these three lie outside, two of them directly next to
    // a limit. The loop further down takes the limits themselves, which must survive the draw.
    for (std::int64_t seed : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{2147483648}}) {
        RoastEngine engine = seeded(seed);
        engine.draw("quiet");
        std::int64_t fresh = engine.choices["deck-v2:calm:seed"];
        EXPECT_NE(fresh, seed);
        EXPECT_GE(fresh, 1);
        EXPECT_LE(fresh, 2147483647);
    }
    for (std::int64_t seed : {std::int64_t{1}, std::int64_t{2147483647}}) {
        RoastEngine engine = seeded(seed);
        engine.draw("quiet");
        EXPECT_EQ(engine.choices["deck-v2:calm:seed"], seed);
    }
}

TEST(RoastDeck, KeysOfOtherLayoutsVanishAtTheNextDraw) {
    RoastEngine engine = seeded(3);
    engine.choices["theme"] = 4;
    engine.choices["deck-v1:calm:seed"] = 5;
    // A key of the current layout stays even though its bank is not the one being drawn from. The
    // draw below uses the thermal bank, and the calm seed is kept as well.
    engine.choices["deck-v2:app:seed"] = 9;
    engine.draw("warm");
    // count() is used because [] would insert the key and so make it present.
    EXPECT_FALSE(engine.choices.count("theme"));
    EXPECT_FALSE(engine.choices.count("deck-v1:calm:seed"));
    EXPECT_EQ(engine.choices["deck-v2:app:seed"], 9);
    EXPECT_EQ(engine.choices["deck-v2:calm:seed"], 3);
    EXPECT_EQ(engine.choices["deck-v2:thermal:cursor"], 1);
}

TEST(RoastDeck, FixedSeedsCoverEveryBank) {
    // One seed for each of the nine banks and nothing else, so an engine given these choices
    // starts every deck at its beginning.
    RoastEngine::Choices seeds = RoastEngine::fixedSeeds();
    EXPECT_EQ(seeds.size(), 9u);
    for (const std::string &bank : RoastLibrary::bankNames())
        EXPECT_EQ(seeds["deck-v2:" + bank + ":seed"], 1) << bank;
}

} // namespace
} // namespace caldrix
