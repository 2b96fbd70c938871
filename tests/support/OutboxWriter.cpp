// Captures into the outbox at argv[1] until killed, printing the number of each
// committed capture. Run numbers (argv[2]) keep app minutes of runs apart.
#include "core/cloud/CloudOutbox.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char **argv) {
    if (argc < 3)
        return 2;
    try {
        caldrix::CloudOutbox outbox(argv[1]);
        long long run = std::stoll(argv[2]);
        for (long long capture = 0;; ++capture) {
            std::vector<caldrix::CloudItem> items;
            for (int record = 0; record < 10; ++record) {
                std::string id = "r" + std::to_string(record);
                items.emplace_back("battery", id, 1.7e9, nlohmann::json{{"id", id}, {"run", run}, {"n", capture}});
            }
            double minute = 1.7e9 + static_cast<double>(run * 100000 + capture) * 60;
            items.emplace_back("app", "minute", minute, nlohmann::json{{"appID", "w"}, {"seconds", 1.0}}, "writer");
            outbox.capture(items, "durability");
            std::printf("%lld\n", capture);
            std::fflush(stdout);
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "outbox_writer: %s\n", error.what());
        return 1;
    }
}
