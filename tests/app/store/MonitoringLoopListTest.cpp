// A pass over the real process table: the engine takes one list, the
// catalogue's matcher reads only identities new since the last pass, and the
// catalogue reads no process of its own.
#include "engine/EngineState.h"
#include "FixtureTree.h"
#include "platform/ApplicationCatalog.h"

#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <unordered_set>

namespace caldrix {
namespace {

// Monotonic time stands still until advance() moves it, so the test alone sets the gap between
// passes; wall time still comes from the system clock.
class ManualSteps : public EngineClock {
public:
    Date wallNow() const override { return m_system.wallNow(); }
    double monotonicNow() const override { return m_offset; }
    void advance(double seconds) { m_offset = m_offset + seconds; }

private:
    SystemClock m_system;
    std::atomic<double> m_offset{1000};
};

TEST(MonitoringLoopPasses, OnePassListsTheProcessesOnce) {
    FixtureTree tree;
    auto clock = std::make_shared<ManualSteps>();
    EngineSeams real = EngineSeams::system();
    int lists = 0;
    EngineSeams seams;
    // Both ways of listing share one counter, so a pass that took a plain list and a graph would
    // count 2 and fail.
    seams.processes = [&] { return ++lists, real.processes(); };
    seams.processGraph = [&] { return ++lists, real.processGraph(); };
    seams.path = real.path;
    seams.clock = clock;
    EngineState engine(tree.path("engine").string(), std::move(seams));

    int catalogueReads = 0;
    ApplicationCatalog::Environment environment;
    environment.load = [](const DesktopEntries::Sources &, const std::atomic<bool> &) { return DesktopEntries(); };
    // Answers nothing and only counts, so a read made while loading, matching or sampling shows up
    // in the final check.
    environment.process = [&](std::int32_t) -> std::optional<ProcessFacts> { return ++catalogueReads, std::nullopt; };
    ApplicationCatalog catalog(std::move(environment));
    catalog.loadNow();
    ApplicationMatching matching = catalog.matching();
    std::set<std::int32_t> matched;
    // Notes the pid, then hands the question to the catalogue's matcher, whose generation is
    // passed on unchanged.
    ApplicationMatching counted{[&](const ProcessFacts &facts) {
                                    matched.insert(facts.pid);
                                    return matching.match(facts);
                                },
                                matching.generation};

    // Hidden: full, then light passes between the full ones; each measures.
    std::unordered_set<ProcessIdentity> before;
    for (int pass = 0; pass < 4; ++pass) {
        SCOPED_TRACE(pass);
        lists = 0;
        matched.clear();
        engine.sampleMatching(counted, Thermal::nominal, false);
        EXPECT_NE(engine.lastReport.kind, PassReport::Kind::cached);
        EXPECT_EQ(lists, 1);
        std::unordered_set<ProcessIdentity> live;
        std::set<std::int32_t> fresh;
        for (const ProcessSample &process : engine.mostRecent->processes) {
            live.insert(process.id);
            // Compares whole identities, not bare pids. On pass 0 `before` is empty, so every
            // process is fresh; later, with no newcomers, the matcher must not be called at all.
            if (!before.contains(process.id))
                fresh.insert(process.id.pid);
        }
        EXPECT_EQ(matched, fresh) << "only identities new since the last pass are matched";
        // Replaced, not merged: only the pass just before counts as seen.
        before = live;
        // The four passes run at 1000, 1002, 1004 and 1006 seconds; without this step they would
        // share one instant.
        clock->advance(2);
    }
    EXPECT_EQ(catalogueReads, 0) << "the catalogue reads no process of its own";
}

} // namespace
} // namespace caldrix
