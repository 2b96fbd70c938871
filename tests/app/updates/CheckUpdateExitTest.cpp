#include "ChildProcess.h"
#include "core/release/AppRelease.h"
#include "FakeService.h"
#include "FixtureTree.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace caldrix {
namespace {

using Json = nlohmann::json;

// The check's end raced Qt's network thread: the transfer's manager went with
// the application object's children, while that thread still delivered
// events through the object being destroyed. About 1 run in 100 crashed, and
// every run warned on its way out.
TEST(CheckUpdateEndsCleanly, ThreeHundredRunsEndWithTheVerdictAlone) {
    FakeService service;
    Json manifest = {{"schemaVersion", 1},
                     {"version", "2.3"},
                     {"build", 230},
                     {"minimumSystemVersion", "6.1"},
                     {"architecture", std::string(AppRelease::acceptedArchitecture)},
                     {"downloadURL", "https://releases.example/downloads/Caldrix-2.3-230.zip"},
                     {"sha256", std::string(64, 'c')},
                     {"notes", {"Quieter fans."}}};
    service.setRules(
        {{"/updates/latest.json",
          {{{"status", 200}, {"headers", {{"Content-Type", "application/json"}}}, {"body", manifest.dump()}}}}});
    // Folders of its own, as a desktop session gives them.
    FixtureTree home;
    for (const char *folder : {"config", "cache", "data", "runtime"})
        home.makeFolder(folder);
    chmod(home.path("runtime").c_str(), 0700);
    const std::vector<std::string> environment = {
        "HOME=" + home.root().string(), "XDG_CONFIG_HOME=" + home.path("config").string(),
        "XDG_CACHE_HOME=" + home.path("cache").string(), "XDG_DATA_HOME=" + home.path("data").string(),
        "XDG_RUNTIME_DIR=" + home.path("runtime").string(),
        // In a sanitized build, some runs end while OpenSSL still holds a
        // connection's state that Qt's TLS backend leaves to the process's
        // end; the leak report would stand in for the verdict. What this
        // checks is the end itself: no crash, no warning.
        "ASAN_OPTIONS=detect_leaks=0"};
    const std::vector<std::string> command = {CHECK_UPDATE_CHILD, service.base() + "/updates/latest.json",
                                              service.authorityPath()};
    // A few at a time: each run is mostly its start, and a crash needs no
    // quiet machine.
    constexpr int runs = 300, together = 10;
    int clean = 0;
    for (int first = 0; first < runs; first += together) {
        std::vector<std::unique_ptr<ChildProcess>> batch;
        for (int run = first; run < first + together; ++run)
            batch.push_back(std::make_unique<ChildProcess>(command, environment, ChildStreams{std::string(), true}));
        for (std::size_t index = 0; index < batch.size(); ++index) {
            std::string output = batch[index]->readAll();
            int status = batch[index]->wait();
            SCOPED_TRACE(testing::Message() << "run " << first + int(index));
            // Output and errors together: a Qt warning shows as a line more.
            EXPECT_EQ(output, "Version 2.3. Update status: available\n");
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "exit status") << " "
                << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
            clean +=
                output == "Version 2.3. Update status: available\n" && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        if (clean < first + together)
            break;
    }
    EXPECT_EQ(clean, runs);
}

} // namespace
} // namespace caldrix
