// The production seam over a real engine and a temporary data folder: it
// posts roast choices only when they differ from what the engine holds, and
// sends them again once the engine may have dropped its copy.
#include "app/store/StoreEngine.h"

#include "EventLoop.h"
#include "FixtureTree.h"

#include <gtest/gtest.h>
#include <memory>

namespace caldrix {
namespace {

using Choices = std::map<std::string, std::int64_t>;

class StoreEngineTest : public ::testing::Test {
protected:
    void SetUp() override { coreApplication(); }

    // Shared with the answer, which may come after a failed wait.
    Choices stored() {
        auto read = std::make_shared<std::optional<Choices>>();
        engine.roastChoices([read](Choices choices) { *read = std::move(choices); });
        EXPECT_TRUE(turnUntil([&] { return read->has_value(); }));
        return read->value_or(Choices{{"unanswered", 0}});
    }

    // One pass over this machine's processes; the engine's first pass merges.
    void samplePass() {
        auto done = std::make_shared<bool>(false);
        engine.sample({}, {}, false, [done](SharedSnapshot, std::vector<ApplicationDescriptor>) { *done = true; });
        ASSERT_TRUE(turnUntil([&] { return *done; }));
    }

    FixtureTree tree;
    MonitorStoreEngine engine{tree.root().string()};
};

TEST_F(StoreEngineTest, UnchangedChoicesAreSentAgainAfterTheEngineClearedItsCopy) {
    Choices choices{{"deck-v2:unknown:cursor", 1}};
    engine.setRoastChoices(choices);
    engine.setRoastChoices(choices);
    EXPECT_EQ(stored(), choices);

    auto cleared = std::make_shared<bool>(false);
    engine.clearHistory([cleared](std::optional<std::string>) { *cleared = true; });
    ASSERT_TRUE(turnUntil([&] { return *cleared; }));
    EXPECT_EQ(stored(), Choices{});
    // The store keeps its choices until the clear comes back; they go again.
    engine.setRoastChoices(choices);
    EXPECT_EQ(stored(), choices);
}

TEST_F(StoreEngineTest, OversizedChoicesPrunedByTheMergeAreSentAgain) {
    Choices many;
    for (int deck = 0; deck < 600; ++deck)
        many["deck-" + std::to_string(deck)] = deck;
    engine.setRoastChoices(many);
    EXPECT_EQ(stored().size(), many.size());
    samplePass();
    ASSERT_EQ(stored(), Choices{}) << "the merge prunes more than the archive keeps";
    engine.setRoastChoices(many);
    EXPECT_EQ(stored().size(), many.size());
}

} // namespace
} // namespace caldrix
