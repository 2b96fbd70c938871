// Parsing an answer from outside grows with its length as a plain parse does:
// arrays of 20k, 80k and 320k empty objects, the densest shape a page can
// take. Goals: at every size within 1.5x nlohmann's plain parse of the same
// text (which is linear), and the 320k array within 20x the 20k one (16x is
// linear; the allocator's growth adds a little at 320k, to the plain parse too).

#include "BenchSupport.h"
#include "core/base/Json.h"

#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

namespace {

std::string emptyObjects(int count) {
    std::string text = "[";
    for (int index = 0; index < count; ++index)
        text += index == 0 ? "{}" : ",{}";
    return text + "]";
}

} // namespace

int main() {
    using namespace caldrix;
    using namespace caldrix::bench;
    std::size_t sink = 0;
    std::cout << "\noutside_json (median microseconds)\n";
    double first = 0;
    double last = 0;
    double worst = 0;
    for (int count : {20'000, 80'000, 320'000}) {
        std::string text = emptyObjects(count);
        double outside = medianMicroseconds([&] { sink += parseOutsideJson(text).size(); }, 5);
        double plain = medianMicroseconds([&] { sink += nlohmann::json::parse(text).size(); }, 5);
        if (first == 0)
            first = outside;
        last = outside;
        worst = std::max(worst, outside / plain);
        std::cout << "  " << count << " objects: outside " << fixed(outside) << "  plain " << fixed(plain) << "\n";
    }
    std::cout << "  outside / plain, worst = " << fixed(worst, 2) << "   goal <= 1.5  "
              << (worst <= 1.5 ? "met" : "MISSED") << "\n";
    std::cout << "  320k / 20k = " << fixed(last / first, 2) << "   goal <= 20   "
              << (last <= 20 * first ? "met" : "MISSED") << "   (" << sink % 2 << ")\n";
    return 0;
}
