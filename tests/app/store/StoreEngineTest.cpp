// The production seam over a real engine and a temporary data folder: it
// posts roast choices only when they differ from what the engine holds, and
// sends them again once the engine may have dropped its copy.
#include "app/store/StoreEngine.h"

#include "EventLoop.h"
#include "FixtureTree.h"

#include <future>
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
        EXPECT_TRUE(waitUntil([&] { return read->has_value(); }));
        return read->value_or(Choices{{"unanswered", 0}});
    }

    // One pass over this machine's processes; the engine's first pass merges.
    void samplePass() {
        auto done = std::make_shared<bool>(false);
        engine.sample({}, {}, false, [done](SharedSnapshot, std::vector<ApplicationDescriptor>) { *done = true; });
        ASSERT_TRUE(waitUntil([&] { return *done; }));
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
    ASSERT_TRUE(waitUntil([&] { return *cleared; }));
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

// Within the engine's own caching window (a pass is measured at most every
// 2 s), a pass of the same visibility is answered with the last snapshot
// without a job for the engine: here while the engine's thread is held.
// Another visibility, or a wake from sleep, goes to the engine.
TEST_F(StoreEngineTest, APassInsideTheCachingWindowIsAnsweredWithoutTheEngine) {
    struct Answer {
        bool done = false;
        SharedSnapshot snapshot;
    };
    auto pass = [&](bool visible) {
        auto answer = std::make_shared<Answer>();
        engine.sample({}, {}, visible, [answer](SharedSnapshot snapshot, std::vector<ApplicationDescriptor>) {
            answer->done = true;
            answer->snapshot = std::move(snapshot);
        });
        return answer;
    };
    auto hold = [&] {
        auto released = std::make_shared<std::promise<void>>();
        std::shared_future<void> waiting = released->get_future().share();
        engine.engine().perform([waiting](EngineState &) { waiting.wait(); }, MonitorEngine::Done());
        return released;
    };

    // Whether a pass stays unanswered while the engine's thread is held; it
    // is answered once the thread is let go.
    auto waitsForTheEngine = [&](bool visible) {
        auto released = hold();
        auto answer = pass(visible);
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        bool waited = !answer->done;
        released->set_value();
        EXPECT_TRUE(waitUntil([&] { return answer->done; }));
        return waited;
    };

    // The window counts from the pass's start, so a pass that outlasts it on
    // a loaded host leaves none: then the next pass is tried. A cached answer
    // is posted at once, so a few turns of the loop bring it.
    bool answeredWhileBusy = false;
    for (int attempt = 0; attempt < 10 && !answeredWhileBusy; ++attempt) {
        auto first = pass(false);
        ASSERT_TRUE(waitUntil([&] { return first->done; }));
        auto released = hold();
        auto cached = pass(false);
        for (int turn = 0; turn < 5 && !cached->done; ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        answeredWhileBusy = cached->done;
        released->set_value();
        ASSERT_TRUE(waitUntil([&] { return cached->done; }));
        if (answeredWhileBusy) {
            EXPECT_EQ(&cached->snapshot.get(), &first->snapshot.get());
        }
    }
    EXPECT_TRUE(answeredWhileBusy) << "answered while the engine is busy";

    EXPECT_TRUE(waitsForTheEngine(true)) << "a shown window's pass waits for the engine";

    auto woke = std::make_shared<bool>(false);
    engine.resetAfterSleep([woke] { *woke = true; });
    ASSERT_TRUE(waitUntil([&] { return *woke; }));
    EXPECT_TRUE(waitsForTheEngine(true)) << "a pass after a wake measures afresh";
}

} // namespace
} // namespace caldrix
