// The engine starting over the largest history.json it reads, of each kind
// of entry: reading the file, decoding it and taking the lineage back, and
// the save that follows a change. Goal: each start within 250 ms, a quarter
// of the second the window has.

#include "BenchFolder.h"
#include "BenchSupport.h"
#include "core/base/AtomicFile.h"
#include "LargestHistory.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

int main() {
    using namespace caldrix;
    using namespace caldrix::bench;
    const BenchFolder made("history_load");
    const std::string folder = made.path().string();
    std::cout << "\nhistory_load (median milliseconds, 4 MiB history.json)\n";
    bool met = true;
    struct Kind {
        const char *name;
        largest::Add add;
    };
    for (Kind kind : {Kind{"attributions", largest::attribution}, Kind{"actions", largest::action},
                      Kind{"ignored", largest::ignored}}) {
        largest::History history = largest::of(kind.add, Date::now());
        atomicFile::write(folder + "/history.json", history.bytes);
        std::size_t kept = 0;
        double start = medianMicroseconds(
                           [&] {
                               EngineState state(folder, EngineSeams{});
                               kept += state.archive.lineage.size() + state.archive.actions.size();
                           },
                           5) /
                       1000;
        auto state = std::make_unique<EngineState>(folder, EngineSeams{});
        double save = medianMicroseconds([&] { state->saveArchive(); }, 5) / 1000;
        met = met && start <= 250;
        std::cout << "  " << kind.name << " (" << history.count << "): start " << fixed(start) << "  save "
                  << fixed(save) << "   (" << kept % 2 << ")\n";
    }
    std::cout << "  goal: start <= 250 ms   " << (met ? "met" : "MISSED") << "\n";
    return 0;
}
