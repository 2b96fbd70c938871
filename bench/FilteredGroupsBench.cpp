// Times the list pages' filtering and sorting (filterGroups) at 1,000 and
// 10,000 groups for each order, beside `sort -f -V` over the same 10,000
// names. Goals: the name order at most 1x sort's time, the CPU and memory
// orders at most 0.25x.

#include "app/store/CaldrixStore.h"
#include "BenchFolder.h"
#include "BenchSupport.h"

#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace caldrix;
using namespace caldrix::bench;

// The index is drawn modulo std::size(words), so adding or removing a word changes the names
// across the whole list, and timings from before and after no longer compare.
const char *const words[] = {"Code", "node", "Terminal", "Browser", "python3", "Slack", "docker",       "vite",
                             "Mail", "čaj",  "Écran",    "cargo",   "zsh",     "Notes", "rust-analyzer"};

// Groups of two processes each, with names that mix case, accents and
// numbers, some without a memory figure.
std::vector<ApplicationGroup> groups(int count) {
    // The fixed seed gives every run of one build the same groups, so a change in time comes from
    // the code or the machine and not from the data.
    std::mt19937 random(7);
    std::vector<ApplicationGroup> made;
    made.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        ApplicationGroup group;
        // The loop index at the end keeps ids distinct even when the random number repeats.
        group.id = "app:/opt/" + std::to_string(random() % 100000) + "/" + std::to_string(i);
        // 15 words times 300 numbers allow 4,500 names, so 10,000 groups must repeat some and the
        // name order has ties to settle. Numbers of one to three digits tell a number-aware order
        // from a plain one: "node 9" comes before "node 10" only in the first.
        group.name = std::string(words[random() % std::size(words)]) + " " + std::to_string(random() % 300);
        group.subtitle = std::to_string(2 + i % 5) + " processes";
        group.kind = i % 4 == 0 ? GroupKind::project : GroupKind::application;
        for (int p = 0; p < 2; ++p) {
            ProcessSample::Fields fields;
            // Two pids per group without overlap: group 0 takes 2 and 3, group 1 takes 4 and 5.
            fields.id = {1, 2 * i + p + 2, 1000};
            fields.name = group.name;
            // Both processes of every tenth group go without a memory figure; the others get whole
            // mebibytes from 0 to 4,095.
            if (i % 10 != 0)
                fields.memory = (random() % 4096) << 20;
            group.processes.push_back(ProcessSample(std::move(fields)));
        }
        made.push_back(std::move(group));
    }
    return made;
}

} // namespace

int main() {
    std::vector<ApplicationGroup> large = groups(10000);
    const BenchFolder folder("filtered_groups");
    const std::string names = (folder / "names").string();
    {
        // The inner block closes the stream, which flushes the names to disk before sort opens the
        // file.
        std::ofstream out(names);
        for (const ApplicationGroup &group : large)
            out << group.name << "\n";
    }
    // This figure includes starting sort and reading the file, while filterGroups works on groups
    // already in memory.
    double sortTime = medianMicroseconds([&] { runQuietly({"sort", "-f", "-V", names}); }, 11);

    std::cout << "\nfilterGroups, all groups kept (median microseconds)\n"
              << "  sort -f -V, 10,000 names     " << fixed(sortTime) << "\n";
    bool met = true;
    for (int count : {1000, 10000}) {
        // The first 1,000 groups of the same list, so both sizes share their data.
        std::vector<ApplicationGroup> shown(large.begin(), large.begin() + count);
        for (SortOrder order : {SortOrder::cpu, SortOrder::memory, SortOrder::name}) {
            double time = medianMicroseconds(
                [&] { filterGroups(shown, Page::sources, "", "All agents", order, "en_US", 8); }, 11);
            double goal = order == SortOrder::name ? 1.0 : 0.25;
            // sortTime comes from 10,000 names at both sizes, so the ratio at 1,000 groups is only
            // printed; the verdict counts 10,000 alone.
            double ratio = time / sortTime;
            bool ok = ratio <= goal;
            if (count == 10000)
                met = met && ok;
            std::cout << "  BM_FilteredGroups/" << rawValue(order) << "/" << count << "  " << fixed(time) << "   ratio "
                      << fixed(ratio, 3) << "   goal <= " << goal << "   "
                      << (count == 10000 ? (ok ? "met" : "MISSED") : "") << "\n";
        }
    }
    std::cout << "  all goals at 10,000 groups: " << (met ? "met" : "MISSED") << "\n";
    return 0;
}
